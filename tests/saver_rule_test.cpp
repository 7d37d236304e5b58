// When a saver's input ends it: a key or a button at once; the pointer only once it has moved
// more than the slack, in either direction, from the first place the platform knew it at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver_rule.h"

namespace {

struct Batch {
  bool pressed;
  bool pointer_known;
  int x, y;
};

constexpr int kSlack = media::kPointerSlack;

TEST(SaverInput, KeysButtonsAndMovesPastTheSlackEndIt)
{
  const struct {
    const char* name;
    std::vector<Batch> batches;
    int ending;  // the batch that ends the saver, -1 for none
  } cases[] = {
      {"nothing", {{false, false, 0, 0}, {false, false, 0, 0}}, -1},
      {"a key or a button, before the pointer is known", {{true, false, 0, 0}}, 0},
      {"a key or a button, later", {{false, true, 500, 400}, {false, false, 0, 0}, {true, false, 0, 0}}, 2},
      {"the first place is where moves count from", {{false, true, 500, 400}, {false, true, 500 + kSlack, 400 - kSlack}}, -1},
      {"a shake of two pixels", {{false, true, 960, 540}, {false, true, 962, 540}, {false, true, 960, 538}}, -1},
      {"a move of thirty pixels", {{false, true, 960, 540}, {false, true, 990, 540}}, 1},
      {"one past the slack, each way",
       {{false, true, 100, 100}, {false, true, 100 + kSlack, 100}, {false, true, 100 - kSlack - 1, 100}}, 2},
      {"one past the slack, down", {{false, true, 100, 100}, {false, true, 100, 101 + kSlack}}, 1},
      {"one past the slack, up", {{false, true, 100, 100}, {false, true, 100, 99 - kSlack}}, 1},
      // Small steps that add up: measured from the first place, not from the last.
      {"a slow drift", {{false, true, 0, 0}, {false, true, 5, 0}, {false, true, 10, 0}}, 2},
      {"the first place at the screen's corner", {{false, true, 0, 0}, {false, true, kSlack, kSlack}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    media::SaverInput input;
    int ending = -1;
    for (int i = 0; i < static_cast<int>(c.batches.size()) && ending < 0; ++i) {
      const Batch& b = c.batches[static_cast<std::size_t>(i)];
      if (media::SaverInputEnds(input, b.pressed, b.pointer_known, b.x, b.y))
        ending = i;
    }
    EXPECT_EQ(ending, c.ending);
  }
}

}  // namespace
