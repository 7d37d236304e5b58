#include "peer.h"

#include <pixman.h>

#include <array>
#include <cstdio>

#include "tooling.h"

namespace {

// Which pixman operation gives the demo's draws, and what the peer's images hold for it.
enum class Way {
  // A colour-keyed copy: OVER of the image with alpha 255 on its colours and 0 on black, which
  // leaves the picture's pixel as it is.
  keyed_over,
  // Factors inverse destination colour and destination alpha: S x (1 - D) + D, which is S
  // where D is 0. Over black, with no channel lit by two draws of a frame, that is ADD.
  add,
  // Factors inverse source colour and destination alpha: D + S x (1 - S), clamped. S x (1 - S)
  // is fixed per image pixel, so it is ADD of an image that holds it, ADD's saturation the
  // clamp.
  add_of_product,
};

struct Peer {
  Way way = Way::keyed_over;
  std::array<pixman_image_t*, 3> images{};  // by image number
  pixman_image_t* picture = nullptr;
};

Peer peer;

constexpr std::uint32_t kColourBits = 0xFFFFFFu;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// round(n / 255), as an 8-bit framebuffer stores a product of two 8-bit levels.
constexpr std::uint32_t Div255(std::uint32_t n)
{
  const std::uint32_t t = n + 128u;
  return (t + (t >> 8)) >> 8;
}

// Each channel of a colour value to round(c x (255 - c) / 255).
std::uint32_t Product(std::uint32_t colour)
{
  std::uint32_t product = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t c = colour >> shift & 255u;
    product |= Div255(c * (255u - c)) << shift;
  }
  return product;
}

bool WayOf(const tools::Program& program, Way& way)
{
  if (!program.factors) {
    way = Way::keyed_over;
    return true;
  }
  const BlendFactors factors = *program.factors;
  if (factors.destination == kDestinationAlpha && factors.source == kInverseDestinationColour) {
    way = Way::add;
    return true;
  }
  if (factors.destination == kDestinationAlpha && factors.source == kInverseSourceColour) {
    way = Way::add_of_product;
    return true;
  }
  std::fprintf(stderr, "pixman peer: no pixman operation for blend factors %d and %d\n", factors.source,
               factors.destination);
  return false;
}

// The channels that a painted image lights somewhere.
std::uint32_t ChannelsOf(const std::uint32_t* pixels, int count)
{
  std::uint32_t used = 0;
  for (int i = 0; i < count; ++i)
    used |= pixels[i];
  std::uint32_t channels = 0;
  for (int shift = 0; shift < 24; shift += 8)
    channels |= (used >> shift & 255u) != 0 ? 255u << shift : 0u;
  return channels;
}

bool MakeImage(int number, Way way, std::uint32_t& channels)
{
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = ImagePixels(number, &width, &height);
  if (!pixels) {
    std::fprintf(stderr, "pixman peer: the demo has no image %d\n", number);
    return false;
  }
  pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height, nullptr, width * 4);
  if (!image) {
    std::fprintf(stderr, "pixman peer: no memory for a %d x %d image\n", width, height);
    return false;
  }
  peer.images[static_cast<std::size_t>(number)] = image;
  auto* bits = reinterpret_cast<std::uint32_t*>(pixman_image_get_data(image));
  const int count = width * height;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t colour = pixels[i] & kColourBits;
    const std::uint32_t stored = way == Way::add_of_product ? Product(colour) : colour;
    // Premultiplied as pixman takes its pixels: opaque where there is colour.
    bits[i] = stored | (colour != 0 ? kOpaque : 0u);
  }
  channels = ChannelsOf(pixels, count);
  return true;
}

}  // namespace

namespace pixman_peer {

bool PeerBegin(const tools::Program& program)
{
  if (!WayOf(program, peer.way))
    return false;
  if (static_cast<std::size_t>(program.rings.count) > peer.images.size()) {
    std::fprintf(stderr, "pixman peer: room for %zu images, the demo has %d\n", peer.images.size(),
                 program.rings.count);
    return false;
  }
  std::array<std::uint32_t, 3> channels{};
  for (int number = 0; number < program.rings.count; ++number)
    if (!MakeImage(number, peer.way, channels[static_cast<std::size_t>(number)])) {
      PeerEnd();
      return false;
    }
  if (peer.way == Way::add) {
    std::uint32_t lit = 0;
    const tools::Draws draws = program.placements(Phases{});
    for (const Placement& draw : draws.List()) {
      const std::uint32_t mine = channels[static_cast<std::size_t>(draw.number)];
      if ((lit & mine) != 0) {
        std::fprintf(stderr, "pixman peer: two draws of a frame light one channel, which ADD does not blend\n");
        PeerEnd();
        return false;
      }
      lit |= mine;
    }
  }
  peer.picture = pixman_image_create_bits(PIXMAN_a8b8g8r8, kScreenWidth, kScreenHeight, nullptr, kScreenWidth * 4);
  if (!peer.picture) {
    std::fprintf(stderr, "pixman peer: no memory for the picture\n");
    PeerEnd();
    return false;
  }
  return true;
}

void PeerFrame(const tools::Program& program, const Phases& phases)
{
  pixman_fill(pixman_image_get_data(peer.picture), pixman_image_get_stride(peer.picture) / 4, 32, 0, 0,
              kScreenWidth, kScreenHeight, 0);
  const pixman_op_t op = peer.way == Way::keyed_over ? PIXMAN_OP_OVER : PIXMAN_OP_ADD;
  const tools::Draws draws = program.placements(phases);
  for (const Placement& draw : draws.List()) {
    pixman_image_t* image = peer.images[static_cast<std::size_t>(draw.number)];
    pixman_image_composite32(op, image, nullptr, peer.picture, 0, 0, 0, 0, draw.x, draw.y,
                             pixman_image_get_width(image), pixman_image_get_height(image));
  }
}

const std::uint32_t* PeerPicture()
{
  return reinterpret_cast<const std::uint32_t*>(pixman_image_get_data(peer.picture));
}

void PeerEnd()
{
  for (pixman_image_t*& image : peer.images)
    if (image) {
      pixman_image_unref(image);
      image = nullptr;
    }
  if (peer.picture)
    pixman_image_unref(peer.picture);
  peer = Peer{};
}

}  // namespace pixman_peer
