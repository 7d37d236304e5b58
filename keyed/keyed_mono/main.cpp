/*
 * Paints the ring image once, then draws its two copies every frame until an end is requested.
 */
#include "keyed_mono.h"

int main(int argc, char** argv)
{
  StartUp(argc, argv);
  const bool keyboard = KeyboardInit();  // this demo starts its keyboard before its display
  const bool display = DisplayInit();
  // Both starts have run by here, even if one failed.
  if (!keyboard || !display || !OpenScreen())
    return StartFailed();

  keyed_mono::Paint();

  Phases phases;
  do {
    FrameBegin();
    keyed_mono::Draw(phases);
    AdvanceAndPresent(phases);
  } while (!EndRequested());

  DisplayShutdown();
  KeyboardShutdown();
  return ExitStatus();
}
