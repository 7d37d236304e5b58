// What the desktop's mode guard does when a demo has gone without ending normally. An X server
// keeps whatever mode its clients set, however they end; the guard, a process of its own, saw
// the desktop's configuration before the demo's first mode switch and the one that switch made.
#pragma once

#include <optional>
#include <vector>

namespace media {

// The words between a demo and its guard, one byte each over their socket pair.
inline constexpr char kGuardReady = 'r';     // guard: the desktop's layout is saved; switch now
inline constexpr char kGuardSwitched = 's';  // demo: the screen shows the demo's mode now
inline constexpr char kGuardRelease = 'q';   // demo: a normal end, which gives the mode back itself

// One CRTC of an X screen as XRandR reports it; ids are XIDs, as X11 gives them.
struct CrtcSetting {
  unsigned long crtc = 0;
  unsigned long mode = 0;  // 0: the CRTC is off
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned short rotation = 0;
  std::vector<unsigned long> outputs;

  bool operator==(const CrtcSetting&) const = default;
};

// What the screen shows: its size in pixels and what every CRTC shows.
struct ScreenLayout {
  int width = 0;
  int height = 0;
  std::vector<CrtcSetting> crtcs;

  bool operator==(const ScreenLayout&) const = default;
};

// Whether to put `saved` back: only while the screen still shows exactly what the demo's switch
// made (`demo`, none if it never switched). The desktop's own layout needs nothing, and any
// other is someone else's doing (a change while the demo was switched away), left alone.
bool ShouldRestore(const ScreenLayout& saved, const std::optional<ScreenLayout>& demo, const ScreenLayout& now);

}  // namespace media
