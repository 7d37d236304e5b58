// The benchmarks' floor path must draw exactly the demo's picture, or the comparison of the
// two measures nothing.
#include "floor.h"
#include "support.h"

namespace {

class Floor : public test::Render {};

TEST_F(Floor, DrawsTheDemosPicture)
{
  for (const tools::Program& program : tools::kPrograms) {
    SCOPED_TRACE(std::string(program.name));
    if (program.factors)
      LayerInit();
    program.paint();
    for (const int frame : {1, 101, 189}) {
      const Phases phases = PhasesOfFrame(frame);
      ASSERT_TRUE(ScreenClear(0));
      program.draw(phases);
      const test::Picture demo = test::ReadScreen();
      ASSERT_TRUE(floor_path::FloorBegin(program));
      floor_path::FloorFrame(program, phases);
      const test::Picture floor = test::ReadScreen();
      floor_path::FloorEnd();
      test::ExpectSamePicture(demo, floor, kScreenWidth, kScreenHeight,
                              "floor-" + std::string(program.name) + "-frame" +
                                  std::to_string(frame));
    }
    LayerShutdown();
  }
}

}  // namespace
