// The frame loop allocates nothing: 1,000 frames of each demo after its first, with global
// operator new replaced by one that counts; and 100 as a screensaver's preview shows it, in a
// window smaller than the picture, which shows it scaled down. The project's own code allocates
// only through operator new (its containers); the other forms of new and delete in libstdc++ go
// through the ones replaced here. What the GL driver and SDL take with malloc is theirs, not counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include "programs.h"
#include "support.h"
#include "tooling.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Windows' C runtime has no aligned_alloc: its aligned blocks come and go in pairs of their own.
#ifdef _WIN32
void* AlignedAlloc(std::size_t alignment, std::size_t size)
{
  return _aligned_malloc(size, alignment);
}

void Release(void* memory)
{
  _aligned_free(memory);
}
#else
void* AlignedAlloc(std::size_t alignment, std::size_t size)
{
  return std::aligned_alloc(alignment, size);
}

void Release(void* memory)
{
  std::free(memory);
}
#endif

void* Allocate(std::size_t size, std::size_t alignment)
{
  if (counting.load(std::memory_order_relaxed))
    allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (void* memory = AlignedAlloc(alignment, rounded ? rounded : alignment))
    return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
  return Allocate(size, alignof(std::max_align_t));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
  return Allocate(size, static_cast<std::size_t>(alignment));
}

// AddressSanitizer brings every form of new and delete that is not replaced here, and its
// nothrow new (which the GL driver's LLVM uses) would otherwise be freed by the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  try {
    return Allocate(size, static_cast<std::size_t>(alignment));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* memory) noexcept
{
  Release(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
  Release(memory);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
  Release(memory);
}

namespace {

constexpr int kFramesCounted = 1000;
// Shown smaller, each frame adds the scaled picture to the same loop, whose rarer allocations the
// 1,000 frames above would have found: a tenth of them counts what the scaling adds a frame.
constexpr int kFramesCountedShownSmaller = 100;

class Allocations : public test::Render, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(Allocations, NoneInTheFrameLoopAfterTheFirstFrame)
{
  const tools::Program& program = *tools::FindProgram(GetParam());
  ASSERT_TRUE(KeyboardInit());
  if (program.factors) {
    ASSERT_TRUE(LayerInit());
  }
  program.paint();
  Phases phases;
  const auto frame = [&] {
    FrameBegin();
    program.draw(phases);
    AdvanceAndPresent(phases);
    return !EndRequested();
  };
  ASSERT_TRUE(frame());

  allocations = 0;
  counting = true;
  for (int n = 0; n < kFramesCounted; ++n)
    frame();
  counting = false;
  EXPECT_EQ(allocations, 0) << "allocations in " << kFramesCounted << " frames";
  LayerShutdown();
  KeyboardShutdown();
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// As a saver, whose window shows the whole picture however small: the preview's size, placed
// in the first frame after the resize.
class ShrunkAllocations : public Allocations {
 protected:
  static void SetUpTestSuite()
  {
    DisplayAsSaver();
    Render::SetUpTestSuite();
  }
};

TEST_P(ShrunkAllocations, NoneInTheFrameLoopAfterTheFirstFrameShownSmaller)
{
  const tools::Program& program = *tools::FindProgram(GetParam());
  if (program.factors) {
    ASSERT_TRUE(LayerInit());
  }
  program.paint();
  Phases phases;
  const auto frame = [&] {
    FrameBegin();
    program.draw(phases);
    AdvanceAndPresent(phases);
  };
  WindowResize(714, 401);
  frame();
  frame();

  allocations = 0;
  counting = true;
  for (int n = 0; n < kFramesCountedShownSmaller; ++n)
    frame();
  counting = false;
  EXPECT_EQ(allocations, 0) << "allocations in " << kFramesCountedShownSmaller << " frames";
  WindowResize(640, 480);
  LayerShutdown();
}
#endif

std::string TestName(const ::testing::TestParamInfo<std::string_view>& tested)
{
  return std::string(tested.param);
}

INSTANTIATE_TEST_SUITE_P(Demos, Allocations, ::testing::ValuesIn(tools::kDemoNames), TestName);
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
INSTANTIATE_TEST_SUITE_P(Demos, ShrunkAllocations, ::testing::ValuesIn(tools::kDemoNames), TestName);
#endif

}  // namespace
