// Blended layers: a layer names an image made with the texture flag and draws that image's own
// texture through the image quad with GL blending on, so nothing is copied per frame. The 3D
// device is the image quad's GL pipeline, taken into use by the first blend pass that finds the
// display open.
#include <epoxy/gl.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "internal.h"
#include "media.h"

namespace {

struct Layer {
  int image;
  int width;  // the image's size when the layer was made
  int height;
};

struct Layers {
  bool ready = false;  // LayerInit ran, and LayerShutdown has not
  std::map<int, Layer> by_number;
  bool device = false;  // a blend pass found the display open, so there is GL to talk to
  bool pass_open = false;
  GLenum source = GL_SRC_ALPHA;  // the device's factors, kept by a number outside the table
  GLenum destination = GL_ONE_MINUS_SRC_ALPHA;
};

Layers layers;

struct Factor {
  GLenum gl;
  bool both = false;  // a source factor that sets the destination factor to `inverse` as well
  GLenum inverse = GL_ZERO;
};

// GL factors by Direct3D 7 blend factor number, 1 to 13. The back buffer is opaque, so the
// factors that read destination alpha are resolved here with Ad = 1 rather than left to a
// drawable that may have no alpha bits: DESTALPHA is one, INVDESTALPHA zero, and SRCALPHASAT's
// min(As, 1 - Ad) zero for colour.
constexpr Factor kFactors[] = {
    {GL_ZERO},                                     // 1 ZERO
    {GL_ONE},                                      // 2 ONE
    {GL_SRC_COLOR},                                // 3 SRCCOLOR
    {GL_ONE_MINUS_SRC_COLOR},                      // 4 INVSRCCOLOR
    {GL_SRC_ALPHA},                                // 5 SRCALPHA
    {GL_ONE_MINUS_SRC_ALPHA},                      // 6 INVSRCALPHA
    {GL_ONE},                                      // 7 DESTALPHA
    {GL_ZERO},                                     // 8 INVDESTALPHA
    {GL_DST_COLOR},                                // 9 DESTCOLOR
    {GL_ONE_MINUS_DST_COLOR},                      // 10 INVDESTCOLOR
    {GL_ZERO},                                     // 11 SRCALPHASAT
    {GL_SRC_ALPHA, true, GL_ONE_MINUS_SRC_ALPHA},  // 12 BOTHSRCALPHA
    {GL_ONE_MINUS_SRC_ALPHA, true, GL_SRC_ALPHA},  // 13 BOTHINVSRCALPHA
};

constexpr int kPassSource = 5;  // every blend pass starts as a plain copy at full opacity
constexpr int kPassDestination = 6;

const Factor* FactorOf(int number)
{
  return number >= 1 && number <= std::ssize(kFactors) ? &kFactors[number - 1] : nullptr;
}

// A number outside the table leaves its factor as it is. The "both" modes are source factors
// only, as in Direct3D, and override whatever destination comes with them.
void SetFactors(int source, int destination)
{
  const Factor* from = FactorOf(source);
  const Factor* to = FactorOf(destination);
  if (from)
    layers.source = from->gl;
  if (from && from->both)
    layers.destination = from->inverse;
  else if (to && !to->both)
    layers.destination = to->gl;
  glBlendFunc(layers.source, layers.destination);
}

}  // namespace

namespace media {

void LayersRelease()
{
  layers.device = false;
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
  media::ImageTexture found;
  if (layer < 0 || !media::FindImageTexture(image, found) || (found.flags & kImageTexture) == 0)
    return 0;
  layers.by_number.emplace(layer, Layer{image, found.width, found.height});
  return 1;
}

int BlendPassBegin()
{
  if (!layers.ready)
    return 0;
  layers.device = layers.device || media::DisplayActive();
  // In the background there is no back buffer to draw on: the device refuses the scene.
  layers.pass_open = layers.device && media::DisplayActive();
  if (!layers.pass_open)
    return 0;
  SetFactors(kPassSource, kPassDestination);
  return 1;
}

void BlendFactorsSet(int source, int destination)
{
  if (layers.device)
    SetFactors(source, destination);
}

void LayerDraw(int layer, int x, int y)
{
  const auto found = layers.by_number.find(layer);
  media::ImageTexture image;
  if (!layers.pass_open || found == layers.by_number.end() ||
      !media::FindImageTexture(found->second.image, image))
    return;
  glEnable(GL_BLEND);
  // The image may have been made anew since: never reach past its texture.
  media::QuadDraw(image.texture, std::min(found->second.width, image.width),
                  std::min(found->second.height, image.height), x, y);
}

void BlendPassEnd()
{
  if (!layers.pass_open)
    return;
  glDisable(GL_BLEND);
  layers.pass_open = false;
}

void LayerShutdown()
{
  layers.by_number.clear();
  layers.ready = false;
}
