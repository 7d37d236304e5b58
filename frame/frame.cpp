#include "frame.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t stop_signal = 0;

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

// Before any service starts, so that nothing is left to release: the program ends here.
void TakeArguments(int argc, char** argv)
{
  if (SaverArguments(argc, argv) || argc <= 1)
    return;
  const char* name = ProgramName(argv[0]);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s\n"
                "Shows its animated pattern full screen, at %d x %d, and takes no arguments.\n"
                "Hold Escape to end it.\n",
                name, kScreenWidth, kScreenHeight);
    std::exit(0);
  }
  std::fprintf(stderr, "usage: %s (it takes no arguments; hold Escape to end it)\n", name);
  std::exit(2);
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
  return KeyHeld(kEscape) || stop_signal != 0 || SaverEnded();
}

int ExitStatus()
{
  return stop_signal == 0 ? 0 : 128 + stop_signal;
}
