// The render callback runs on the real-time thread: it must never allocate and never lock. This
// binary replaces operator new and the pthread mutex entry points, and counts the calls made
// while a render callback runs.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/eq_settings.hpp"
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"
#include "app/PlaybackKit/output/output_engine.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace {

// These atomics are constant-initialised, so operator new and the lock wrappers can use them even
// when called before dynamic initialisation. The flag is shared by the whole process: a call from
// another thread during a callback is counted too.
std::atomic<bool> inRender{false};
std::atomic<int> allocations{0};
std::atomic<int> lockCalls{0};

void* allocate(std::size_t size) {
    if (inRender.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    // malloc(0) may return null without having failed, so at least one byte is requested and null
    // always means out of memory.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (inRender.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}

using LockFunction = int (*)(pthread_mutex_t*);

// Resolved on first use: locks are taken during start-up, before static initialisers ran.
LockFunction real(std::atomic<LockFunction>& slot, const char* name) {
    LockFunction function = slot.load(std::memory_order_acquire);
    if (function == nullptr) {
        // RTLD_NEXT looks past this binary's own definition to the next one in search order. A
        // plain lookup could return the wrapper itself, which would then call itself without end.
        function = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, name));
        // Two threads may both get here on first use; they resolve the same function, so the
        // second store changes nothing.
        slot.store(function, std::memory_order_release);
    }
    return function;
}

std::atomic<LockFunction> realLock{nullptr};
std::atomic<LockFunction> realTryLock{nullptr};

}  // namespace

// The default array and nothrow forms end up in the replaced ones, so those allocations are
// counted as well.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateAligned(size, a);
}
// Memory from malloc and from aligned_alloc is both released with free, so every form of delete
// can do the same and ignore size and alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

// C linkage gives the wrapper the library's symbol name, so calls bound to that name arrive here,
// are counted and then forwarded with the result unchanged.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (inRender.load(std::memory_order_relaxed)) lockCalls.fetch_add(1);
    return real(realLock, "pthread_mutex_lock")(mutex);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    if (inRender.load(std::memory_order_relaxed)) lockCalls.fetch_add(1);
    return real(realTryLock, "pthread_mutex_trylock")(mutex);
}

namespace quillet::playback {
namespace {

using testing::FakeAudioSystem;
using testing::FakeDevice;
using testing::ManualClock;

// Sets up an engine on a fake USB device. Members are declared in order of dependence: the system
// is built with the clock and the engine with a device of the system, so destruction runs the
// other way round.
class RenderRealtimeTest : public ::testing::Test {
  protected:
    RenderRealtimeTest() {
        FakeDevice d;
        d.uid = "dac";
        d.transportType = transport::kUSB;
        d.rates = {{44100, 384000}};
        id = system.add(d);
        engine.emplace(*AudioDevice::withUID(system, "dac"), 4.0, 192000.0);
        // Raises the flag when a render callback is entered and lowers it on leaving, so that work
        // done by the test or the fake between callbacks is not counted.
        system.onRender([](bool entering) { inRender.store(entering); });
    }

    // The count is in samples over all channels, not frames: 4096 is 2048 stereo frames. The
    // vector allocates, which is harmless because no callback is running.
    void feed(std::size_t count) {
        const std::vector<float> samples(count, 0.25f);
        engine->write(run, samples.data(), samples.size());
    }

    ManualClock clock;
    FakeAudioSystem system{clock, 1024};
    DeviceId id = 0;
    std::optional<OutputEngine> engine;
    OutputRun run = 1;
};

TEST_F(RenderRealtimeTest, TheCountersSeeWhatTheyCount) {
    // Raised by hand, so this test needs no rendering. It guards the next test, whose zero counts
    // would mean nothing if the replacements were not in effect.
    inRender = true;
    std::vector<int>* probe = new std::vector<int>(3);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&mutex);
    pthread_mutex_unlock(&mutex);
    // Lowered before the checks, so that nothing they allocate or lock is counted.
    inRender = false;
    delete probe;
    // At least two: the vector object and its buffer of three ints. The unlock is not wrapped, so
    // the lock count is exactly one. exchange also clears both counters.
    EXPECT_GE(allocations.exchange(0), 2);
    EXPECT_EQ(lockCalls.exchange(0), 1);
}

// Every path of the callback: bit-perfect, gain with dither, a new equaliser chain taken over,
// a change of channel count, integer mode, the underrun fill, and the hold for a prefill.
TEST_F(RenderRealtimeTest, RenderCallbackNeitherAllocatesNorLocks) {
    allocations = 0;
    lockCalls = 0;
    ASSERT_TRUE(engine->start(run, 384000, 2, false, false));
    engine->setExpectsAudio(true);
    feed(4096);
    system.renderPeriods(id, 2);

    engine->setGain(0.5f);
    // Set between two renders, so the callback meets the new chain while audio is running. The
    // rate repeats the one given to start.
    engine->eq().set(EQSettings{true, 6, -3, 2}, 384000);
    feed(8192);
    system.renderPeriods(id, 6);

    ASSERT_TRUE(engine->start(run, 192000, 6, false, false));
    engine->eq().set(EQSettings{true, -6, 0, 6}, 192000);
    // With six channels this is 2048 frames.
    feed(6 * 2048);
    system.renderPeriods(id, 3);

    ASSERT_TRUE(engine->start(run, 96000, 2, false, true));
    engine->setGain(0.8f);
    // Integer words instead of floats, to go with the last argument of start, which is true only
    // here.
    const std::vector<std::int32_t> words(4096, 0x12345600);
    engine->write(run, words.data(), words.size());
    system.renderPeriods(id, 3);

    engine->setPrefill(0.01, 0.02);
    ASSERT_TRUE(engine->start(run, 96000, 2, false, false));
    feed(2 * 512);
    system.renderPeriods(id, 1);
    // All 1024 samples just fed are still in the ring, so the callback ran without consuming any.
    EXPECT_EQ(engine->ring().available(), 2u * 512) << "held back for the prefill";
    feed(2 * 1024);
    system.renderPeriods(id, 2);
    // The second feed brings the total to 3072 samples, and two periods drain them all.
    EXPECT_EQ(engine->ring().available(), 0u) << "let go";

    // These two checks show that the callback really played and ran short; without them the zero
    // counts below could come from a callback that did nothing.
    EXPECT_GT(engine->underruns(), 0) << "the underrun path ran too";
    EXPECT_GT(engine->framesPlayed(), 0);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(lockCalls.load(), 0);
}

}  // namespace
}  // namespace quillet::playback
