// moire-mode-guard: gives the X desktop its configuration back when a demo ends without its
// normal shutdown (killed, crashed), which would leave the screen in the demo's mode, and the
// desktop's latest mode where the demo leaves its own and SDL would give back an older one. A
// demo starts it before its first mode switch, in a session of its own, with its end of a socket
// pair as standard input, and speaks over it (guard_rule.h). Silent unless a restore fails.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "guard_rule.h"

namespace {

using media::CrtcSetting;
using media::ScreenLayout;

constexpr int kDemo = 0;  // the socket to the demo

int x_errors = 0;

extern "C" int CountError(Display*, XErrorEvent*)
{
  ++x_errors;
  return 0;
}

// The X server went away: there is no mode left to give back, and nothing to say.
extern "C" int ServerGone(Display*)
{
  _exit(0);
}

struct XServer {
  Display* x = nullptr;
  Window root = 0;
  XRRScreenResources* resources = nullptr;
};

void Close(XServer& server)
{
  if (server.resources)
    XRRFreeScreenResources(server.resources);
  XCloseDisplay(server.x);
}

// Reads the layout afresh; the resources stay in `server` for a restore that follows.
ScreenLayout Read(XServer& server)
{
  if (server.resources)
    XRRFreeScreenResources(server.resources);
  server.resources = XRRGetScreenResourcesCurrent(server.x, server.root);
  ScreenLayout layout;
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  XGetGeometry(server.x, server.root, &root, &x, &y, &width, &height, &border, &depth);
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  for (int i = 0; server.resources && i < server.resources->ncrtc; ++i) {
    const RRCrtc crtc = server.resources->crtcs[i];
    XRRCrtcInfo* info = XRRGetCrtcInfo(server.x, server.resources, crtc);
    if (!info)
      continue;
    layout.crtcs.push_back({crtc, info->mode, info->x, info->y, info->width, info->height, info->rotation,
                            {info->outputs, info->outputs + info->noutput}});
    XRRFreeCrtcInfo(info);
  }
  return layout;
}

bool SetCrtc(XServer& server, const CrtcSetting& setting)
{
  auto* outputs = const_cast<RROutput*>(setting.outputs.data());
  return XRRSetCrtcConfig(server.x, server.resources, setting.crtc, CurrentTime, setting.x, setting.y,
                          setting.mode, setting.rotation, setting.mode ? outputs : nullptr,
                          setting.mode ? static_cast<int>(setting.outputs.size()) : 0) == RRSetConfigSuccess;
}

const CrtcSetting* Find(const ScreenLayout& layout, unsigned long crtc)
{
  for (const CrtcSetting& setting : layout.crtcs)
    if (setting.crtc == crtc)
      return &setting;
  return nullptr;
}

// As xrandr does it, under a server grab so that nobody sees the steps: CRTCs that would not
// fit the saved screen size go off first, then the screen takes its size, then every changed
// CRTC its saved setting.
bool Restore(XServer& server, const ScreenLayout& saved, const ScreenLayout& now, int mm_width, int mm_height)
{
  bool done = true;
  x_errors = 0;
  XGrabServer(server.x);
  for (const CrtcSetting& current : now.crtcs) {
    const CrtcSetting* wanted = Find(saved, current.crtc);
    const bool fits = current.x + static_cast<int>(current.width) <= saved.width &&
                      current.y + static_cast<int>(current.height) <= saved.height;
    if (wanted && *wanted != current && !fits)
      done &= SetCrtc(server, {current.crtc, 0, 0, 0, 0, 0, RR_Rotate_0, {}});
  }
  if (saved.width != now.width || saved.height != now.height)
    XRRSetScreenSize(server.x, server.root, saved.width, saved.height, mm_width, mm_height);
  for (const CrtcSetting& wanted : saved.crtcs) {
    const CrtcSetting* current = Find(now, wanted.crtc);
    if (current && *current != wanted)
      done &= SetCrtc(server, wanted);
  }
  XUngrabServer(server.x);
  XSync(server.x, False);
  return done && x_errors == 0;
}

constexpr char kScreenChanged = 'c';  // not the demo's: the X server has said that the screen changed

// Waits for the demo's next word, or for the screen to change; 0 when the demo has gone. The X
// connection is watched too, since the server may close it first.
char NextWord(Display* x)
{
  pollfd watched[] = {{kDemo, POLLIN, 0}, {ConnectionNumber(x), POLLIN, 0}};
  for (;;) {
    if (XPending(x)) {  // ServerGone ends the guard when the server has gone
      while (XPending(x)) {
        XEvent event;
        XNextEvent(x, &event);
      }
      return kScreenChanged;
    }
    if (poll(watched, 2, -1) < 0)
      continue;  // interrupted
    if (watched[0].revents) {
      char word = 0;
      const ssize_t got = recv(kDemo, &word, 1, 0);
      if (got > 0)
        return word;
      if (got == 0 || errno != EINTR)
        return 0;
    }
  }
}

bool ReadTarget(media::SwitchTarget& target)
{
  ssize_t got;
  do
    got = recv(kDemo, &target, sizeof target, MSG_WAITALL);
  while (got < 0 && errno == EINTR);
  return got == sizeof target;
}

}  // namespace

int main()
{
  XSetIOErrorHandler(ServerGone);
  XServer server;
  server.x = XOpenDisplay(nullptr);
  int event_base, error_base;
  if (!server.x) {
    std::fprintf(stderr,
                 "moire-mode-guard: cannot open the display %s: a demo that is killed will leave its mode\n",
                 XDisplayName(nullptr));
    return 1;
  }
  if (!XRRQueryExtension(server.x, &event_base, &error_base)) {
    XCloseDisplay(server.x);
    return 0;  // no XRandR, no mode switch to undo; the demo runs without a guard
  }
  XSetErrorHandler(CountError);
  server.root = DefaultRootWindow(server.x);
  const int mm_width = DisplayWidthMM(server.x, DefaultScreen(server.x));
  const int mm_height = DisplayHeightMM(server.x, DefaultScreen(server.x));
  // Changes from the start on: the layout read next is the one SDL sees as the desktop's.
  XRRSelectInput(server.x, server.root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
  const ScreenLayout first = Read(server);
  ScreenLayout saved = first;  // the desktop's own, as it was before the demo's latest switch
  std::optional<media::DemoMode> demo;
  bool away = true;  // the demo is not in front: what the screen shows is the desktop's doing

  const auto give_back = [&](const ScreenLayout& now) {
    if (Restore(server, saved, now, mm_width, mm_height))
      return true;
    std::fprintf(stderr, "moire-mode-guard: could not give the desktop its display mode back (%dx%d)\n",
                 saved.width, saved.height);
    return false;
  };

  const auto left = [&](const ScreenLayout& now) {
    if (media::ShouldGiveBack(saved, first, demo, now))
      give_back(now);
    away = true;
  };

  const char ready = media::kGuardReady;
  send(kDemo, &ready, 1, MSG_NOSIGNAL);
  for (char word; (word = NextWord(server.x)) != 0;) {
    if (word == media::kGuardRelease) {
      Close(server);
      return 0;
    }
    if (word == kScreenChanged) {
      const ScreenLayout now = Read(server);
      if (away) {
        // A change by the user (xrandr) while the demo is away is the desktop's layout from now
        // on. The demo's mode is SDL taking it again by itself on a return, as a window manager
        // restores the window: the demo is in front until it has left.
        if (media::ShouldRestore(saved, demo, now))
          away = false;
        else
          saved = now;
      } else if (media::LeftTheMode(first, demo, now)) {
        // SDL leaves the mode as the window goes, and the demo may say so only later: a change
        // the user makes meanwhile is the user's.
        left(now);
      }
    } else if (word == media::kGuardSwitching) {
      media::SwitchTarget target;
      if (!ReadTarget(target))
        break;
      const ScreenLayout now = Read(server);
      demo = media::FindDemoMode(now, target);
      if (!media::ShouldRestore(saved, demo, now))
        saved = now;
      away = false;
      send(kDemo, &ready, 1, MSG_NOSIGNAL);
    } else if (word == media::kGuardLeft && !away) {
      left(Read(server));
    }
  }

  // A demo in front may also have gone as it left its mode, with SDL's older mode put back.
  const ScreenLayout now = Read(server);
  const bool restore =
      media::ShouldRestore(saved, demo, now) || (!away && media::ShouldGiveBack(saved, first, demo, now));
  const int status = restore && !give_back(now) ? 1 : 0;
  Close(server);
  return status;
}
