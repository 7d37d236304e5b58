/*
 * Keeps three equal pixel buffers in one shared mapping and hands them out in turn for the CPU to
 * draw into. A take or lend remakes them when the drawable's size changes, dispatches events until
 * the compositor has released one, and remembers it as drawn; the attach then gives it to the
 * surface and marks it busy, until the release listener clears that mark. All functions work on
 * one static state, so BuffersStart comes first, and an attach may follow only a take or lend that
 * returned true.
 */
#include "buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Three buffers: one shown, one the compositor may still be reading, one to draw.
constexpr std::size_t kBuffers = 3;

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* pixels = nullptr;
  bool busy = false;  // attached, not yet released by the compositor
  // Where the picture stood when this buffer was last drawn: another placing leaves old picture
  // in what is now border.
  media::Viewport placed{};
};

struct Shm {
  wl_display* display = nullptr;
  wl_shm* shm = nullptr;
  std::array<Buffer, kBuffers> buffers{};
  void* memory = MAP_FAILED;
  std::size_t memory_size = 0;
  // Zero while no buffers exist, so the next drawable size differs and makes them.
  int width = 0;
  int height = 0;
  Buffer* drawn = nullptr;  // the buffer that BufferTake gave out last
  bool said_why = false;    // a failure to make buffers, tried again every frame, is told once
};

Shm shm;

void Released(void* data, wl_buffer*)
{
  static_cast<Buffer*>(data)->busy = false;
}

constexpr wl_buffer_listener kBufferListener{Released};

void DropBuffers()
{
  for (Buffer& buffer : shm.buffers) {
    if (buffer.buffer)
      wl_buffer_destroy(buffer.buffer);
    buffer = Buffer{};
  }
  if (shm.memory != MAP_FAILED)
    munmap(shm.memory, shm.memory_size);
  shm.memory = MAP_FAILED;
  shm.width = shm.height = 0;
  shm.drawn = nullptr;
}

bool CannotMakeBuffers(int fd)
{
  if (!shm.said_why)
    std::fprintf(stderr, "cannot make the picture's shared-memory buffers: %s\n", std::strerror(errno));
  shm.said_why = true;
  if (fd >= 0)
    close(fd);
  return false;
}

// Fresh memory is zero: black in this format, border and all.
bool MakeBuffers(int width, int height)
{
  DropBuffers();
  // At 1920 by 1080 one buffer is 8294400 bytes and three take 24883200; at 16384 by 16384 they
  // would need 3 GiB and are refused.
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // A pool's size is a 32-bit number in the protocol.
  if (size * kBuffers > static_cast<std::size_t>(INT32_MAX)) {
    errno = EFBIG;
    return CannotMakeBuffers(-1);
  }
  const int fd = memfd_create("moire-picture", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size * kBuffers)) != 0)
    return CannotMakeBuffers(fd);
  shm.memory = mmap(nullptr, size * kBuffers, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (shm.memory == MAP_FAILED)
    return CannotMakeBuffers(fd);
  shm.memory_size = size * kBuffers;
  wl_shm_pool* pool = wl_shm_create_pool(shm.shm, fd, static_cast<std::int32_t>(size * kBuffers));
  for (std::size_t i = 0; i < kBuffers; ++i) {
    Buffer& buffer = shm.buffers[i];
    buffer.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(size * i), width, height, width * 4,
                                              WL_SHM_FORMAT_XRGB8888);
    buffer.pixels = static_cast<std::uint8_t*>(shm.memory) + size * i;
    // The listener keeps a pointer into the static array, so the entries must stay in place while
    // their proxies live.
    wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
  }
  // The buffers keep the pool's memory alive, and the mapping outlives the descriptor, so both can
  // go here.
  wl_shm_pool_destroy(pool);
  close(fd);
  shm.width = width;
  shm.height = height;
  return true;
}

Buffer* FreeBuffer()
{
  // Passing over the buffer drawn last makes them take turns; it comes back only when no other is
  // free.
  for (Buffer& buffer : shm.buffers)
    if (!buffer.busy && &buffer != shm.drawn)
      return &buffer;
  for (Buffer& buffer : shm.buffers)
    if (!buffer.busy)
      return &buffer;
  return nullptr;
}

}  // namespace

namespace media::wayland {

void BuffersStart(wl_display* display, wl_shm* shm_global)
{
  // Forgets the old state without freeing it, so earlier buffers must have gone through
  // BuffersStop.
  shm = Shm{};
  shm.display = display;
  shm.shm = shm_global;
}

void BuffersStop()
{
  DropBuffers();
  shm = Shm{};
}

bool BufferTake(const Viewport& at, const ScreenCopy& part, Clock::time_point until, BufferTarget& target)
{
  if ((at.drawable_width != shm.width || at.drawable_height != shm.height) &&
      !MakeBuffers(at.drawable_width, at.drawable_height))
    return false;
  DispatchUntil(shm.display, until, [] { return FreeBuffer() != nullptr; });
  shm.drawn = FreeBuffer();
  if (!shm.drawn)
    return false;
  const int pitch = shm.width * 4;
  target.whole = !SamePlacement(shm.drawn->placed, at);
  // A zero width means a buffer not drawn since it was made: its memory is still black, so it
  // counts as whole but needs no clearing.
  if (target.whole && shm.drawn->placed.width != 0)
    std::memset(shm.drawn->pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(shm.height));
  shm.drawn->placed = at;
  // In a drawable 640 wide, a part at column 10, row 2 starts 2 * 2560 + 40 = 5160 bytes in.
  target.picture = shm.drawn->pixels + part.dst_y * pitch + part.dst_x * 4;
  target.pitch = pitch;
  return true;
}

bool BufferLend(const Viewport& at, Clock::time_point until, PixelTarget& target)
{
  if ((at.drawable_width != shm.width || at.drawable_height != shm.height) &&
      !MakeBuffers(at.drawable_width, at.drawable_height))
    return false;
  DispatchUntil(shm.display, until, [] { return FreeBuffer() != nullptr; });
  shm.drawn = FreeBuffer();
  if (!shm.drawn)
    return false;
  target = {shm.drawn->pixels, shm.width * 4, shm.width, shm.height, true, !SamePlacement(shm.drawn->placed, at)};
  // Recorded before the border is written: a caller told to draw it must do so, or the next lend
  // takes it for black.
  shm.drawn->placed = at;
  return true;
}

void BufferAttach(wl_surface* surface, const ScreenCopy& damage)
{
  wl_surface_attach(surface, shm.drawn->buffer, 0, 0);
  wl_surface_damage_buffer(surface, damage.dst_x, damage.dst_y, damage.width, damage.height);
  shm.drawn->busy = true;
}

}  // namespace media::wayland
