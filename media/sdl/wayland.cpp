// Shared-memory buffers on SDL's Wayland surface. Their events come on a queue of their own, read
// here while SDL's own events wait on its queue for its next event pump.
#include "wayland.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "clip.h"

namespace {

using Clock = std::chrono::steady_clock;

// Three buffers: one shown, one the compositor may still be reading, one to draw.
constexpr std::size_t kBuffers = 3;
// How long a present waits for the compositor to ask for a frame or let go of a buffer; one
// that shows the window nowhere (another workspace, say) asks for none.
constexpr auto kWaitLimit = std::chrono::milliseconds(100);

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;  // attached, not yet released by the compositor
  bool bordered = false;  // its border is black for `bordered_for`
  media::Viewport bordered_for{};
};

struct Shm {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_surface* surface = nullptr;  // SDL's surface, wrapped to send its events to `queue`
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  wl_callback* frame = nullptr;  // the compositor's go-ahead asked for and not yet given
  std::array<Buffer, kBuffers> buffers{};
  void* memory = MAP_FAILED;
  std::size_t memory_size = 0;
  int width = 0;
  int height = 0;
  Buffer* drawn = nullptr;  // the buffer that WaylandLend gave out last
  bool said_why = false;    // a failure to make buffers, tried again every frame, is told once
};

Shm shm;

void Global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
  if (std::strcmp(interface, wl_shm_interface.name) == 0)
    shm.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener{Global, GlobalRemoved};

void Released(void* data, wl_buffer*)
{
  static_cast<Buffer*>(data)->busy = false;
}

constexpr wl_buffer_listener kBufferListener{Released};

void FrameDone(void*, wl_callback* callback, std::uint32_t)
{
  wl_callback_destroy(callback);
  shm.frame = nullptr;
}

constexpr wl_callback_listener kFrameListener{FrameDone};

// Handles this queue's events until `done()` holds or the wait limit has passed.
template <class Done>
void WaitFor(Done done)
{
  const Clock::time_point until = Clock::now() + kWaitLimit;
  while (!done()) {
    if (wl_display_prepare_read_queue(shm.display, shm.queue) != 0) {
      wl_display_dispatch_queue_pending(shm.display, shm.queue);
      continue;
    }
    wl_display_flush(shm.display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd readable{wl_display_get_fd(shm.display), POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) {
      wl_display_cancel_read(shm.display);
      return;
    }
    wl_display_read_events(shm.display);
    wl_display_dispatch_queue_pending(shm.display, shm.queue);
  }
}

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
    buffer.pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(shm.memory) + size * i);
    wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
  }
  wl_shm_pool_destroy(pool);
  close(fd);
  shm.width = width;
  shm.height = height;
  return true;
}

Buffer* FreeBuffer()
{
  for (Buffer& buffer : shm.buffers)
    if (!buffer.busy && &buffer != shm.drawn)
      return &buffer;
  for (Buffer& buffer : shm.buffers)
    if (!buffer.busy)
      return &buffer;
  return nullptr;
}

}  // namespace

namespace media {

bool WaylandStart(SDL_Window* window, const char*& why)
{
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
    why = "no Wayland surface to show the picture on";
    return false;
  }
  shm.display = info.info.wl.display;
  shm.queue = wl_display_create_queue(shm.display);
  auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(shm.display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), shm.queue);
  shm.registry = wl_display_get_registry(display);
  wl_proxy_wrapper_destroy(display);
  wl_registry_add_listener(shm.registry, &kRegistryListener, nullptr);
  shm.surface = static_cast<wl_surface*>(wl_proxy_create_wrapper(info.info.wl.surface));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm.surface), shm.queue);
  if (wl_display_roundtrip_queue(shm.display, shm.queue) < 0 || !shm.shm) {
    WaylandStop();
    why = "the Wayland display offers no shared memory (wl_shm)";
    return false;
  }
  return true;
}

void WaylandStop()
{
  if (!shm.queue)
    return;
  DropBuffers();
  if (shm.frame)
    wl_callback_destroy(shm.frame);
  if (shm.shm)
    wl_shm_destroy(shm.shm);
  if (shm.registry)
    wl_registry_destroy(shm.registry);
  if (shm.surface)
    wl_proxy_wrapper_destroy(shm.surface);
  wl_event_queue_destroy(shm.queue);
  shm = Shm{};
}

bool WaylandLend(const Viewport& at, bool unpaced, PixelTarget& target)
{
  wl_display_dispatch_queue_pending(shm.display, shm.queue);
  if (!unpaced) {
    WaitFor([] { return shm.frame == nullptr; });
    // A compositor that asks for no frame now may do so later: that answer is not waited for.
    if (shm.frame) {
      wl_callback_destroy(shm.frame);
      shm.frame = nullptr;
    }
  }
  if ((at.drawable_width != shm.width || at.drawable_height != shm.height) &&
      !MakeBuffers(at.drawable_width, at.drawable_height))
    return false;
  WaitFor([] { return FreeBuffer() != nullptr; });
  shm.drawn = FreeBuffer();
  if (!shm.drawn)
    return false;
  const bool bordered = shm.drawn->bordered && SamePlacement(shm.drawn->bordered_for, at);
  target = {reinterpret_cast<std::uint8_t*>(shm.drawn->pixels), shm.width * 4, shm.width, shm.height, true, !bordered};
  return true;
}

void WaylandCommit(const Viewport& at, bool whole)
{
  ScreenCopy damage{0, 0, 0, 0, at.drawable_width, at.drawable_height};
  if (whole) {
    shm.drawn->bordered = true;
    shm.drawn->bordered_for = at;
  } else {
    ClipToScreen(at.left, at.top, at.width * at.scale, at.height * at.scale, at.drawable_width, at.drawable_height,
                 damage);
  }
  wl_surface_attach(shm.surface, shm.drawn->buffer, 0, 0);
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(shm.surface)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(shm.surface, damage.dst_x, damage.dst_y, damage.width, damage.height);
  else
    wl_surface_damage(shm.surface, damage.dst_x, damage.dst_y, damage.width, damage.height);
  // Unpaced, the go-ahead asked for with an earlier frame may still be to come.
  if (!shm.frame) {
    shm.frame = wl_surface_frame(shm.surface);
    wl_callback_add_listener(shm.frame, &kFrameListener, nullptr);
  }
  wl_surface_commit(shm.surface);
  shm.drawn->busy = true;
  wl_display_flush(shm.display);
}

}  // namespace media
