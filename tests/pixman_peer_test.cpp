// The benchmarks' pixman peer must compose exactly the demo's picture, or measuring the CPU
// renderer against it measures nothing.
#include "peer.h"
#include "support.h"

namespace {

class PixmanPeer : public test::Render {};

TEST_F(PixmanPeer, ComposesTheDemosPicture)
{
  for (const tools::Program& program : tools::kPrograms) {
    SCOPED_TRACE(std::string(program.name));
    if (program.factors)
      LayerInit();
    program.paint();
    ASSERT_TRUE(pixman_peer::PeerBegin(program));
    for (const int frame : {1, 300, 100001}) {
      // The phases come straight from the frame number, so the loop can jump from 300 to 100001
      // without drawing the frames between.
      const Phases phases = PhasesOfFrame(frame);
      ASSERT_TRUE(ScreenClear(0));
      program.draw(phases);
      const test::Picture demo = test::ReadScreen();
      pixman_peer::PeerFrame(program, phases);
      test::Picture peer(pixman_peer::PeerPicture(), pixman_peer::PeerPicture() + demo.size());
      // Drops the top byte, so 0xFF102030 compares as 0x102030; masking the copy leaves the peer's
      // own pixels as drawn.
      for (std::uint32_t& colour : peer)
        colour &= 0xFFFFFFu;
      test::ExpectSamePicture(demo, peer, kScreenWidth, kScreenHeight,
                              "pixman-" + std::string(program.name) + "-frame" + std::to_string(frame));
    }
    pixman_peer::PeerEnd();
    // Runs for programs without factors too, for which this loop made no LayerInit call.
    LayerShutdown();
  }
}

}  // namespace
