// Where every draw of the blended demos lands, frame by frame, without a display.
#include <gtest/gtest.h>

#include <ostream>

#include "blend_pair.h"
#include "blend_quad.h"
#include "blend_trio.h"

// Pins the positions that three Placements functions compute to worked numbers. Each test turns a
// frame number into phases with PhasesOfFrame, passes them on and compares the whole array, so the
// order of the draws counts as well as their coordinates. The equality and the printer stand
// outside the unnamed namespace because std::array's comparison and GoogleTest look them up
// through the type of their argument.
bool operator==(const Placement& a, const Placement& b)
{
  return a.number == b.number && a.x == b.x && a.y == b.y;
}

void PrintTo(const Placement& draw, std::ostream* out)
{
  *out << "layer " << draw.number << " at (" << draw.x << ", " << draw.y << ")";
}

namespace {

TEST(BlendedPrograms, BlendPairWorkedPositions)
{
  const struct {
    int frame;
    std::array<Placement, 2> draws;
  } cases[] = {{1, {{{0, 0, -50}, {1, -50, 0}}}},
               {2, {{{0, 0, -48}, {1, -48, 0}}}},
               {11, {{{0, -2, -26}, {1, -26, -6}}}},
               {101, {{{0, -90, -98}, {1, -98, -36}}}}};
  for (const auto& c : cases)
    EXPECT_EQ(blend_pair::Placements(PhasesOfFrame(c.frame)), c.draws) << "frame " << c.frame;
}

TEST(BlendedPrograms, BlendQuadWorkedPositions)
{
  // In the four frames shared with blend_pair, draw 1 is that program's layer 0 moved by (-50,
  // -50), and draw 2 its layer 1 moved by (-100, -100): in frame 11, (-2, -26) becomes (-52, -76)
  // and (-26, -6) becomes (-126, -106).
  const struct {
    int frame;
    std::array<Placement, 4> draws;
  } cases[] = {{1, {{{0, -50, -100}, {1, -150, -100}, {1, -200, 0}, {0, 0, -150}}}},
               {2, {{{0, -50, -98}, {1, -148, -100}, {1, -195, 0}, {0, 0, -146}}}},
               {11, {{{0, -52, -76}, {1, -126, -106}, {1, -151, -3}, {0, -5, -113}}}},
               {101, {{{0, -140, -148}, {1, -198, -136}, {1, -80, -180}, {0, -270, -60}}}},
               // Draw 3 stops short of the right edge, draw 4 of the bottom edge.
               {189, {{{0, -101, -99}, {1, -149, -200}, {1, -400, -101}, {0, -152, -300}}}}};
  for (const auto& c : cases)
    EXPECT_EQ(blend_quad::Placements(PhasesOfFrame(c.frame)), c.draws) << "frame " << c.frame;
}

TEST(BlendedPrograms, BlendTrioWorkedPositions)
{
  const struct {
    int frame;
    std::array<Placement, 3> draws;
  } cases[] = {{1, {{{0, 0, -50}, {1, -50, 0}, {2, -50, 0}}}},
               {2, {{{0, 0, -48}, {1, -48, 0}, {2, -49, 0}}}},
               {11, {{{0, -2, -26}, {1, -26, -6}, {2, -38, -2}}}},
               {101, {{{0, -90, -98}, {1, -98, -36}, {2, -20, -90}}}}};
  for (const auto& c : cases)
    EXPECT_EQ(blend_trio::Placements(PhasesOfFrame(c.frame)), c.draws) << "frame " << c.frame;
}

}  // namespace
