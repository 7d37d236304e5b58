// The connection to the compositor: its events read and dispatched with a time limit, and the
// end of the program, with one line saying why, when the compositor has gone or ended it.
#pragma once

#include <wayland-client.h>

#include <chrono>

namespace media::wayland {

using Clock = std::chrono::steady_clock;

// Before connecting: libwayland's own messages are kept for the line that ends the program.
void KeepLibraryMessages();

// Dispatches the events that come until `until`, or at once those already here when `until` has
// passed; returns as soon as any were dispatched.
void Dispatch(wl_display* display, Clock::time_point until);

// Dispatches events until `done()` holds or `until` has passed.
template <class Done>
void DispatchUntil(wl_display* display, Clock::time_point until, Done done)
{
  while (!done() && Clock::now() < until)
    Dispatch(display, until);
}

// The program ends with status 1: the compositor has gone, or ended the connection for an error
// of ours, which the line names.
[[noreturn]] void ConnectionLost(wl_display* display);

}  // namespace media::wayland
