/*
 * Opens the screen, paints the layers once and repeats frames until FrameEnd returns false; a
 * failed start leaves before anything is painted.
 */
#include "blend_pair.h"

int main(int argc, char** argv)
{
  StartUp(argc, argv);
  const bool display = DisplayInit();
  LayerInit();  // fails only without the display, which is tested below
  const bool keyboard = KeyboardInit();
  if (!keyboard || !display || !OpenScreen())
    return StartFailed();

  blend_pair::Paint();

  Phases phases;
  do {
    FrameBegin();
    blend_pair::Draw(phases);
  } while (FrameEnd(phases));

  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  return ExitStatus();
}
