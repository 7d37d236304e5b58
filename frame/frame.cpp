#include "frame.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

volatile std::sig_atomic_t stop_signal = 0;
bool as_hack = false;  // in a screensaver's window

extern "C" void OnStopSignal(int signal_number)
{
  stop_signal = signal_number;
}

// A signal that the program was started with ignored (a background job, nohup) stays ignored.
void CatchUnlessIgnored(int signal_number)
{
  if (std::signal(signal_number, OnStopSignal) == SIG_IGN)
    std::signal(signal_number, SIG_IGN);
}

// The name the program was started by, without its directory.
const char* ProgramName(const char* path)
{
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\')
      name = c + 1;
  return *name ? name : "demo";
}

constexpr const char* kUsage = "[--saver | --root | --window-id ID]";

[[noreturn]] void Refuse(const char* name, const char* why)
{
  std::fprintf(stderr, "usage: %s %s (%s)\n", name, kUsage, why);
  std::exit(2);
}

// An X window id as screensavers write it: hexadecimal after 0x, decimal otherwise.
bool ParseWindowId(const char* text, std::uint64_t& id)
{
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  if (!std::isxdigit(static_cast<unsigned char>(*digits)))
    return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value == 0)
    return false;
  id = value;
  return true;
}

// Before any service starts, so that nothing is left to release: the program ends here on a
// wrong argument. xscreensaver starts a hack with --root (older setups: -root) and the window in
// XSCREENSAVER_WINDOW; its settings' preview adds --window-id, which wins. --fps and --no-fps
// are xscreensaver's own, for the hacks that draw a frame counter.
void TakeArguments(int argc, char** argv)
{
  if (SaverArguments(argc, argv))
    return;
  const char* name = ProgramName(argc > 0 ? argv[0] : "");
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s %s\n"
                "Shows its animated pattern full screen, at %d x %d. Hold Escape to end it.\n"
                "  --saver           as the screensaver of an idle daemon (xss-lock, swayidle): full screen\n"
                "                    in the desktop's mode, ended by a key, a click or the pointer moved\n"
                "  --root            as an xscreensaver hack: in the window that XSCREENSAVER_WINDOW\n"
                "                    names, or the root window\n"
                "  --window-id ID    in X window ID (0x... or decimal), as xscreensaver's preview asks\n"
                "  --fps, --no-fps   accepted from xscreensaver and ignored\n",
                name, kUsage, kScreenWidth, kScreenHeight);
    std::exit(0);
  }
  bool saver = false;
  bool hack = false;
  const char* window_id = nullptr;  // from the command line
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--saver") == 0) {
      saver = true;
    } else if (std::strcmp(argument, "--root") == 0 || std::strcmp(argument, "-root") == 0) {
      hack = true;
    } else if (std::strcmp(argument, "--window-id") == 0 || std::strcmp(argument, "-window-id") == 0) {
      if (i + 1 == argc)
        Refuse(name, "--window-id needs the window's id");
      window_id = argv[++i];
      hack = true;
    } else if (std::strcmp(argument, "--fps") != 0 && std::strcmp(argument, "--no-fps") != 0) {
      Refuse(name, (std::string("no option ") + argument).c_str());
    }
  }
  if (saver && hack)
    Refuse(name, "--saver shows full screen, not in a screensaver's window");
  if (saver) {
    DisplayAsSaver();
    return;
  }
  const char* from_environment = std::getenv("XSCREENSAVER_WINDOW");
  if (from_environment && !*from_environment)
    from_environment = nullptr;
  if (!hack && !from_environment)
    return;
  std::uint64_t window = 0;  // the root window
  const char* id = window_id ? window_id : from_environment;
  if (id && !ParseWindowId(id, window))
    Refuse(name, ((window_id ? "'" : "XSCREENSAVER_WINDOW '") + std::string(id) +
                  "' is not a window id: 0x and hexadecimal digits, or decimal")
                     .c_str());
  DisplayInWindow(window);
  as_hack = true;
}

}  // namespace

void AdvancePhases(Phases& phases)
{
  phases.a += kPhaseStepA;
  phases.b += kPhaseStepB;
}

Phases PhasesOfFrame(int frame)
{
  Phases phases;
  for (int n = 1; n < frame; ++n)
    AdvancePhases(phases);
  return phases;
}

int RoundPosition(double value)
{
  return static_cast<int>(std::nearbyint(value));
}

int PathPosition(double radius, double sine_or_cosine, double offset)
{
  return RoundPosition(sine_or_cosine * radius + offset);
}

std::array<Placement, 2> FigureEightAndCircle(const Phases& phases, double amplitude, double offset,
                                              int on_eight, int on_circle)
{
  const auto at = [=](double sine_or_cosine) { return PathPosition(amplitude, sine_or_cosine, offset); };
  return {{
      {on_eight, at(std::cos(phases.b)), at(std::sin(phases.a))},
      {on_circle, at(std::sin(phases.a)), at(std::cos(phases.a))},
  }};
}

void StartUp(int argc, char** argv)
{
  TakeArguments(argc, argv);
  // A closed terminal or ssh session (SIGHUP) and a quit key (SIGQUIT) end a demo as a request
  // to end does: through its shutdown, which gives the desktop its mode back. Windows has neither:
  // its console's events come as SIGINT and SIGTERM.
#ifdef SIGHUP
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
#else
  for (const int signal_number : {SIGINT, SIGTERM})
#endif
    CatchUnlessIgnored(signal_number);
}

bool OpenScreen()
{
  return ScreenOpen(kScreenWidth, kScreenHeight, kScreenDepth, kTitle) != 0;
}

int StartFailed()
{
  const bool misconfigured = DisplayMisconfigured() != 0;
  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  return misconfigured ? 2 : 1;
}

void FrameBegin()
{
  ScreenClear(0);
  KeyboardPoll();
}

void AdvanceAndPresent(Phases& phases)
{
  AdvancePhases(phases);
  ScreenPresent();
}

bool EndRequested()
{
  return KeyHeld(kEscape) || DisplayEnded() || stop_signal != 0;
}

int ExitStatus()
{
  // xscreensaver ends a hack with SIGTERM and counts one that exits, whatever its status, as
  // ended abnormally: the hack ends by the signal itself once it has shut down.
  if (as_hack && stop_signal != 0) {
    std::signal(stop_signal, SIG_DFL);
    std::raise(stop_signal);
  }
  return stop_signal == 0 ? 0 : 128 + stop_signal;
}
