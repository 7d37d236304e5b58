// The main routine of every blended demo, built once for each with DEMO and DEMO_HEADER naming
// the demo (blended/CMakeLists.txt).
#include DEMO_HEADER

namespace demo = DEMO;

int main(int argc, char** argv)
{
  StartUp(argc, argv);
  const bool display = DisplayInit();
  LayerInit();  // fails only without the display, which is tested below
  const bool keyboard = KeyboardInit();
  if (!keyboard || !display || !OpenScreen())
    return StartFailed();

  demo::Paint();

  Phases phases;
  do {
    FrameBegin();
    demo::Draw(phases);
    AdvanceAndPresent(phases);
  } while (!EndRequested());

  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  return ExitStatus();
}
