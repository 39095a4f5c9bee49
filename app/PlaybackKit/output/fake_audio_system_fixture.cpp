/*
 * Simulates audio devices in memory, so that playback code can run without hardware. Device
 * records, open streams, captured output and client formats sit behind one recursive mutex. When
 * the manual clock advances, its listener calls renderDue, which works out the frames each running
 * stream owes since its start and has renderOne pull whole periods from the client's callback into
 * the capture. Streams have to be destroyed before the system, since their destructors lock it.
 */
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace quillet::playback::testing {

// Each range yields one entry per depth and then a float entry, so depths {16, 24} over two ranges
// give 2 * (2 + 1) = 6 entries.
std::vector<RangedStreamFormat> integerFormats(std::initializer_list<int> bits,
                                               std::initializer_list<RateRange> ranges) {
    std::vector<RangedStreamFormat> formats;
    for (const RateRange& range : ranges) {
        for (int depth : bits) {
            formats.push_back({integerFormat(depth, range.minimum), range.minimum, range.maximum});
        }
        formats.push_back({floatFormat(range.minimum), range.minimum, range.maximum});
    }
    return formats;
}

// A depth of 24 gives 4 in the fifth field where 24 / 8 would give 3; 16 gives 2 and 32 gives 4.
StreamFormat integerFormat(int bits, double rate) {
    return {rate, true, false, bits, bits == 24 ? 4 : bits / 8, true, 2};
}

StreamFormat floatFormat(double rate) {
    return {rate, true, true, 32, 4, true, 2};
}

// The client owns the stream, while the system keeps only a raw pointer in streams_, which the
// destructor takes out under the system's lock.
struct FakeAudioSystem::Stream final : OutputStream {
    FakeAudioSystem* system;
    DeviceId device;
    ClientFormat format;
    RenderCallback render;
    void* context;
    bool running = false;
    std::optional<StreamFailure> failed;
    Clock::TimePoint startedAt{};
    std::uint64_t renderedFrames = 0;
    std::vector<std::uint32_t> buffer;

    Stream(FakeAudioSystem* owner, DeviceId id, const ClientFormat& client, RenderCallback callback,
           void* ctx)
        : system(owner), device(id), format(client), render(callback), context(ctx) {
        buffer.resize(owner->periodFrames_ * static_cast<std::size_t>(client.channels));
    }

    ~Stream() override {
        std::lock_guard guard(system->mutex_);
        std::erase(system->streams_, this);
    }

    std::expected<void, StreamFailure> start() override {
        std::lock_guard guard(system->mutex_);
        FakeDevice* state = system->find(device);
        if (state == nullptr) return std::unexpected(StreamFailure{-1, "start"});
        if (state->startFailure) return std::unexpected(*state->startFailure);
        ++state->streamStarts;
        running = true;
        failed.reset();
        // Due frames are measured from this moment and from a zero count, so time spent stopped is
        // not rendered later in a burst.
        startedAt = system->clock_.now();
        renderedFrames = 0;
        return {};
    }

    void stop() override {
        std::lock_guard guard(system->mutex_);
        if (FakeDevice* state = system->find(device); state != nullptr && running) {
            ++state->streamStops;
        }
        running = false;
    }

    std::expected<void, StreamFailure> resume() override {
        {
            std::lock_guard guard(system->mutex_);
            FakeDevice* state = system->find(device);
            if (state != nullptr && state->resumeFailure)
                return std::unexpected(*state->resumeFailure);
        }
        // A successful resume is a full start: it adds to streamStarts and resets the frame count,
        // which also gives failAfterFrames its whole allowance again.
        return start();
    }

    std::optional<StreamFailure> failure() const override {
        std::lock_guard guard(system->mutex_);
        return failed;
    }

    std::int64_t delayFrames() const override {
        // The function is copied under the lock and called after it is dropped, so a scripted
        // delay may wait for another thread that uses the system.
        std::function<std::int64_t()> delay;
        {
            std::lock_guard guard(system->mutex_);
            if (FakeDevice* state = system->find(device)) delay = state->delay;
        }
        return delay ? delay() : 0;
    }
};

FakeAudioSystem::FakeAudioSystem(ManualClock& clock, std::size_t periodFrames)
    : clock_(clock), periodFrames_(periodFrames), alive_(std::make_shared<bool>(true)) {
    // ManualClock has no way to remove a listener, so this one can be called after the system is
    // gone. The weak pointer has then expired and the captured this is not touched.
    clock_.onAdvance([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) renderDue();
    });
}

FakeAudioSystem::~FakeAudioSystem() {
    std::lock_guard guard(mutex_);
    alive_.reset();
}

DeviceId FakeAudioSystem::add(FakeDevice device) {
    std::lock_guard guard(mutex_);
    const DeviceId id = static_cast<DeviceId>(order_.size() + 1);
    devices_[id] = std::move(device);
    order_.push_back(id);
    return id;
}

void FakeAudioSystem::setDefault(std::optional<DeviceId> device) {
    std::lock_guard guard(mutex_);
    default_ = device;
}

void FakeAudioSystem::unplug(DeviceId device) {
    std::lock_guard guard(mutex_);
    // Only the listing loses the device: its record stays for snapshot and the counters, and
    // default_ is left as it was.
    std::erase(order_, device);
    if (FakeDevice* state = find(device)) state->alive = false;
}

void FakeAudioSystem::edit(DeviceId device, const std::function<void(FakeDevice&)>& change) {
    std::lock_guard guard(mutex_);
    if (FakeDevice* state = find(device)) change(*state);
}

FakeDevice FakeAudioSystem::snapshot(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    return state ? *state : FakeDevice{};
}

std::vector<std::uint32_t> FakeAudioSystem::capture(DeviceId device) {
    std::lock_guard guard(mutex_);
    return captures_[device];
}

std::optional<ClientFormat> FakeAudioSystem::streamFormat(DeviceId device) {
    std::lock_guard guard(mutex_);
    const auto found = formats_.find(device);
    if (found == formats_.end()) return std::nullopt;
    return found->second;
}

bool FakeAudioSystem::isStreaming(DeviceId device) {
    std::lock_guard guard(mutex_);
    // A stream that failed keeps its running flag until it is stopped, so it still counts here.
    return std::any_of(streams_.begin(), streams_.end(),
                       [device](const Stream* s) { return s->device == device && s->running; });
}

// Ignores the clock but adds to the frame count that renderDue uses. At 48000 Hz, four periods of
// 512 put a fresh stream 2048 frames ahead, so the clock renders nothing more until 2560 are due.
void FakeAudioSystem::renderPeriods(DeviceId device, std::size_t count) {
    std::lock_guard guard(mutex_);
    for (Stream* stream : streams_) {
        if (stream->device != device || !stream->running) continue;
        for (std::size_t i = 0; i < count && renderOne(*stream); ++i) {
        }
    }
}

void FakeAudioSystem::onRender(std::function<void(bool entering)> observer) {
    std::lock_guard guard(mutex_);
    observer_ = std::move(observer);
}

// The lock is held while the callback and the observer run, so they must not wait for another
// thread that needs the system, nor open or destroy a stream, which would change streams_ while
// the callers loop over it.
bool FakeAudioSystem::renderOne(Stream& stream) {
    if (stream.failed) return false;
    FakeDevice* state = find(stream.device);
    // Checked before rendering, so the limit is noticed at a period boundary: with 1000 and
    // periods of 512, the stream renders at counts 0 and 512 and fails at 1024.
    if (state != nullptr && state->failAfterFrames &&
        stream.renderedFrames >= *state->failAfterFrames) {
        stream.failed = StreamFailure{-EIO, "write"};
        return false;
    }
    if (observer_) observer_(true);
    // The callback's result is not used: silence written by a client that is holding back lands in
    // the capture like audio.
    stream.render(stream.context, stream.buffer.data(), periodFrames_);
    if (observer_) observer_(false);
    auto& sink = captures_[stream.device];
    sink.insert(sink.end(), stream.buffer.begin(), stream.buffer.end());
    stream.renderedFrames += periodFrames_;
    return true;
}

void FakeAudioSystem::renderDue() {
    std::lock_guard guard(mutex_);
    const Clock::TimePoint now = clock_.now();
    for (Stream* stream : streams_) {
        if (!stream->running) continue;
        const double elapsed = std::chrono::duration<double>(now - stream->startedAt).count();
        // The total since the start is worked out anew each time, so fractions do not add up to
        // drift. At 48000 Hz with periods of 512, 10 ms makes 480 due and renders nothing, 20 ms
        // makes 960 and renders one period, 30 ms makes 1440 and renders a second.
        const auto due =
            static_cast<std::uint64_t>(std::floor(elapsed * stream->format.sampleRate));
        while (stream->renderedFrames + periodFrames_ <= due && renderOne(*stream)) {
        }
    }
}

FakeDevice* FakeAudioSystem::find(DeviceId device) {
    const auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : &found->second;
}

// A rate switch is applied when the rate is next read or written, not when the clock moves. Until
// then snapshot shows the old nominalRate with pendingRate set.
void FakeAudioSystem::settle(FakeDevice& device) {
    if (device.pendingRate && clock_.now() >= device.switchAt) {
        device.nominalRate = device.pendingRate;
        device.pendingRate.reset();
    }
}

std::vector<DeviceListing> FakeAudioSystem::devices() {
    std::lock_guard guard(mutex_);
    std::vector<DeviceListing> listings;
    for (DeviceId id : order_) {
        const FakeDevice& d = devices_[id];
        listings.push_back({id, d.uid, d.name, d.transportType, d.outputChannels});
    }
    return listings;
}

std::optional<DeviceId> FakeAudioSystem::defaultOutputDevice() {
    std::lock_guard guard(mutex_);
    return default_;
}

bool FakeAudioSystem::isAlive(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    return state != nullptr && state->alive;
}

std::optional<double> FakeAudioSystem::nominalSampleRate(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr || !state->alive) return std::nullopt;
    settle(*state);
    return state->nominalRate;
}

bool FakeAudioSystem::writeNominalSampleRate(DeviceId device, double rate) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr || !state->alive) return false;
    ++state->rateWrites;
    const bool offered = std::any_of(state->rates.begin(), state->rates.end(),
                                     [rate](const RateRange& r) { return r.contains(rate); });
    if (state->refusesRateWrites || !offered) return false;
    if (state->ignoresRateWrites) return true;
    state->pendingRate = rate;
    // With a delay of 200 ms the old rate is read until the clock has moved that far; with none,
    // the settle below switches at once.
    state->switchAt = clock_.now() + state->rateSwitchDelay;
    settle(*state);
    return true;
}

std::vector<RateRange> FakeAudioSystem::availableSampleRates(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    return state ? state->rates : std::vector<RateRange>{};
}

bool FakeAudioSystem::hasOutputStream(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    return state != nullptr && state->hasOutputStream;
}

std::optional<StreamFormat> FakeAudioSystem::physicalFormat(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr || !state->hasOutputStream) return std::nullopt;
    return state->physicalFormat;
}

std::vector<RangedStreamFormat> FakeAudioSystem::availablePhysicalFormats(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr || !state->hasOutputStream) return {};
    return state->physicalFormats;
}

void FakeAudioSystem::writePhysicalFormat(DeviceId device, const StreamFormat& format) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr) return;
    ++state->formatWrites;
    if (!state->ignoresFormatWrites) state->physicalFormat = format;
}

int FakeAudioSystem::exclusiveOwner(DeviceId device) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    return state ? state->exclusiveOwner : -1;
}

void FakeAudioSystem::writeExclusiveOwner(DeviceId device, int pid) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr) return;
    ++state->ownerWrites;
    state->exclusiveOwner = pid;
}

bool FakeAudioSystem::hasVolume(DeviceId device, int element) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    return state != nullptr && state->volumes.contains(element);
}

bool FakeAudioSystem::isVolumeSettable(DeviceId device, int element) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    // The contains test comes first because operator[] would add a volume for a missing element.
    return state != nullptr && state->volumes.contains(element) && state->volumes[element].settable;
}

std::optional<float> FakeAudioSystem::volume(DeviceId device, int element) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr || !state->volumes.contains(element)) return std::nullopt;
    return state->volumes[element].value;
}

void FakeAudioSystem::writeVolume(DeviceId device, int element, float value) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr) return;
    // Every attempt on a known device is logged, even for a missing or read-only element; only a
    // settable one changes.
    state->volumeWrites.emplace_back(element, value);
    if (auto found = state->volumes.find(element);
        found != state->volumes.end() && found->second.settable) {
        found->second.value = value;
    }
}

std::expected<std::unique_ptr<OutputStream>, StreamFailure> FakeAudioSystem::openStream(
    DeviceId device, const ClientFormat& format, RenderCallback render, void* context) {
    std::lock_guard guard(mutex_);
    FakeDevice* state = find(device);
    if (state == nullptr || !state->alive) {
        return std::unexpected(StreamFailure{-1, "set device"});
    }
    if (state->openFailure) return std::unexpected(*state->openFailure);
    auto stream = std::make_unique<Stream>(this, device, format, render, context);
    // The stream is registered but not running: renderDue skips it until start is called. Its
    // format stays in formats_ after the stream is destroyed.
    streams_.push_back(stream.get());
    formats_[device] = format;
    return stream;
}

int FakeAudioSystem::processId() {
    // The real process id, which is positive and so never equals the -1 of an unowned device.
    return static_cast<int>(::getpid());
}

}  // namespace quillet::playback::testing
