#include "guard_rule.h"

namespace media {

bool ShouldRestore(const ScreenLayout& saved, const std::optional<ScreenLayout>& demo, const ScreenLayout& now)
{
  return demo && *demo != saved && now == *demo;
}

}  // namespace media
