// moire-capture [--renderer cpu|gl] PROGRAM FIRST LAST OUTDIR: renders frames FIRST to LAST of a
// demo with the media layer and the demo's own painting and draws, and writes each back buffer, as
// it stands before it is presented, to OUTDIR/PROGRAM-NNNNNN.png. A frame's picture depends on its
// phases alone, so the frames before FIRST only advance the phases. The renderer is the media
// layer's choice unless --renderer names one.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "png.h"
#include "options.h"
#include "programs.h"
#include "screen.h"
#include "tooling.h"

namespace {

constexpr int kLastFrame = 999999;  // frame numbers take six digits in the file names
constexpr const char* kUsage = "usage: moire-capture [--renderer cpu|gl] PROGRAM FIRST LAST OUTDIR";

int Help()
{
  std::printf("%s\n"
              "Renders frames FIRST to LAST of a demo and writes each as OUTDIR/PROGRAM-NNNNNN.png,\n"
              "in a plain window on the display there is (unseen with none).\n"
              "  --renderer cpu|gl  the renderer, in place of the choice of MOIRE_RENDERER or the machine\n"
              "  PROGRAM            %s\n"
              "  FIRST, LAST        frame numbers from 1 to %d, LAST not before FIRST\n"
              "  OUTDIR             a directory, made where its parent exists\n",
              kUsage, tools::ProgramNames().c_str(), kLastFrame);
  return 0;
}

int Fail(const std::string& message)
{
  std::fprintf(stderr, "moire-capture: %s\n", message.c_str());
  return 2;
}

bool ParseFrame(std::string_view text, int& frame)
{
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame);
  return error == std::errc{} && end == text.data() + text.size() && frame >= 1 &&
         frame <= kLastFrame;
}

std::string NotAFrame(const char* what, std::string_view text)
{
  return std::string(what) + " must be a frame number from 1 to " + std::to_string(kLastFrame) +
         ", not '" + std::string(text) + "'";
}

// Why no file can be made in the directory, or empty when one can: a trial file shows it
// whatever the reason (permissions, a read-only file system, a directory like /proc). A
// directory that does not exist yet is made where its parent does (`made`).
std::string WriteProblem(const std::filesystem::path& directory, bool& made)
{
  std::error_code error;
  const std::filesystem::path parent = directory.has_parent_path() ? directory.parent_path() : ".";
  if (!std::filesystem::exists(directory, error) && std::filesystem::is_directory(parent, error)) {
    made = std::filesystem::create_directory(directory, error);
    if (error)
      return error.message();
  }
  if (!std::filesystem::exists(directory, error))
    return "no such directory";
  if (!std::filesystem::is_directory(directory, error))
    return "not a directory";
  const std::filesystem::path trial = directory / ".capture-trial";
  errno = 0;
  const bool writable = std::ofstream(trial).is_open();
  const std::string problem = writable ? "" : errno != 0 ? std::strerror(errno) : "cannot make a file there";
  std::filesystem::remove(trial, error);
  return problem;
}

std::string FrameFile(std::string_view program, int frame)
{
  char number[8];
  std::snprintf(number, sizeof number, "%06d", frame);
  return std::string(program) + "-" + number + ".png";
}

// Written under a hidden name first and renamed when complete, so that OUTDIR never holds a
// picture cut short.
bool SavePicture(const std::vector<std::uint32_t>& colours, const std::filesystem::path& file)
{
  const std::filesystem::path partial =
      file.parent_path() / ("." + file.filename().string() + ".partial");
  const std::string problem = tools::WritePng(partial, colours.data(), kScreenWidth, kScreenHeight);
  std::error_code error;
  if (problem.empty())
    std::filesystem::rename(partial, file, error);
  if (problem.empty() && !error)
    return true;
  std::fprintf(stderr, "moire-capture: cannot write %s: %s\n", file.string().c_str(),
               problem.empty() ? error.message().c_str() : problem.c_str());
  std::filesystem::remove(partial, error);
  return false;
}

}  // namespace

int main(int argc, char** argv)
{
  if (tools::AsksForHelp(argc, argv))
    return Help();
  if (std::string problem; !tools::TakeRendererOption(argc, argv, problem))
    return Fail(problem);
  if (argc != 5)
    return Fail(std::string(kUsage) + " (PROGRAM one of " + tools::ProgramNames() + ", frames 1 to " +
                std::to_string(kLastFrame) + ")");
  const tools::Program* program = tools::FindProgram(argv[1]);
  if (!program)
    return Fail("no program '" + std::string(argv[1]) + "'; the programs are " +
                tools::ProgramNames());
  int first = 0;
  int last = 0;
  if (!ParseFrame(argv[2], first))
    return Fail(NotAFrame("FIRST", argv[2]));
  if (!ParseFrame(argv[3], last))
    return Fail(NotAFrame("LAST", argv[3]));
  if (last < first)
    return Fail("LAST (" + std::to_string(last) + ") comes before FIRST (" + std::to_string(first) +
                ")");
  const std::filesystem::path outdir = argv[4];
  bool made = false;
  if (const std::string problem = WriteProblem(outdir, made); !problem.empty())
    return Fail("cannot write to " + outdir.string() + ": " + problem);
  // A directory made here goes again if nothing came to be written in it.
  const auto unmake = [&] {
    std::error_code error;
    if (made && std::filesystem::is_empty(outdir, error))
      std::filesystem::remove(outdir, error);
  };

  if (!tools::OpenToolScreen(program->factors.has_value())) {
    unmake();
    return StartFailed();
  }
  program->paint();

  std::vector<std::uint32_t> colours(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
  Phases phases = PhasesOfFrame(first);
  bool written = true;
  for (int frame = first; frame <= last && written; ++frame) {
    FrameBegin();
    program->draw(phases);
    written = ScreenRead(colours.data()) &&
              SavePicture(colours, outdir / FrameFile(program->name, frame));
    AdvanceAndPresent(phases);
  }

  LayerShutdown();
  DisplayShutdown();
  if (!written)
    unmake();
  return written ? 0 : 1;
}
