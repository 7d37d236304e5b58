// A window for a screensaver hack to draw into, made the way xscreensaver makes its windows:
// `screen` an override-redirect window over the whole screen, `monitor X Y W H` one over a
// monitor's part of it (the daemon makes one a monitor and starts a hack in each), `preview W H`
// a W x H child of a plain top-level window, as its settings' preview. Like the daemon it takes the window's
// button presses (a second client asking for them gets BadAccess). It prints the window's id in
// hexadecimal, then takes commands from stdin: "destroy" destroys the window and says
// "destroyed"; the end of stdin ends it.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
  const bool preview = argc == 4 && std::strcmp(argv[1], "preview") == 0;
  const bool monitor = argc == 6 && std::strcmp(argv[1], "monitor") == 0;
  if (!preview && !monitor && !(argc == 2 && std::strcmp(argv[1], "screen") == 0)) {
    std::fprintf(stderr, "usage: saver_host screen | monitor X Y WIDTH HEIGHT | preview WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "saver_host: cannot open the X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.override_redirect = True;
  Window window = 0;
  if (preview) {
    const Window top = XCreateWindow(display, root, 0, 0, 1500, 1050, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWBackPixel | CWOverrideRedirect, &attributes);
    window = XCreateWindow(display, top, 40, 30, static_cast<unsigned>(std::atoi(argv[2])),
                           static_cast<unsigned>(std::atoi(argv[3])), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel, &attributes);
    XMapWindow(display, window);
    XMapWindow(display, top);
  } else {
    int x = 0, y = 0;
    unsigned width = static_cast<unsigned>(DisplayWidth(display, screen));
    unsigned height = static_cast<unsigned>(DisplayHeight(display, screen));
    if (monitor) {
      x = std::atoi(argv[2]);
      y = std::atoi(argv[3]);
      width = static_cast<unsigned>(std::atoi(argv[4]));
      height = static_cast<unsigned>(std::atoi(argv[5]));
    }
    window = XCreateWindow(display, root, x, y, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
  }
  XSelectInput(display, window, ButtonPressMask | KeyPressMask | StructureNotifyMask);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
  std::string line;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (poll(fds, 2, -1) < 0)
      return 1;
    if (!(fds[0].revents & (POLLIN | POLLHUP)))
      continue;
    char c = 0;
    if (read(0, &c, 1) != 1)
      return 0;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line == "destroy") {
      XDestroyWindow(display, window);
      XSync(display, False);
      std::printf("destroyed\n");
      std::fflush(stdout);
    }
    line.clear();
  }
}
