// The tools' command line: the usage asked for, the renderer chosen by an option, and the
// environment that the media layer reads.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "tooling.h"

namespace tools {

// Sets an environment variable of this process, replacing any value it had, or with null
// removes it.
inline void SetEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
  _putenv_s(name, value ? value : "");  // an empty value removes it there
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

// Whether the only argument asks for the usage: --help or -h.
inline bool AsksForHelp(int argc, char** argv)
{
  return argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h");
}

// Takes "--renderer cpu|gl" from the front of the arguments where it stands there, and has the
// media layer use that renderer. False, with `problem` saying why, for a renderer it does not
// know.
inline bool TakeRendererOption(int& argc, char**& argv, std::string& problem)
{
  if (argc < 2 || std::string_view(argv[1]) != "--renderer")
    return true;
  const std::string_view renderer = argc > 2 ? argv[2] : "";
  if (renderer != "cpu" && renderer != "gl") {
    problem = "--renderer must be followed by cpu or gl, not '" + std::string(renderer) + "'";
    return false;
  }
  SetEnvironment("MOIRE_RENDERER", argv[2]);
  MediaRendererFromOption();
  argv[2] = argv[0];
  argv += 2;
  argc -= 2;
  return true;
}

}  // namespace tools
