// What the desktop's mode guard does for a demo. An X server keeps whatever mode its clients set,
// however they end, and SDL gives back on leaving its mode the desktop's mode as SDL saw it at
// start. The guard, a process of its own, keeps the layout that the desktop had just before the
// demo's latest switch, and puts it back when the demo has gone without doing so, or has left its
// mode and SDL put back an older one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace media {

// The words between a demo and its guard over their socket pair, one byte each (kGuardSwitching
// with its SwitchTarget after it).
inline constexpr char kGuardReady = 'r';      // guard: the desktop's layout is saved; switch now
inline constexpr char kGuardSwitching = 't';  // demo: a switch to this mode follows (SwitchTarget)
inline constexpr char kGuardLeft = 'a';       // demo: it has left its mode, which SDL gave back
inline constexpr char kGuardRelease = 'q';    // demo: a normal end, with nothing left to give back

// After kGuardSwitching: where the demo's display lies on the screen, and the size of the mode
// that it switches to, as SDL has them.
struct SwitchTarget {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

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

// The demo's mode: the size that it gives one CRTC, and the screen.
struct DemoMode {
  unsigned long crtc = 0;
  unsigned width = 0;
  unsigned height = 0;
};

// The CRTC that shows the display at (x, y), as the desktop has it now, with the demo's mode.
std::optional<DemoMode> FindDemoMode(const ScreenLayout& desktop, const SwitchTarget& target);

// Whether to put `saved` back once the demo has gone: only where the screen shows what the
// demo's switches made of it, whole or part way (SDL turns the CRTC off, sizes the screen, then
// gives the CRTC its mode, in place), and nothing else differs. The desktop's own layout needs
// nothing, and any other is someone else's doing (a change while the demo was away), left alone.
bool ShouldRestore(const ScreenLayout& saved, const std::optional<DemoMode>& demo, const ScreenLayout& now);

// Whether a change of the screen shows the demo leaving its mode: SDL has given the demo's CRTC
// and the screen what they showed when SDL started (`first`). Where that was the demo's mode
// already (another demo's), the change cannot be told from the demo taking it: only the demo's
// word tells.
bool LeftTheMode(const ScreenLayout& first, const std::optional<DemoMode>& demo, const ScreenLayout& now);

// Whether to put `saved` back once the demo has left its mode, SDL having given back what it saw
// at start, where the desktop had another mode by the demo's latest switch.
bool ShouldGiveBack(const ScreenLayout& saved, const ScreenLayout& first, const std::optional<DemoMode>& demo,
                    const ScreenLayout& now);

}  // namespace media
