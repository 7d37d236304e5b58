/*
 * Paints the two ring images once, then draws every frame from them until an end is requested.
 */
#include "keyed_pair.h"

int main(int argc, char** argv)
{
  StartUp(argc, argv);
  const bool display = DisplayInit();
  const bool keyboard = KeyboardInit();
  // OpenScreen runs only if both starts succeeded.
  if (!keyboard || !display || !OpenScreen())
    return StartFailed();

  keyed_pair::Paint();

  Phases phases;
  do {
    FrameBegin();
    keyed_pair::Draw(phases);
    AdvanceAndPresent(phases);
  } while (!EndRequested());

  DisplayShutdown();
  KeyboardShutdown();
  return ExitStatus();
}
