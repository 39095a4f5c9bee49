/*
 * Converts interleaved float audio from one sample rate to another through libsoxr, and separately
 * picks the rate a device should run at. Input goes through process() as it arrives; set_final()
 * then closes the input, and pull() flushes what the filter still holds. Both process() and pull()
 * go through State::run, which collects output slice by slice. A moved-from resampler has no state
 * left and can only be assigned to or destroyed.
 */
#include "app/PlaybackKit/decoding/hq_resampler.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillet::playback {

// `final` shuts out further input and `drained` lets the flush run once. `slice` is scratch space
// kept between calls to save allocations.
struct HqResampler::State {
    soxr_t soxr = nullptr;
    double from = 0;
    double to = 0;
    int channels = 0;
    bool final = false;
    bool drained = false;
    std::vector<float> slice;

    // The handle is still null when create() fails to get a converter.
    ~State() {
        if (soxr) soxr_delete(soxr);
    }

    // Runs the converter over `in` (nullptr: flush) and appends its output to `out`.
    void run(const float* in, std::size_t frames, std::vector<float>& out) {
        const auto width = static_cast<std::size_t>(channels);
        slice.resize(kSliceFrames * width);
        // One call may leave input unread or output waiting, so it repeats until both are dealt
        // with.
        while (true) {
            std::size_t used = 0;
            std::size_t made = 0;
            const soxr_error_t error =
                soxr_process(soxr, in, frames, &used, slice.data(), kSliceFrames, &made);
            // Appended before the error check, so output made by a failing call is kept.
            out.insert(out.end(), slice.begin(),
                       slice.begin() + static_cast<std::ptrdiff_t>(made * width));
            if (error) return;  // ends this pull with what was produced
            if (in) {
                in += used * width;
                frames -= used;
                // A full slice of 8192 frames can mean more is waiting, so the loop goes round
                // again even with no input left.
                if (frames == 0 && made < kSliceFrames) return;
            } else if (made == 0) {
                // While flushing, a call that makes nothing marks the end of the tail.
                return;
            }
        }
    }
};

std::expected<HqResampler, DecoderError> HqResampler::create(double from_rate, double to_rate,
                                                             int channels) {
    // The channel count is also the divisor in process(), so zero must not get past here.
    if (from_rate <= 0 || to_rate <= 0 || channels <= 0) {
        return std::unexpected(DecoderError::converter("libsoxr VHQ", "invalid rates or channels"));
    }
    auto state = std::make_unique<State>();
    state->from = from_rate;
    state->to = to_rate;
    state->channels = channels;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One thread: the converter runs inside the feeder's own loop.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state->soxr = soxr_create(from_rate, to_rate, static_cast<unsigned>(channels), &error, &io,
                              &quality, &runtime);
    if (error || !state->soxr) {
        return std::unexpected(
            DecoderError::converter("libsoxr VHQ", error ? error : "no converter"));
    }
    return HqResampler(std::move(state));
}

HqResampler::HqResampler(std::unique_ptr<State> state) : state_(std::move(state)) {}
HqResampler::HqResampler(HqResampler&&) noexcept = default;
HqResampler& HqResampler::operator=(HqResampler&&) noexcept = default;
HqResampler::~HqResampler() = default;

std::vector<float> HqResampler::process(std::span<const float> samples) {
    std::vector<float> out;
    const auto width = static_cast<std::size_t>(state_->channels);
    // Callers pass whole frames: 7 stereo samples count as 3 frames and the last value is not
    // converted.
    const std::size_t frames = samples.size() / width;
    // An empty span may have a null pointer, which run() would take as the order to flush.
    if (frames > 0 && !state_->final) state_->run(samples.data(), frames, out);
    return out;
}

void HqResampler::set_final() {
    state_->final = true;
}

std::vector<float> HqResampler::pull() {
    std::vector<float> out;
    if (state_->final && !state_->drained) {
        state_->run(nullptr, 0, out);
        state_->drained = true;
    }
    return out;
}

double HqResampler::from_rate() const {
    return state_->from;
}
double HqResampler::to_rate() const {
    return state_->to;
}
int HqResampler::channels() const {
    return state_->channels;
}

double output_rate(double source, std::span<const double> available) {
    if (available.empty()) return source;
    if (std::find(available.begin(), available.end(), source) != available.end()) return source;

    std::optional<double> best;
    double best_distance = 0;
    for (const double rate : available) {
        // Keeps zero out of the division and the logarithm below.
        if (rate <= 0) continue;
        // Larger over smaller, so 96000 to 48000 and 44100 to 88200 both give 2.
        const double ratio = std::max(source, rate) / std::min(source, rate);
        const double k = std::round(ratio);
        // Requires a whole ratio within a small tolerance. A rate that is almost the source rounds
        // to 1 and is no multiple.
        if (std::abs(ratio - k) >= 0.000001 || k < 2) continue;
        // Distance in octaves treats up and down alike: from 96000, both 48000 and 192000 are 1
        // away, and the tie goes to the higher.
        const double distance = std::abs(std::log2(rate / source));
        if (!best || distance < best_distance || (distance == best_distance && rate > *best)) {
            best = rate;
            best_distance = distance;
        }
    }
    if (best) return *best;

    std::optional<double> lowest_above;
    for (const double rate : available) {
        if (rate > source && (!lowest_above || rate < *lowest_above)) lowest_above = rate;
    }
    if (lowest_above) return *lowest_above;
    // The list is not empty here, so there is an element to dereference.
    return *std::max_element(available.begin(), available.end());
}

}  // namespace quillet::playback
