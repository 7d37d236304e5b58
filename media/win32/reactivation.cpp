#include "reactivation.h"

namespace media {

void Departed(Departure& departure, std::uint32_t at, ScreenSpot pointer)
{
  departure = {true, at, pointer};
}

bool ActivationIsReturn(Departure& departure, const Activation& activation)
{
  // Unsigned arithmetic keeps the differences right across the tick count's wrap.
  const std::uint32_t since = activation.at - departure.at;
  const bool input_since = activation.at - activation.last_input_at < since;
  const bool bounce = departure.away && since < kReactivationBounceMilliseconds && !input_since &&
                      activation.pointer == departure.pointer && !activation.modifier_held;
  departure.away = false;
  return !bounce;
}

}  // namespace media
