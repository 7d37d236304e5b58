// Long runs: a demo's frame loop for 100,000 frames (20,000 on GL) with its resident memory
// watched, and the phases accumulated a billion times with every draw's position checked along
// the way.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <vector>

#include "programs.h"
#include "support.h"
#include "tooling.h"

namespace {

// On GL, where Mesa's software rasteriser takes some twenty-five times as long a frame, fewer: what a frame
// could leave behind in the driver (an object, a buffer) is hundreds of bytes, which the 19,000
// frames after the warm-up take past the allowance as surely as 99,000 would.
constexpr int kFrames = 100'000;
constexpr int kGlFrames = 20'000;
constexpr int kWarmUpFrames = 1'000;  // the driver's pools and shader variants are made by then
constexpr int kMeasureEvery = 1'000;
constexpr long kGrowthAllowed = 4L << 20;

long ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

class LongRun : public test::Render {};

// keyed_mono, the cheapest demo on Mesa's software rasteriser: two copies a frame, no blending.
TEST_F(LongRun, FrameLoopKeepsItsMemory)
{
  ASSERT_TRUE(KeyboardInit());
  keyed_mono::Paint();
  Phases phases;
  long settled = 0;
  long most = 0;
  const int frames = std::string_view(MediaRendererName()) == "gl" ? kGlFrames : kFrames;
  for (int frame = 1; frame <= frames; ++frame) {
    FrameBegin();
    keyed_mono::Draw(phases);
    AdvanceAndPresent(phases);
    ASSERT_FALSE(EndRequested()) << "frame " << frame;
    if (frame == kWarmUpFrames)
      settled = ResidentBytes();
    if (frame > kWarmUpFrames && frame % kMeasureEvery == 0)
      most = std::max(most, ResidentBytes());
  }
  EXPECT_LE(most - settled, kGrowthAllowed)
      << "resident memory grew from " << settled << " to " << most << " bytes";

  // The next frame still shows what its phases say.
  FrameBegin();
  keyed_mono::Draw(phases);
  const auto copies = keyed_mono::Placements(phases);
  test::ExpectSamePicture(test::KeyedModel(keyed_mono::kRings, copies), test::ReadScreen(),
                          kScreenWidth, kScreenHeight, "long-run-keyed_mono");
  KeyboardShutdown();
}

// One coordinate of a draw's path as the demos' descriptions give it, apart from their code.
enum class Phase { a, b, half_a };
enum class Wave { sine, cosine };
struct Coordinate {
  Phase phase;
  Wave wave;
  double radius;
  double offset;
};
struct Path {
  int number;
  Coordinate x, y;
};
struct ProgramPaths {
  std::string_view program;
  std::vector<Path> draws;
};

constexpr Coordinate kCosB50{Phase::b, Wave::cosine, 50.0, -50.0};
constexpr Coordinate kSinA50{Phase::a, Wave::sine, 50.0, -50.0};
constexpr Coordinate kCosA50{Phase::a, Wave::cosine, 50.0, -50.0};
constexpr Coordinate kSinHalfA50{Phase::half_a, Wave::sine, 50.0, -50.0};

const ProgramPaths kPaths[] = {
    {"keyed_mono", {{0, kCosB50, kSinA50}, {0, kSinA50, kCosA50}}},
    {"keyed_pair", {{0, kCosB50, kSinA50}, {1, kSinA50, kCosA50}}},
    {"blend_pair", {{0, kCosB50, kSinA50}, {1, kSinA50, kCosA50}}},
    {"blend_trio", {{0, kCosB50, kSinA50}, {1, kSinA50, kCosA50}, {2, kSinHalfA50, kCosB50}}},
    {"blend_quad",
     {{0, {Phase::b, Wave::cosine, 50.0, -100.0}, {Phase::a, Wave::sine, 50.0, -100.0}},
      {1, {Phase::a, Wave::sine, 50.0, -150.0}, {Phase::a, Wave::cosine, 50.0, -150.0}},
      {1, {Phase::half_a, Wave::sine, 200.0, -200.0}, {Phase::b, Wave::cosine, 100.0, -100.0}},
      {0, {Phase::b, Wave::cosine, 150.0, -150.0}, {Phase::half_a, Wave::sine, 150.0, -150.0}}}},
};

double Evaluate(const Coordinate& c, const Phases& phases)
{
  const double angle = c.phase == Phase::a   ? phases.a
                       : c.phase == Phase::b ? phases.b
                                             : phases.a / 2.0;
  return (c.wave == Wave::sine ? std::sin(angle) : std::cos(angle)) * c.radius + c.offset;
}

void ExpectOnPath(const Coordinate& c, int position, const Phases& phases, const char* axis)
{
  EXPECT_EQ(position, std::nearbyint(Evaluate(c, phases))) << axis;
  EXPECT_GE(position, c.offset - c.radius) << axis;
  EXPECT_LE(position, c.offset + c.radius) << axis;
}

constexpr long kAdditions = 1'000'000'000;
constexpr long kSampleEvery = 1'000'000;  // a divisor of kAdditions: the last frame is sampled

void ExpectEveryDrawOnItsPath(const Phases& phases)
{
  for (const ProgramPaths& paths : kPaths) {
    SCOPED_TRACE(std::string(paths.program));
    const tools::Draws draws = tools::FindProgram(paths.program)->placements(phases);
    ASSERT_EQ(draws.count, paths.draws.size());
    for (std::size_t i = 0; i < draws.count; ++i) {
      SCOPED_TRACE("draw " + std::to_string(i + 1));
      EXPECT_EQ(draws.at[i].number, paths.draws[i].number);
      ExpectOnPath(paths.draws[i].x, draws.at[i].x, phases, "x");
      ExpectOnPath(paths.draws[i].y, draws.at[i].y, phases, "y");
    }
  }
}

// Frame n draws with n - 1 additions of each step behind it. The phases are never wrapped, so
// the paths go on through phases far beyond 2 pi, and phase A / 2 stays exactly phase B.
TEST(LongPhases, EveryPathStaysOnItsFormulaForABillionFrames)
{
  Phases phases;
  double last_a = -1.0;
  long halves_apart = 0;
  for (long additions = 0;; additions += kSampleEvery) {
    SCOPED_TRACE("frame " + std::to_string(additions + 1));
    ASSERT_GT(phases.a, last_a);
    last_a = phases.a;
    ExpectEveryDrawOnItsPath(phases);
    if (additions == kAdditions)
      break;
    for (long n = 0; n < kSampleEvery; ++n) {
      AdvancePhases(phases);
      halves_apart += phases.a / 2.0 != phases.b;
    }
  }
  EXPECT_EQ(halves_apart, 0);
  // A billion additions, each rounded: near a billion steps, but not their product.
  const double product = static_cast<double>(kAdditions) * kPhaseStepA;
  EXPECT_NEAR(phases.a, product, 100.0);
  EXPECT_NE(phases.a, product);
}

}  // namespace
