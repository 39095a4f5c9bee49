#include "app/PlaybackKit/output/alsa_audio_system.hpp"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/PlaybackKit/output/alsa_device_catalog.hpp"
#include "app/PlaybackKit/output/alsa_output_stream.hpp"
#include "app/PlaybackKit/output/alsa_pcm.hpp"
#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"
#include "app/PlaybackKit/output/clock.hpp"
#include "core/log/log.hpp"

namespace quillet::playback {

// The rates a shared path runs, read once by opening it, on a helper: a sound server may not
// answer. Shared by the copies of a device's state and by the helper that reads it.
struct AlsaAudioSystem::RatesProbe {
    std::mutex mutex;
    std::optional<std::vector<RateRange>> rates;
    bool reading = false;
};

struct AlsaAudioSystem::DeviceState {
    bool systemDefault = false;  // ALSA's `default` PCM rather than a card's device
    std::string cardId;
    int device = 0;
    // The open `hw:` handle while this process holds the device exclusively.
    std::shared_ptr<snd_pcm_t> exclusive;
    std::optional<double> nominalRate;
    std::optional<StreamFormat> physicalFormat;
    // The rates the shared path runs, read when a stream opens or when asked for the first time.
    std::shared_ptr<RatesProbe> sharedRates = std::make_shared<RatesProbe>();
    // The format the shared path runs the device at, as the last stream opened on it negotiated
    // (what dmix or the sound server was set up with, which a probe of the `hw:` device does not
    // tell); none before a stream opened.
    std::optional<StreamFormat> sharedFormat;
    // Every call into the device that may wait for it (its opens, its rates, its streams' calls).
    std::shared_ptr<DeviceCalls> calls;

    std::string sharedName() const {
        return systemDefault ? std::string(kSystemDefaultUID) : alsa::sharedName(cardId, device);
    }

    std::optional<alsa::PcmDevice> present() const {
        return alsa::findPlaybackDevice(cardId, device);
    }

    // What the device offers, read through the exclusive handle when held, else through a
    // short-lived one (nothing when another process has the device). A card's own `hw:` device:
    // the kernel answers it at once.
    alsa::Capabilities capabilities() const {
        if (systemDefault) return {};
        if (exclusive) return alsa::probe(exclusive.get());
        auto pcm = alsa::openPlayback(alsa::hwName(cardId, device));
        if (!pcm) return {};
        return alsa::probe(pcm->get());
    }
};

namespace {

std::shared_ptr<snd_pcm_t> share(alsa::Pcm pcm) {
    return std::shared_ptr<snd_pcm_t>(pcm.release(), alsa::PcmCloser{});
}

// The deepest integer format offered at the rate; the first of equal depth.
std::optional<StreamFormat> deepestInteger(const std::vector<RangedStreamFormat>& formats,
                                           double rate) {
    std::optional<StreamFormat> best;
    for (const RangedStreamFormat& offered : formats) {
        if (offered.format.isFloat || rate < offered.minimumRate || rate > offered.maximumRate) {
            continue;
        }
        if (!best || offered.format.bitsPerChannel > best->bitsPerChannel) {
            best = offered.format;
            best->sampleRate = rate;
        }
    }
    return best;
}

}  // namespace

AlsaAudioSystem::AlsaAudioSystem(DeviceCalls::Limits limits)
    : calls_(std::make_shared<DeviceCalls>(limits)) {
    auto fallback = std::make_unique<DeviceState>();
    fallback->systemDefault = true;
    fallback->calls = calls_->forAnotherDevice();
    systemDefault_ = nextId_++;
    states_[systemDefault_] = std::move(fallback);
}

AlsaAudioSystem::~AlsaAudioSystem() = default;

void AlsaAudioSystem::shortenDeviceWaits(std::chrono::milliseconds limit) {
    calls_->shortenWaits(limit);
}

AlsaAudioSystem::DeviceState* AlsaAudioSystem::state(DeviceId device) {
    const auto found = states_.find(device);
    return found == states_.end() ? nullptr : found->second.get();
}

std::optional<AlsaAudioSystem::DeviceState> AlsaAudioSystem::snapshot(DeviceId device) {
    std::lock_guard guard(mutex_);
    const DeviceState* known = state(device);
    if (known == nullptr) return std::nullopt;
    return *known;
}

DeviceId AlsaAudioSystem::idFor(const std::string& cardId, int device) {
    for (auto& [id, known] : states_) {
        if (!known->systemDefault && known->cardId == cardId && known->device == device) return id;
    }
    auto fresh = std::make_unique<DeviceState>();
    fresh->cardId = cardId;
    fresh->device = device;
    fresh->calls = calls_->forAnotherDevice();
    const DeviceId id = nextId_++;
    states_[id] = std::move(fresh);
    return id;
}

std::vector<DeviceListing> AlsaAudioSystem::devices() {
    const std::vector<alsa::PcmDevice> found = alsa::listPlaybackDevices();
    std::lock_guard guard(mutex_);
    std::vector<DeviceListing> listings;
    listings.push_back({systemDefault_, std::string(kSystemDefaultUID), "System Default", 0, 2});
    for (const alsa::PcmDevice& device : found) {
        listings.push_back({idFor(device.cardId, device.device),
                            alsa::hwName(device.cardId, device.device), alsa::displayName(device),
                            alsa::transportOf(device), 2});
    }
    return listings;
}

std::optional<DeviceId> AlsaAudioSystem::defaultOutputDevice() {
    return systemDefault_;
}

bool AlsaAudioSystem::isAlive(DeviceId device) {
    const auto known = snapshot(device);
    return known && (known->systemDefault || known->present().has_value());
}

// Read once (a path that cannot open now is read again when a stream opens), so that the route
// and signal path, asked for every tick, never open the device themselves. While a read waits for
// a device that does not answer, the rates are unknown (empty) to every other caller.
std::vector<RateRange> AlsaAudioSystem::sharedRates(const DeviceState& known) {
    const std::shared_ptr<RatesProbe> probe = known.sharedRates;
    {
        std::lock_guard lock(probe->mutex);
        if (probe->rates) return *probe->rates;
        if (probe->reading) return {};
        probe->reading = true;
    }
    known.calls->run(
        [probe, name = known.sharedName()] {
            auto pcm = alsa::openPlayback(name);
            auto rates = pcm ? alsa::nativeRates(pcm->get()) : std::vector<RateRange>{};
            pcm = std::unexpected(0);  // closed here, on the helper
            std::lock_guard lock(probe->mutex);
            probe->rates = std::move(rates);
            probe->reading = false;
        },
        known.calls->limits().call);
    std::lock_guard lock(probe->mutex);
    return probe->rates.value_or(std::vector<RateRange>{});
}

// The system default has no rate to set: it runs one fixed rate, or takes any rate of a range
// when a stream opens (then it has none of its own).
std::optional<double> AlsaAudioSystem::nominalSampleRate(DeviceId device) {
    const auto known = snapshot(device);
    if (!known) return std::nullopt;
    if (known->systemDefault) {
        const std::vector<RateRange> rates = sharedRates(*known);
        if (rates.size() == 1 && rates[0].minimum == rates[0].maximum) return rates[0].minimum;
        return std::nullopt;
    }
    return known->nominalRate;
}

bool AlsaAudioSystem::writeNominalSampleRate(DeviceId device, double rate) {
    const auto known = snapshot(device);
    if (!known) return false;
    if (known->systemDefault) {
        const std::vector<RateRange> rates = sharedRates(*known);
        return rates.empty() || std::any_of(rates.begin(), rates.end(), [rate](const RateRange& r) {
                   return r.contains(rate);
               });
    }
    const alsa::Capabilities offered = known->capabilities();
    const bool takes = std::any_of(offered.rates.begin(), offered.rates.end(),
                                   [rate](const RateRange& r) { return r.contains(rate); });
    if (!takes && known->exclusive) return false;
    // A device another process holds cannot be probed; shared mode resamples to it anyway.
    if (!takes && !offered.rates.empty()) return false;
    std::lock_guard guard(mutex_);
    if (DeviceState* stored = state(device)) stored->nominalRate = rate;
    return true;
}

std::vector<RateRange> AlsaAudioSystem::availableSampleRates(DeviceId device) {
    const auto known = snapshot(device);
    if (!known) return {};
    if (known->systemDefault) return sharedRates(*known);
    return known->capabilities().rates;
}

bool AlsaAudioSystem::hasOutputStream(DeviceId device) {
    return isAlive(device);
}

std::optional<StreamFormat> AlsaAudioSystem::physicalFormat(DeviceId device) {
    const auto known = snapshot(device);
    if (!known) return std::nullopt;
    if (!known->exclusive) return known->sharedFormat;
    if (known->physicalFormat) return known->physicalFormat;
    const alsa::Capabilities offered = known->capabilities();
    if (offered.formats.empty()) return std::nullopt;
    return deepestInteger(offered.formats,
                          known->nominalRate.value_or(offered.formats[0].minimumRate));
}

std::vector<RangedStreamFormat> AlsaAudioSystem::availablePhysicalFormats(DeviceId device) {
    const auto known = snapshot(device);
    return known ? known->capabilities().formats : std::vector<RangedStreamFormat>{};
}

void AlsaAudioSystem::writePhysicalFormat(DeviceId device, const StreamFormat& format) {
    std::lock_guard guard(mutex_);
    if (DeviceState* known = state(device)) known->physicalFormat = format;
}

int AlsaAudioSystem::exclusiveOwner(DeviceId device) {
    const auto known = snapshot(device);
    if (!known || known->systemDefault) return -1;
    if (known->exclusive) return processId();
    const auto present = known->present();
    return present ? alsa::openerOf(*present) : -1;
}

void AlsaAudioSystem::writeExclusiveOwner(DeviceId device, int pid) {
    auto known = snapshot(device);
    if (!known || known->systemDefault) return;  // always shared
    std::shared_ptr<snd_pcm_t> held;
    if (pid == processId()) {
        if (known->exclusive) return;
        auto pcm = alsa::openPlayback(alsa::hwName(known->cardId, known->device));
        if (!pcm) return;
        held = share(std::move(*pcm));
    }
    std::lock_guard guard(mutex_);
    if (DeviceState* stored = state(device)) std::swap(stored->exclusive, held);
    // `held` now has the handle given back (or one opened twice), closed once the lock is gone.
}

bool AlsaAudioSystem::hasVolume(DeviceId device, int element) {
    const auto known = snapshot(device);
    const auto present = known ? known->present() : std::nullopt;
    return present && alsa::hasMixerVolume(*present, element);
}

// ALSA playback volumes are always writable.
bool AlsaAudioSystem::isVolumeSettable(DeviceId device, int element) {
    return hasVolume(device, element);
}

std::optional<float> AlsaAudioSystem::volume(DeviceId device, int element) {
    const auto known = snapshot(device);
    const auto present = known ? known->present() : std::nullopt;
    return present ? alsa::mixerVolume(*present, element) : std::nullopt;
}

void AlsaAudioSystem::writeVolume(DeviceId device, int element, float value) {
    const auto known = snapshot(device);
    if (const auto present = known ? known->present() : std::nullopt) {
        alsa::writeMixerVolume(*present, element, value);
    }
}

namespace {

// What an open on a helper hands back: the stream, and the rates of a shared path read on the way.
struct Opened {
    std::expected<std::unique_ptr<alsa::AlsaOutputStream>, StreamFailure> stream =
        std::unexpected(StreamFailure{-ETIMEDOUT, "open"});
    std::optional<std::vector<RateRange>> rates;
    bool unreadable = false;  // the shared path did not open: its rates are read again
};

}  // namespace

std::expected<std::unique_ptr<OutputStream>, StreamFailure> AlsaAudioSystem::openStream(
    DeviceId device, const ClientFormat& format, RenderCallback render, void* context) {
    const auto known = snapshot(device);
    if (!known || (!known->systemDefault && !known->present())) {
        return std::unexpected(StreamFailure{-ENODEV, "set device"});
    }
    // A device that has not answered an earlier call would hold this open the same way: it fails
    // at once, as that open did, rather than leaving one more helper (and one more connection to
    // a sound server) behind, waiting for it.
    if (known->calls->unanswered()) {
        log::get("playback")->warn("output device {} still has not answered", known->sharedName());
        return std::unexpected(StreamFailure{-ETIMEDOUT, "open"});
    }
    // On a helper: a sound server that does not answer holds the open (in snd_pcm_open or in the
    // hardware parameters), and a late stream is closed there, never started.
    auto opened = std::make_shared<Opened>();
    const bool answered = known->calls->run(
        [opened, state = *known, format, render, context, calls = known->calls] {
            std::shared_ptr<snd_pcm_t> pcm;
            AlsaSampleLayout layout =
                format.integer32 ? AlsaSampleLayout::s32 : AlsaSampleLayout::float32;
            if (state.exclusive) {
                pcm = state.exclusive;
                std::optional<StreamFormat> chosen = state.physicalFormat;
                if (!chosen || chosen->sampleRate != format.sampleRate) {
                    chosen = deepestInteger(alsa::probe(pcm.get()).formats, format.sampleRate);
                }
                if (!chosen) {
                    opened->stream = std::unexpected(StreamFailure{-EINVAL, "format"});
                    return;
                }
                layout = layoutOf(*chosen).value_or(AlsaSampleLayout::s32);
            } else {
                auto shared = alsa::openPlayback(state.sharedName());
                if (!shared) {
                    opened->unreadable = true;
                    opened->stream = std::unexpected(StreamFailure{shared.error(), "set device"});
                    return;
                }
                opened->rates = alsa::nativeRates(shared->get());
                pcm = share(std::move(*shared));
            }
            const auto rate = state.exclusive ? alsa::AlsaOutputStream::Rate::exact
                                              : alsa::AlsaOutputStream::Rate::nearest;
            opened->stream = alsa::AlsaOutputStream::open(std::move(pcm), format, layout, render,
                                                          context, rate, calls);
        },
        known->calls->limits().open);
    if (!answered) {
        log::get("playback")->warn("output device {} did not open in time", known->sharedName());
        return std::unexpected(StreamFailure{-ETIMEDOUT, "open"});
    }
    if (opened->rates || opened->unreadable) {
        std::lock_guard lock(known->sharedRates->mutex);
        known->sharedRates->rates = opened->rates;
    }
    if (!opened->stream) return std::unexpected(opened->stream.error());
    if (!known->exclusive) {
        std::lock_guard guard(mutex_);
        if (DeviceState* stored = state(device))
            stored->sharedFormat = opened->stream.value()->deviceFormat();
    }
    return std::unique_ptr<OutputStream>(std::move(*opened->stream));
}

Clock& AlsaAudioSystem::clock() {
    return systemClock();
}

int AlsaAudioSystem::processId() {
    return static_cast<int>(::getpid());
}

}  // namespace quillet::playback
