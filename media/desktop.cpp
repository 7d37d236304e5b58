// The Linux desktop's platform, chosen once for the session.
#include "platform.h"

namespace media {

const Platform& ActivePlatform()
{
  return kSdlPlatform;
}

}  // namespace media
