#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/PlaybackKit/decoding/byte_stream.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"

namespace quillet::playback {

// One loaded or preloaded track, shared by the control queue and the feeder thread. The
// engine's lock guards `streams`, `outputStart`, `firstSample`, `decodeDone` and `outputFailed`.
struct PlaybackEngine::Item {
    PlayableTrack track;
    std::int64_t startSample = 0;
    std::shared_ptr<ByteStream> prefetch;
    std::vector<std::shared_ptr<ByteStream>> streams;
    std::int64_t outputStart = -1;
    std::int64_t firstSample = 0;
    bool decodeDone = false;
    bool outputFailed = false;  // its output could not be prepared
    float gain = 1.0f;

    // Cancels every stream, which makes a feeder blocked in a read return.
    void cancel() {
        if (prefetch) prefetch->cancel();
        for (const auto& stream : streams)
            stream->cancel();
    }
};

// Signalled once when a feeder thread returns.
struct PlaybackEngine::Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;

    void signal() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        changed.notify_all();
    }
    bool isDone() {
        std::lock_guard lock(mutex);
        return done;
    }
    void waitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [this] { return done; });
    }
};

}  // namespace quillet::playback
