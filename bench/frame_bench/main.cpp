// frame_bench [--renderer cpu|gl] [--floor|--pixman] PROGRAM FRAMES: paints a demo's images, then
// runs FRAMES frames of its frame loop unpaced on whatever display there is, and prints one line:
//   PROGRAM renderer=R frames=N wall_s=... fps=... cpu_ms_per_frame=... paint_ms=...
// CPU is user + system time of the whole process over the loop, the GL driver's threads
// included; paint is creating, painting and uploading every image. The renderer is the media
// layer's choice unless --renderer names one. With --floor the frames are the leanest GL
// sequence that draws the same picture (so the renderer is GL), paint includes the floor's own
// copies of the images' textures, and the line names PROGRAM/floor. With --pixman the frames are
// pixman's composition of the same picture into memory of its own (bench/pixman_peer/), with
// nothing presented; paint includes the peer's own images, and the line names PROGRAM/pixman.
// One untimed frame comes first in both, so that the driver's shader compiles are not timed.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "floor.h"
#include "floor_gl.h"
#include "options.h"
#ifdef MOIRE_PIXMAN_PEER
#include "peer.h"
#endif
#include "programs.h"
#include "screen.h"
#include "tooling.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

double SecondsSince(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

#ifdef MOIRE_PIXMAN_PEER
constexpr const char* kUsage = "usage: frame_bench [--renderer cpu|gl] [--floor|--pixman] PROGRAM FRAMES";
#else
constexpr const char* kUsage = "usage: frame_bench [--renderer cpu|gl] [--floor] PROGRAM FRAMES";
#endif

int Usage(const std::string& problem)
{
  std::fprintf(stderr, "frame_bench: %s; %s\n", problem.c_str(), kUsage);
  return 2;
}

int Help()
{
  std::printf("%s\n"
              "Runs a demo's frame loop unpaced on the display there is and prints one line of timings.\n"
              "  --renderer cpu|gl  the renderer, in place of the choice of MOIRE_RENDERER or the machine\n"
              "  --floor            GL's leanest sequence that draws the same picture, in place of the demo's\n"
#ifdef MOIRE_PIXMAN_PEER
              "  --pixman           pixman's composition of the same picture into memory, in place of the demo's\n"
#endif
              "  PROGRAM            %s\n"
              "  FRAMES             how many frames, at least 1\n",
              kUsage, tools::ProgramNames().c_str());
  return 0;
}

// The demo's own frame, as its loop runs it; false once Escape is held.
bool DemoFrame(const tools::Program& program, Phases& phases)
{
  FrameBegin();
  program.draw(phases);
  AdvanceAndPresent(phases);
  return !EndRequested();
}

// Waits for the GPU to finish what it was given; the CPU renderer is done when its calls return.
void Finish()
{
  if (std::strcmp(MediaRendererName(), "gl") == 0)
    glFinish();
}

bool FloorFrame(const tools::Program& program, Phases& phases)
{
  floor_path::FloorFrame(program, phases);
  AdvancePhases(phases);
  ScreenSwapGl();
  return true;
}

#ifdef MOIRE_PIXMAN_PEER
bool PixmanFrame(const tools::Program& program, Phases& phases)
{
  pixman_peer::PeerFrame(program, phases);
  AdvancePhases(phases);
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
  if (tools::AsksForHelp(argc, argv))
    return Help();
  if (std::string problem; !tools::TakeRendererOption(argc, argv, problem))
    return Usage(problem);
  const std::string_view path = argc > 1 ? argv[1] : "";
  const bool use_floor = path == "--floor";
#ifdef MOIRE_PIXMAN_PEER
  const bool use_pixman = path == "--pixman";
#else
  const bool use_pixman = false;
#endif
  if (use_floor) {
    const char* renderer = std::getenv("MOIRE_RENDERER");
    if (renderer && std::strcmp(renderer, "gl") != 0)
      return Usage("--floor is a GL sequence: it takes no other renderer");
    tools::SetEnvironment("MOIRE_RENDERER", "gl");
  }
  const int first = use_floor || use_pixman ? 2 : 1;  // PROGRAM's argument
  if (argc != first + 2)
    return Usage("wrong number of arguments");
  const tools::Program* program = tools::FindProgram(argv[first]);
  if (!program)
    return Usage("no program '" + std::string(argv[first]) + "' (the programs: " + tools::ProgramNames() + ")");
  const std::string_view text = argv[first + 1];
  int frames = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), frames);
  if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || frames < 1)
    return Usage("FRAMES must be a whole number of at least 1, not '" + std::string(text) + "'");

  if (!tools::OpenToolScreen(program->factors.has_value()) || !KeyboardInit())
    return StartFailed();
  const Clock::time_point paint_start = Clock::now();
  program->paint();
  if (use_floor && !floor_path::FloorBegin(*program))
    return StartFailed();
#ifdef MOIRE_PIXMAN_PEER
  if (use_pixman && !pixman_peer::PeerBegin(*program))
    return StartFailed();
#endif
  Finish();
  const double paint_s = SecondsSince(paint_start);

  bool (*frame)(const tools::Program&, Phases&) = use_floor ? FloorFrame : DemoFrame;
#ifdef MOIRE_PIXMAN_PEER
  if (use_pixman)
    frame = PixmanFrame;
#endif
  Phases phases;
  frame(*program, phases);
  Finish();

  const double cpu_start = CpuSeconds();
  const Clock::time_point start = Clock::now();
  int done = 0;
  while (done < frames && frame(*program, phases))
    ++done;
  Finish();
  const double wall_s = SecondsSince(start);
  const double cpu_s = CpuSeconds() - cpu_start;

  std::printf("%s%s renderer=%s frames=%d wall_s=%.3f fps=%.1f cpu_ms_per_frame=%.3f paint_ms=%.1f\n",
              std::string(program->name).c_str(), use_floor ? "/floor" : use_pixman ? "/pixman" : "",
              use_pixman ? "pixman" : MediaRendererName(), done, wall_s, done / wall_s, cpu_s * 1e3 / done,
              paint_s * 1e3);
  if (use_floor)
    floor_path::FloorEnd();
#ifdef MOIRE_PIXMAN_PEER
  if (use_pixman)
    pixman_peer::PeerEnd();
#endif
  LayerShutdown();
  DisplayShutdown();
  KeyboardShutdown();
  return 0;
}
