// Blended layers: a layer names an image made with the texture flag and draws that image
// through the renderer with the pass's blend factors, so nothing is copied per frame. The
// renderer's blending stands in for a 3D device and is always there: factors set outside a pass
// count for nothing, since every pass starts from its own pair.
#include <algorithm>
#include <iterator>
#include <map>

#include "internal.h"
#include "media.h"
#include "renderer.h"

namespace {

struct Layer {
  int image;
  int width;  // the image's size when the layer was made
  int height;
};

struct Layers {
  bool ready = false;  // LayerInit ran, and LayerShutdown has not
  std::map<int, Layer> by_number;
  bool pass_open = false;
  media::Blend blend{media::Factor::one, media::Factor::zero};  // kept by a number outside the table
};

Layers layers;

using media::Factor;

struct FactorNumber {
  Factor factor;
  bool both = false;  // a source factor that sets the destination factor to `inverse` as well
  Factor inverse = Factor::zero;
};

// Factors by Direct3D 7 blend factor number, 1 to 13. Every image is opaque (As = 1) and so is
// the back buffer (Ad = 1), so the alpha factors resolve here: SRCALPHA and DESTALPHA are one,
// INVSRCALPHA and INVDESTALPHA zero, and SRCALPHASAT's min(As, 1 - Ad) zero for colour. This
// also spares the GL renderer a drawable with alpha bits.
constexpr FactorNumber kFactors[] = {
    {Factor::zero},                      // 1 ZERO
    {Factor::one},                       // 2 ONE
    {Factor::src_colour},                // 3 SRCCOLOR
    {Factor::inv_src_colour},            // 4 INVSRCCOLOR
    {Factor::one},                       // 5 SRCALPHA
    {Factor::zero},                      // 6 INVSRCALPHA
    {Factor::one},                       // 7 DESTALPHA
    {Factor::zero},                      // 8 INVDESTALPHA
    {Factor::dst_colour},                // 9 DESTCOLOR
    {Factor::inv_dst_colour},            // 10 INVDESTCOLOR
    {Factor::zero},                      // 11 SRCALPHASAT
    {Factor::one, true, Factor::zero},   // 12 BOTHSRCALPHA
    {Factor::zero, true, Factor::one},   // 13 BOTHINVSRCALPHA
};

constexpr int kPassSource = 5;  // every blend pass starts as a plain copy at full opacity
constexpr int kPassDestination = 6;

const FactorNumber* FactorOf(int number)
{
  return number >= 1 && number <= std::ssize(kFactors) ? &kFactors[number - 1] : nullptr;
}

// A number outside the table leaves its factor as it is. The "both" modes are source factors
// only, as in Direct3D, and override whatever destination comes with them.
void SetFactors(int source, int destination)
{
  const FactorNumber* from = FactorOf(source);
  const FactorNumber* to = FactorOf(destination);
  if (from)
    layers.blend.source = from->factor;
  if (from && from->both)
    layers.blend.destination = from->inverse;
  else if (to && !to->both)
    layers.blend.destination = to->factor;
}

}  // namespace

namespace media {

void LayersRelease()
{
  layers.pass_open = false;
}

}  // namespace media

int LayerInit()
{
  layers.by_number.clear();
  layers.ready = true;
  layers.pass_open = false;
  return media::DisplayReady() ? 1 : 0;
}

int LayerCreate(int layer, int image)
{
  if (!layers.ready)
    return 0;
  layers.by_number.erase(layer);
  int flags = 0;
  const media::ImageData* found = media::FindImage(image, &flags);
  if (layer < 0 || !found || (flags & kImageTexture) == 0)
    return 0;
  layers.by_number.emplace(layer, Layer{image, found->width, found->height});
  return 1;
}

int BlendPassBegin()
{
  if (!layers.ready)
    return 0;
  // In the background there is no back buffer to draw on: no pass opens.
  layers.pass_open = media::DisplayActive();
  if (!layers.pass_open)
    return 0;
  SetFactors(kPassSource, kPassDestination);
  return 1;
}

void BlendFactorsSet(int source, int destination)
{
  SetFactors(source, destination);
}

void LayerDraw(int layer, int x, int y)
{
  const auto found = layers.by_number.find(layer);
  int flags = 0;
  const media::ImageData* image =
      layers.pass_open && found != layers.by_number.end() ? media::FindImage(found->second.image, &flags) : nullptr;
  if (!image)
    return;
  // The image may have been made anew since: never reach past its pixels.
  media::ActiveRenderer().blend_draw(*image, std::min(found->second.width, image->width),
                                     std::min(found->second.height, image->height), x, y, layers.blend);
}

void BlendPassEnd()
{
  layers.pass_open = false;
}

void LayerShutdown()
{
  layers.by_number.clear();
  layers.ready = false;
}
