// moire-capture run as a process: its pictures against the same frames rendered here through the
// same media layer, and its refusals of bad input.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "programs.h"
#include "support.h"

// Runs the capture program as a child process and judges it by its exit status, its error text and
// the files it leaves. For good input, each PNG is loaded back and compared with the same frame
// painted and drawn in this process; for bad input, one line of errors and an untouched directory
// are expected. Each case gets its own process, while environment variables set here carry over to
// the children, so a test that sets them has to unset them. POSIX leaves the declaration of
// environ to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;  // the exit status, or -1 when it did not exit normally
  std::string errors;
};

// Starts the program directly, without a shell, so empty arguments and spaces arrive as given.
// Standard output is discarded and standard error collected; a failed pipe or spawn is reported as
// status -1.
Outcome RunCapture(const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{CAPTURE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must therefore stay unchanged until the
  // child has been spawned.
  for (std::string& word : words)
    argv.push_back(word.data());
  // The spawned program finds the end of its arguments by this null pointer.
  argv.push_back(nullptr);

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0)
    return {-1, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The child's standard error becomes the write end of the pipe; its copy of the read end is of
  // no use to it and is closed next.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end before reading: while any write end is open, read
  // waits for more instead of reporting the end.
  close(pipe_ends[1]);
  Outcome outcome{-1, ""};
  char buffer[4096];
  // Reading to the end comes before waitpid, because a child that fills the pipe blocks until
  // someone empties it and would never exit.
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    outcome.errors.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  // A child ended by a signal fails WIFEXITED and keeps the -1, so it can't be mistaken for a
  // refusal with a positive status.
  if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    outcome.status = WEXITSTATUS(status);
  return outcome;
}

// A fresh, empty directory that goes with the test.
class TemporaryDirectory {
 public:
  TemporaryDirectory()
  {
    std::string name = (fs::temp_directory_path() / "capture-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so name holds the real path only after the
    // call.
    path_ = mkdtemp(name.data()) ? name : "";
  }
  ~TemporaryDirectory() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Bare names, without the directory and without descending into subdirectories. The iterator
// throws when the directory does not exist, so check first that the run succeeded where the run
// has to create it.
std::set<std::string> Entries(const fs::path& directory)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A PNG as colour values; empty, with a failure, unless it is 640 x 480 without alpha.
test::Picture LoadPicture(const fs::path& file)
{
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) {
    ADD_FAILURE() << "cannot read " << file << ": " << SDL_GetError();
    return {};
  }
  // Format and size are judged on the surface as loaded, since the conversion below gives every
  // picture the same format and would hide an alpha channel.
  const bool rgb = !SDL_ISPIXELFORMAT_ALPHA(loaded->format->format) && loaded->w == kScreenWidth &&
                   loaded->h == kScreenHeight;
  // This format keeps red in the lowest byte, then green, then blue, the order of the tests'
  // colour values; the mask below drops the unused top byte.
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XBGR8888, 0);
  SDL_FreeSurface(loaded);
  test::Picture picture;
  if (rgb && surface) {
    for (int y = 0; y < kScreenHeight; ++y) {
      // Rows are found by pitch, in bytes, because a surface may pad its rows beyond the width.
      const char* bytes = static_cast<const char*>(surface->pixels) + y * surface->pitch;
      const auto* row = reinterpret_cast<const std::uint32_t*>(bytes);
      for (int x = 0; x < kScreenWidth; ++x)
        picture.push_back(row[x] & 0xFFFFFFu);
    }
  }
  SDL_FreeSurface(surface);
  EXPECT_TRUE(rgb) << file << " is not a 640 x 480 RGB picture";
  return picture;
}

class Capture : public test::Render {};

TEST_F(Capture, WritesEachFramesBackBuffer)
{
  const struct {
    const char* program;
    int first, last;
  } cases[] = {{"blend_pair", 1, 2}, {"blend_quad", 100, 101}, {"blend_trio", 101, 101},
               {"keyed_mono", 1, 1}, {"keyed_pair", 11, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const tools::Program& program = *tools::FindProgram(c.program);
    TemporaryDirectory parent;
    const fs::path outdir = parent.Path() / "frames";  // made by moire-capture, its parent existing
    const Outcome outcome =
        RunCapture({c.program, std::to_string(c.first), std::to_string(c.last), outdir.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    std::set<std::string> expected_files;
    for (int frame = c.first; frame <= c.last; ++frame) {
      char name[64];
      // Six digits with leading zeros: frame 100 of blend_quad gives blend_quad-000100.png.
      std::snprintf(name, sizeof name, "%s-%06d.png", c.program, frame);
      expected_files.insert(name);
    }
    // Comparing whole sets catches surplus files as well as absent ones.
    ASSERT_EQ(Entries(outdir), expected_files);

    // Only programs with blend factors get the layers set up, and that has to happen before they
    // paint.
    if (program.factors)
      LayerInit();
    program.paint();
    for (const std::string& file : expected_files) {
      // The last ten characters are six digits and ".png", so 000100.png yields "000100", which
      // atoi reads as decimal 100.
      const int frame = std::atoi(file.substr(file.size() - 10, 6).c_str());
      ASSERT_TRUE(ScreenClear(0));
      program.draw(PhasesOfFrame(frame));
      test::ExpectSamePicture(test::ReadScreen(), LoadPicture(outdir / file), kScreenWidth,
                              kScreenHeight, "capture-" + file.substr(0, file.size() - 4));
    }
    // Layers are released before the next case, which may be a program that does not use them.
    LayerShutdown();
  }
}

TEST(CaptureInput, BadInputIsRefusedWithOneLineAndNothingWritten)
{
  TemporaryDirectory outdir;
  const std::string out = outdir.Path().string();
  // An ordinary file serves twice: as an OUTDIR that is not a directory, and as the one entry that
  // must remain after every refusal.
  const std::string file = (outdir.Path() / "file").string();
  {
    std::FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(made);
    std::fclose(made);
  }
  const struct {
    std::vector<std::string> arguments;
    // A part of the expected message, looked for anywhere in the error text, so a case may give
    // just the telling words.
    const char* says;
  } cases[] = {
      {{}, "usage: moire-capture [--renderer cpu|gl] PROGRAM FIRST LAST OUTDIR"},
      {{"keyed_mono", "1", "2"},
       "usage: moire-capture [--renderer cpu|gl] PROGRAM FIRST LAST OUTDIR"},
      {{"keyed_mono", "1", "2", out, "extra"},
       "usage: moire-capture [--renderer cpu|gl] PROGRAM FIRST LAST OUTDIR"},
      {{"keyed_trio", "1", "2", out},
       "no program 'keyed_trio'; the programs are " DEMO_NAMES},
      {{"", "1", "2", out}, "no program ''"},
      {{"keyed_mono", "0", "2", out}, "FIRST must be a frame number from 1 to 999999, not '0'"},
      {{"keyed_mono", "-1", "2", out}, "FIRST must be a frame number"},
      {{"keyed_mono", "one", "2", out}, "FIRST must be a frame number"},
      {{"keyed_mono", "1.5", "2", out}, "FIRST must be a frame number"},
      {{"keyed_mono", "", "2", out}, "FIRST must be a frame number"},
      {{"keyed_mono", "1", "2x", out}, "LAST must be a frame number"},
      {{"keyed_mono", "1", "1000000", out}, "LAST must be a frame number from 1 to 999999"},
      {{"keyed_mono", "1", "99999999999", out}, "LAST must be a frame number"},
      {{"keyed_mono", "3", "2", out}, "LAST (2) comes before FIRST (3)"},
      {{"keyed_mono", "1", "2", out + "/missing/frames"}, "no such directory"},
      {{"keyed_mono", "1", "2", file}, "not a directory"},
      {{"keyed_mono", "1", "2", "/proc"}, "cannot write to /proc"},
      {{"--renderer", "vulkan", "keyed_mono", "1", "2", out}, "--renderer must be followed by cpu or gl, not 'vulkan'"},
      {{"--renderer"}, "--renderer must be followed by cpu or gl, not ''"},
      {{"--renderer", "cpu", "keyed_mono", "1", out}, "usage: moire-capture [--renderer cpu|gl]"},
  };
  for (const auto& c : cases) {
    std::string command;
    // The quotes are only for the trace, where they make an empty argument visible.
    for (const std::string& argument : c.arguments)
      command += " '" + argument + "'";
    SCOPED_TRACE("moire-capture" + command);
    const Outcome outcome = RunCapture(c.arguments);
    // Greater than zero, not merely nonzero: the -1 of a crash or a failed spawn does not count as
    // a refusal.
    EXPECT_GT(outcome.status, 0);
    EXPECT_NE(outcome.errors.find(c.says), std::string::npos) << outcome.errors;
    // The first newline must also be the last character, which makes the message exactly one line.
    // Empty text would pass here, npos being equal to 0 - 1, but not the search above.
    EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
    EXPECT_EQ(Entries(outdir.Path()), std::set<std::string>{"file"});
  }
}

// A GL renderer that cannot be had (SDL's EGL library named away) is blamed on what asked for it:
// the option, which stands over the variable, or the variable.
TEST(CaptureInput, AGlRendererThatCannotBeHadIsBlamedOnWhatAskedForIt)
{
  TemporaryDirectory outdir;
  const std::string out = outdir.Path().string();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // RunCapture hands environ to the child, so these settings reach it without touching its
  // arguments.
  setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1", 1);
  const std::string by_option = "cannot use the GL renderer that --renderer gl asks for: ";
  const struct {
    // Null means that the variable is removed, so that a value left by the previous case or by the
    // caller's shell plays no part.
    const char* variable;
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {nullptr, {"--renderer", "gl", "keyed_mono", "1", "1", out}, by_option},
      {"cpu", {"--renderer", "gl", "keyed_mono", "1", "1", out}, by_option},
      {"gl", {"keyed_mono", "1", "1", out}, "cannot use the GL renderer that MOIRE_RENDERER asks for: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("MOIRE_RENDERER=") + (c.variable ? c.variable : "(unset)") + " " + c.arguments[0]);
    if (c.variable)
      setenv("MOIRE_RENDERER", c.variable, 1);
    else
      unsetenv("MOIRE_RENDERER");
    const Outcome outcome = RunCapture(c.arguments);
    EXPECT_GT(outcome.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the message has to
    // open with the blame; the reason that follows is left open.
    EXPECT_EQ(outcome.errors.rfind(c.says, 0), 0u) << outcome.errors;
    EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
    EXPECT_EQ(Entries(outdir.Path()), std::set<std::string>{});
  }
  // The variables belong to the whole process, and tests run after this one would inherit them.
  for (const char* name : {"MOIRE_RENDERER", "SDL_VIDEODRIVER", "SDL_VIDEO_EGL_DRIVER"})
    unsetenv(name);
}

}  // namespace
