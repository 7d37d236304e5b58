/*
 * Decides from snapshots of the screen alone, with no X calls and no state kept between calls.
 * FindDemoMode ties a switch to one CRTC, and its result goes into the other three functions,
 * which answer false while it is empty. They compare the present layout with two references: the
 * desktop before the latest switch, and what SDL saw at its start. CRTCs are matched by id, so
 * their order in a list matters only to the comparisons of whole layouts.
 */
#include "guard_rule.h"

namespace media {

namespace {

const CrtcSetting* Find(const ScreenLayout& layout, unsigned long crtc)
{
  for (const CrtcSetting& setting : layout.crtcs)
    if (setting.crtc == crtc)
      return &setting;
  return nullptr;
}

// Whether `now` and `desktop` differ in nothing but the screen's size and what the demo's CRTC
// shows, which stays in the desktop's place, turned the desktop's way, on its outputs.
bool OnlyTheDemosCrtcDiffers(const ScreenLayout& desktop, const DemoMode& demo, const ScreenLayout& now)
{
  if (now.crtcs.size() != desktop.crtcs.size())
    return false;
  for (const CrtcSetting& setting : now.crtcs) {
    const CrtcSetting* before = Find(desktop, setting.crtc);
    if (!before)
      return false;
    // The demo's CRTC may have any mode and size here, and once it is off its place, rotation and
    // outputs are not compared either, so a switch caught half way still passes.
    if (setting.crtc != demo.crtc) {
      if (setting != *before)
        return false;
    } else if (setting.mode != 0 && (setting.x != before->x || setting.y != before->y ||
                                     setting.rotation != before->rotation || setting.outputs != before->outputs)) {
      return false;
    }
  }
  return true;
}

// Whether SDL has given the demo's CRTC and the screen what they showed when SDL started.
bool ShowsSdlsStart(const ScreenLayout& first, const std::optional<DemoMode>& demo, const ScreenLayout& now)
{
  if (!demo || now.width != first.width || now.height != first.height)
    return false;
  const CrtcSetting* crtc = Find(now, demo->crtc);
  const CrtcSetting* sdl = Find(first, demo->crtc);
  return crtc && sdl && crtc->mode == sdl->mode && crtc->width == sdl->width && crtc->height == sdl->height;
}

}  // namespace

std::optional<DemoMode> FindDemoMode(const ScreenLayout& desktop, const SwitchTarget& target)
{
  if (target.width <= 0 || target.height <= 0)
    return std::nullopt;
  // The match is on the exact top left corner; where two lit CRTCs share it, the first listed is
  // taken.
  for (const CrtcSetting& setting : desktop.crtcs)
    if (setting.mode != 0 && setting.x == target.x && setting.y == target.y)
      return DemoMode{setting.crtc, static_cast<unsigned>(target.width), static_cast<unsigned>(target.height)};
  return std::nullopt;
}

bool ShouldRestore(const ScreenLayout& saved, const std::optional<DemoMode>& demo, const ScreenLayout& now)
{
  if (!demo || now == saved || !OnlyTheDemosCrtcDiffers(saved, *demo, now))
    return false;
  const bool desktop_size = now.width == saved.width && now.height == saved.height;
  const bool demo_size = now.width == static_cast<int>(demo->width) && now.height == static_cast<int>(demo->height);
  const CrtcSetting* crtc = Find(now, demo->crtc);
  if (!crtc)
    return false;
  const bool off = crtc->mode == 0 && crtc->outputs.empty();
  const bool in_mode = crtc->mode != 0 && crtc->width == demo->width && crtc->height == demo->height;
  // With a 1920x1080 desktop and a 640x480 demo, either screen size passes with the CRTC off or at
  // 640x480; an 800x600 screen does not.
  return (desktop_size || demo_size) && (off || in_mode);
}

bool LeftTheMode(const ScreenLayout& first, const std::optional<DemoMode>& demo, const ScreenLayout& now)
{
  const CrtcSetting* sdl = demo ? Find(first, demo->crtc) : nullptr;
  const bool in_mode_at_start = sdl && sdl->width == demo->width && sdl->height == demo->height;
  return ShowsSdlsStart(first, demo, now) && !in_mode_at_start;
}

bool ShouldGiveBack(const ScreenLayout& saved, const ScreenLayout& first, const std::optional<DemoMode>& demo,
                    const ScreenLayout& now)
{
  // ShowsSdlsStart comes first because it is false for an empty demo, which the last test
  // dereferences. If SDL started at 1920x1080 and the desktop was at 1280x720 before the switch, a
  // return to 1920x1080 differs from saved and gives true.
  return ShowsSdlsStart(first, demo, now) && now != saved && OnlyTheDemosCrtcDiffers(saved, *demo, now);
}

}  // namespace media
