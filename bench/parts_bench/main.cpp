// The parts of a demo in isolation, through Google Benchmark: ring painting, a frame's position
// computations, a frame's own work with the GL driver left out, and one full-screen KeyedDraw
// and LayerDraw. Runs on whatever display there is, like frame_bench.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "programs.h"
#include "screen.h"

namespace {

// The GL entry points that a frame's clear and draws call, swapped for ones that do nothing
// for as long as this lives, so that what is timed is the demo's and the media layer's own work.
class GlLeftOut {
 public:
  GlLeftOut()
  {
    LeaveOut(epoxy_glBindTexture);
    LeaveOut(epoxy_glBlendFunc);
    LeaveOut(epoxy_glClear);
    LeaveOut(epoxy_glClearColor);
    LeaveOut(epoxy_glColorMask);
    LeaveOut(epoxy_glDisable);
    LeaveOut(epoxy_glDrawArrays);
    LeaveOut(epoxy_glEnable);
    LeaveOut(epoxy_glScissor);
    LeaveOut(epoxy_glUniform2f);
    LeaveOut(epoxy_glUniform4i);
    LeaveOut(epoxy_glViewport);
  }
  ~GlLeftOut()
  {
    for (const auto& restore : restores_)
      restore();
  }
  GlLeftOut(const GlLeftOut&) = delete;
  GlLeftOut& operator=(const GlLeftOut&) = delete;

 private:
  template <typename... Arguments>
  void LeaveOut(void (*&entry)(Arguments...))
  {
    restores_.push_back([&entry, real = entry] { entry = real; });
    entry = [](Arguments...) {};
  }

  std::vector<std::function<void()>> restores_;
};

void Paint(benchmark::State& state, const tools::Program& program)
{
  for (auto _ : state) {
    program.paint();
    glFinish();
  }
}

void Positions(benchmark::State& state, const tools::Program& program)
{
  Phases phases;
  for (auto _ : state) {
    benchmark::DoNotOptimize(program.placements(phases));
    AdvancePhases(phases);
  }
}

// Everything of a frame but presenting: the clear, the keyboard snapshot, the positions and
// draws, the phase advance and the Escape test.
void FrameWork(benchmark::State& state, const tools::Program& program)
{
  program.paint();
  const GlLeftOut left_out;
  Phases phases;
  for (auto _ : state) {
    FrameBegin();
    program.draw(phases);
    AdvancePhases(phases);
    benchmark::DoNotOptimize(KeyHeld(kEscape));
  }
}

// The program's first draw of its first frame, which covers the whole screen, until GL has
// finished it.
void FullScreenKeyedDraw(benchmark::State& state, const tools::Program& program)
{
  program.paint();
  const Placement copy = program.placements(Phases{}).at[0];
  KeyedDraw(copy.number, copy.x, copy.y);
  glFinish();
  for (auto _ : state) {
    KeyedDraw(copy.number, copy.x, copy.y);
    glFinish();
  }
}

void FullScreenLayerDraw(benchmark::State& state, const tools::Program& program)
{
  program.paint();
  const Placement draw = program.placements(Phases{}).at[0];
  BlendPassBegin();
  BlendFactorsSet(program.factors->source, program.factors->destination);
  LayerDraw(draw.number, draw.x, draw.y);
  glFinish();
  for (auto _ : state) {
    LayerDraw(draw.number, draw.x, draw.y);
    glFinish();
  }
  BlendPassEnd();
}

void Register(const char* part, void (*run)(benchmark::State&, const tools::Program&),
              const tools::Program& program, benchmark::TimeUnit unit, bool waits_for_gl)
{
  auto* benchmark = benchmark::RegisterBenchmark(
      (std::string(part) + "/" + std::string(program.name)).c_str(), run, program);
  benchmark->Unit(unit);
  if (waits_for_gl)
    benchmark->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  if (!tools::OpenToolScreen(true) || !KeyboardInit())
    return StartFailed();
  for (const tools::Program& program : tools::kPrograms) {
    Register("paint", Paint, program, benchmark::kMillisecond, true);
    Register("positions", Positions, program, benchmark::kNanosecond, false);
    Register("frame_work", FrameWork, program, benchmark::kNanosecond, false);
    if (program.factors)
      Register("layer_draw", FullScreenLayerDraw, program, benchmark::kMicrosecond, true);
    else
      Register("keyed_draw", FullScreenKeyedDraw, program, benchmark::kMicrosecond, true);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  return 0;
}
