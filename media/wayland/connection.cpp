/*
 * Reads and dispatches Wayland events up to a deadline, and ends the program with one line on
 * stderr when the connection fails. Dispatch hands failures to ConnectionLost, which does not
 * return and, on a protocol error, prints the message that the log handler kept last.
 */
#include "connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The latest message of libwayland's: on a protocol error, the compositor's own words.
char library_message[512];

void KeepMessage(const char* format, va_list arguments)
{
  std::vsnprintf(library_message, sizeof library_message, format, arguments);
  library_message[std::strcspn(library_message, "\n")] = '\0';
}

}  // namespace

namespace media::wayland {

void KeepLibraryMessages()
{
  wl_log_set_handler_client(KeepMessage);
}

void Dispatch(wl_display* display, Clock::time_point until)
{
  // A read can be prepared only once the queue is empty; after that, each way out must read or
  // cancel.
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0)
      ConnectionLost(display);
  // A full socket keeps the rest for the next flush, which the next dispatch makes.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    ConnectionLost(display);
  }
  // Rounded up: 0.4 ms left waits 1 ms, where 0 would make DispatchUntil spin through polls until
  // the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  pollfd readable{wl_display_get_fd(display), POLLIN, 0};
  if (poll(&readable, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) {
    wl_display_cancel_read(display);
    return;
  }
  if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
    ConnectionLost(display);
}

void ConnectionLost(wl_display* display)
{
  // Zero means that libwayland recorded no error; the line then reports a broken pipe.
  const int error = wl_display_get_error(display);
  if (error == EPROTO && library_message[0])
    std::fprintf(stderr, "the Wayland compositor ended the program: %s\n", library_message);
  else if (error == EPROTO)
    std::fprintf(stderr, "the Wayland compositor ended the program for a protocol error\n");
  else
    std::fprintf(stderr, "lost the Wayland compositor: %s\n", std::strerror(error ? error : EPIPE));
  std::exit(1);
}

}  // namespace media::wayland
