#include "frame.h"

#include <cmath>
#include <csignal>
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

void StartUp()
{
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
  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  return 1;
}

void FrameBegin()
{
  ScreenClear(0);
  KeyboardPoll();
}

bool FrameEnd(Phases& phases)
{
  AdvancePhases(phases);
  ScreenPresent();
  return !KeyHeld(kEscape) && stop_signal == 0;
}

int ExitStatus()
{
  return stop_signal == 0 ? 0 : 128 + stop_signal;
}
