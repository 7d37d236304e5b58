// The guard is started with posix_spawn: by the time a demo switches modes it has threads
// (SDL's, Mesa's), and posix_spawn does between its fork and exec only what is safe there. The
// guard gets a session of its own, so that a signal to the demo's process group or terminal
// (Ctrl+C, a hang-up) does not reach it, and default signal handling, whatever the demo's.
#include "mode_guard.h"

#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "guard_rule.h"

extern char** environ;

namespace {

struct Guard {
  pid_t pid = 0;
  int socket = -1;  // the demo's end; the guard sees it close when the demo has gone, however it ends
  bool ready = false;  // it has said so once: it is running, with XRandR to guard
};

Guard guard;

// Beside the running demo, as installed and in the build tree alike; never from PATH. Empty
// where the demo cannot tell where it is.
std::string GuardPath()
{
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || length == sizeof self)
    return "";
  const std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + MOIRE_GUARD_FROM_BIN;
}

void Drop()
{
  close(guard.socket);
  waitpid(guard.pid, nullptr, 0);
  guard = Guard{};
}

void Tell(const void* words, std::size_t size)
{
  send(guard.socket, words, size, MSG_NOSIGNAL);
}

// Waits for the guard's word that it is ready; without it the demo goes on unguarded.
bool Ready()
{
  char word = 0;
  ssize_t got;
  do
    got = recv(guard.socket, &word, 1, 0);
  while (got < 0 && errno == EINTR);
  if (got == 1 && word == media::kGuardReady)
    return true;
  Drop();  // it has said why, or found no mode switching to guard
  return false;
}

}  // namespace

namespace media {

void GuardStart()
{
  int ends[2];
  if (guard.socket >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const std::string path = GuardPath();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const int failed =
      path.empty() ? ENOENT : posix_spawn(&guard.pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed) {
    close(ends[0]);
    guard = Guard{};
    std::fprintf(stderr,
                 "cannot start the mode guard %s (%s): a demo that is killed will leave the display in its mode\n",
                 path.c_str(), std::strerror(failed));
    return;
  }
  guard.socket = ends[0];
}

void GuardSwitching(int x, int y, int width, int height)
{
  if (guard.socket >= 0 && !guard.ready)
    guard.ready = Ready();
  if (!guard.ready)
    return;
  char words[1 + sizeof(SwitchTarget)] = {kGuardSwitching};
  const SwitchTarget target{x, y, width, height};
  std::memcpy(words + 1, &target, sizeof target);
  Tell(words, sizeof words);
  Ready();
}

void GuardLeft()
{
  if (guard.ready)
    Tell(&kGuardLeft, 1);
}

void GuardRelease()
{
  if (guard.socket < 0)
    return;
  Tell(&kGuardRelease, 1);
  Drop();
}

}  // namespace media
