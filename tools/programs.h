// The five demos as the tools see them: each demo's own painting, draws and draw positions,
// looked up by name, so that moire-capture and the benchmarks run exactly what the demos run.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "blend_pair.h"
#include "blend_quad.h"
#include "blend_trio.h"
#include "demos.h"
#include "keyed_mono.h"
#include "keyed_pair.h"

namespace tools {

inline constexpr std::size_t kMostDraws = 4;  // blend_quad's

// One frame's draws, in order.
struct Draws {
  std::array<Placement, kMostDraws> at{};
  std::size_t count = 0;

  std::span<const Placement> List() const { return {at.data(), count}; }
};

struct Program {
  std::string_view name;
  const RingImages& rings;
  std::optional<BlendFactors> factors;  // none for the colour-keyed demos
  void (*paint)();
  void (*draw)(const Phases&);
  Draws (*placements)(const Phases&);
};

template <auto placements>
Draws DrawsOf(const Phases& phases)
{
  const auto list = placements(phases);
  static_assert(std::tuple_size_v<decltype(list)> <= kMostDraws);
  Draws draws;
  std::copy(list.begin(), list.end(), draws.at.begin());
  draws.count = list.size();
  return draws;
}

inline constexpr auto kPrograms = std::to_array<Program>({
    {"blend_pair", blend_pair::kRings, blend_pair::kFactors, blend_pair::Paint, blend_pair::Draw,
     DrawsOf<blend_pair::Placements>},
    {"blend_quad", blend_quad::kRings, blend_quad::kFactors, blend_quad::Paint, blend_quad::Draw,
     DrawsOf<blend_quad::Placements>},
    {"blend_trio", blend_trio::kRings, blend_trio::kFactors, blend_trio::Paint, blend_trio::Draw,
     DrawsOf<blend_trio::Placements>},
    {"keyed_mono", keyed_mono::kRings, std::nullopt, keyed_mono::Paint, keyed_mono::Draw,
     DrawsOf<keyed_mono::Placements>},
    {"keyed_pair", keyed_pair::kRings, std::nullopt, keyed_pair::Paint, keyed_pair::Draw,
     DrawsOf<keyed_pair::Placements>},
});

// Whether the table holds each demo that the build makes once, and nothing else.
consteval bool HoldsEveryDemoOnce()
{
  if (std::size(kDemoNames) != kPrograms.size())
    return false;
  return std::all_of(std::begin(kDemoNames), std::end(kDemoNames), [](std::string_view name) {
    return std::count_if(kPrograms.begin(), kPrograms.end(),
                         [name](const Program& program) { return program.name == name; }) == 1;
  });
}
static_assert(HoldsEveryDemoOnce(), "kPrograms and demos.txt name different demos");

// Null when no demo has that name.
inline const Program* FindProgram(std::string_view name)
{
  const auto found = std::find_if(kPrograms.begin(), kPrograms.end(),
                                  [name](const Program& program) { return program.name == name; });
  return found == kPrograms.end() ? nullptr : &*found;
}

// "blend_pair, blend_quad, ...", for messages.
inline std::string ProgramNames()
{
  std::string names;
  for (const Program& program : kPrograms)
    names += (names.empty() ? "" : ", ") + std::string(program.name);
  return names;
}

}  // namespace tools
