// The feeder thread of the playback engine: download, decode, convert and write into the ring.
#include <algorithm>
#include <thread>
#include <variant>

#include "app/PlaybackKit/decoding/flac_seek.hpp"
#include "app/PlaybackKit/decoding/hq_resampler.hpp"
#include "app/PlaybackKit/decoding/pcm_header.hpp"
#include "app/PlaybackKit/decoding/pcm_stream_decoder.hpp"
#include "app/PlaybackKit/decoding/stream_decoding.hpp"
#include "app/PlaybackKit/engine/engine_item.hpp"
#include "app/PlaybackKit/engine/playback_engine.hpp"

namespace quillet::playback {
namespace {

using namespace std::chrono_literals;

// End offset of the request that fetches the start of a PCM file on a seek. If parse_pcm_header
// finds no header in those bytes, feed falls back to decoding from the beginning.
constexpr std::int64_t kPcmHeaderLast = 0x3FFFF;

// Error text for a write that stops because its run is over. feedLoop checks the run before it
// sends an error event, so this text is not reported to listeners.
std::string cancelledText() {
    return StreamError::cancelled().text();
}

}  // namespace

// Body of the feeder thread for one run. Each pass lets feed push a whole track into the output,
// marks it decoded, then polls upcoming_ every 20 ms and takes the successor over as the next
// item. Because the output is left running between tracks, a successor with the same format joins
// on without a gap. The loop exits once generation_ no longer equals run, or when ended_ is set;
// all shared state is read and changed under lock_.
void PlaybackEngine::feedLoop(ItemPtr item, std::uint64_t run) {
    while (current(run)) {
        auto fed = feed(item, run);
        if (!fed) {
            // A failure caused by the run being replaced is no error of the track, so it ends the
            // thread without an event.
            if (!current(run)) return;
            sendEvent(player_events::Error{item->track.id, fed.error()});
        }
        std::shared_ptr<OutputEngine> out;
        bool followed = false;
        {
            std::lock_guard lock(lock_);
            if (generation_ != run) return;
            // Set after a failure as well as a success: either way no more audio of this item will
            // be written.
            item->decodeDone = true;
            out = output_;
            // A failed track does not count as followed even with a successor queued, so the
            // output is told below to expect no audio until the next track's first chunk turns
            // that on again.
            followed = fed && upcoming_ != nullptr;
            if (!fed && item == playing_ && item->outputFailed) {
                // Nothing can be heard: the zone stops on this track instead of running on
                // through the queue (the tick reports it stopped).
                ended_ = true;
                outputFailed_ = true;
                outputError_ = fed.error();
                feederWaiting_ = true;
                return;
            }
            if (!fed && item != playing_ && item->outputStart < 0) {
                // A successor that failed before any of it was written is as if none had been
                // preloaded: the playing track ends at its end and the queue moves on.
                decoding_ = playing_;
            }
        }
        // With a successor queued the music goes on behind this track, and running dry before
        // it comes is a gap in it; otherwise nothing more is expected.
        if (out && !followed) out->setExpectsAudio(false);

        // Lets go of this thread's reference before the wait, which can last as long as no
        // successor is queued.
        item.reset();
        while (!item) {
            {
                std::lock_guard lock(lock_);
                if (generation_ != run || ended_) {
                    if (generation_ == run) feederWaiting_ = true;
                    return;
                }
                if (upcoming_) {
                    // Taking the item and clearing upcoming_ happen under one lock together with
                    // decoding_, so other threads see the successor either as queued or as being
                    // decoded, not as both or neither.
                    item = std::exchange(upcoming_, nullptr);
                    decoding_ = item;
                    feederWaiting_ = false;
                    break;
                }
                feederWaiting_ = true;
            }
            // The successor counted on above was withdrawn before it could be taken, so the output
            // stops expecting audio after all. The exchange makes this happen once, not on each
            // poll.
            if (out && std::exchange(followed, false)) out->setExpectsAudio(false);  // dropped
            std::this_thread::sleep_for(20ms);
        }
    }
}

// Plays one item from startSample to its end. It picks a source stream by codec and start
// position, feeds its blocks to the decoder, and hands each decoded chunk to process, which
// converts it and calls write. An empty success means the track ended, had nothing left to play,
// or the run was replaced; feedLoop tells the last case apart by checking generation_ itself.
std::expected<void, PlaybackEngine::FeedError> PlaybackEngine::feed(const ItemPtr& item,
                                                                    std::uint64_t run) {
    const PlayableTrack& track = item->track;
    auto made = make_stream_decoder(track.codec);
    if (!made) return std::unexpected(made.error().text);
    StreamDecoding& decoder = **made;

    const StreamOpener open = [&](std::int64_t start, std::optional<std::int64_t> end,
                                  std::size_t maxBuffered) {
        auto stream = std::make_shared<ByteStream>(network_, track.url, start, end, maxBuffered);
        // The stream is registered and the run checked under the same lock, so a stream opened
        // just after the run was replaced is cancelled here instead of being left to download.
        std::lock_guard lock(lock_);
        item->streams.push_back(stream);
        if (generation_ != run) stream->cancel();
        return stream;
    };
    const auto wanted = [&] { return current(run); };

    std::shared_ptr<ByteStream> stream;
    std::vector<ByteStream::Block> pending;
    // Frames still to be dropped from the decoder's output before the wanted position is reached;
    // process counts it down.
    std::int64_t skip = 0;
    std::int64_t firstSample = item->startSample;
    const std::int64_t target = item->startSample;
    if (target == 0) {
        stream = item->prefetch ? item->prefetch : open(0, std::nullopt, ByteStream::kWholeFile);
    } else if (auto* pcm = dynamic_cast<PcmStreamDecoder*>(&decoder)) {
        std::vector<std::uint8_t> head;
        auto headStream = open(0, kPcmHeaderLast, ByteStream::kWindow);
        while (true) {
            auto block = headStream->next();
            if (!block) {
                if (!current(run)) return {};
                return std::unexpected(block.error().text());
            }
            if (!*block) break;
            head.insert(head.end(), (*block)->begin(), (*block)->end());
        }
        const auto parsed = parse_pcm_header(head);
        if (const auto* header = std::get_if<PcmHeader>(&parsed)) {
            const auto offset = static_cast<std::size_t>(header->data_offset);
            // The decoder gets just the bytes before the audio data, so that it knows the format;
            // the audio itself then comes from a second stream opened at the target frame.
            auto fed = decoder.feed(std::span(head).first(std::min(offset, head.size())));
            if (!fed) return std::unexpected(fed.error().text);
            // Bits are rounded up to whole bytes: 24-bit stereo gives 2 * ((24 + 7) / 8) = 6 bytes
            // a frame, so a start at frame 44100 skips 264600 bytes.
            const std::int64_t frameBytes = header->channels * ((header->bits + 7) / 8);
            const std::int64_t skipped = frameBytes * target;
            // At or past the last frame nothing is left to read (and a request from there would
            // ask for bytes past the end of the file).
            if (skipped >= pcm->remaining()) return {};
            // The decoder has not seen the skipped bytes, so its count of audio bytes to come must
            // shrink by the same amount.
            pcm->set_remaining(pcm->remaining() - skipped);
            stream = open(header->data_offset + skipped, std::nullopt, ByteStream::kWindow);
        } else {
            // Without a usable header the byte position of a frame is unknown, so everything is
            // decoded from the start and the first target frames are thrown away.
            stream = open(0, std::nullopt, ByteStream::kWholeFile);
            skip = target;
        }
    } else if (track.codec == "alac") {
        stream = open(0, std::nullopt, ByteStream::kWholeFile);
        skip = target;
    } else {
        // The seek can land before the target: first_sample is where the stream begins, skip the
        // frames to drop from there, and pending the blocks it has already downloaded.
        auto start = seek_flac(open, target, wanted);
        if (!start) {
            if (!current(run)) return {};
            return std::unexpected(std::visit(
                [](const auto& failure) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(failure)>, StreamError>)
                        return failure.text();
                    else
                        return failure.text;
                },
                start.error()));
        }
        // At or past the end: nothing is left to play, and the track ends.
        if (!start->stream) return {};
        stream = start->stream;
        pending = std::move(start->pending);
        firstSample = start->first_sample;
        skip = start->skip;
    }
    {
        std::lock_guard lock(lock_);
        item->firstSample = firstSample;
        if (generation_ != run) return {};
    }

    bool prepared = false;
    bool integer = false;
    std::optional<HqResampler> resampler;

    const auto write = [&](const auto* samples, std::size_t count,
                           std::int64_t frames) -> std::expected<void, FeedError> {
        const auto out = output();
        if (!out) return {};
        // The output may take part of the samples or none when its ring is full. The run is
        // checked on every turn, so a full ring cannot hold the thread after the run is replaced.
        std::size_t offset = 0;
        while (offset < count) {
            if (!current(run)) return std::unexpected(cancelledText());
            const std::size_t taken = out->write(run, samples + offset, count - offset);
            if (taken == 0) std::this_thread::sleep_for(10ms);
            offset += taken;
        }
        std::lock_guard lock(lock_);
        // Counted in frames at the output's rate, after resampling, and once the whole block is
        // in. prepareOutput compares this total with framesHeard to know when the buffered audio
        // has played out.
        framesWritten_ += frames;
        return {};
    };

    const auto process = [&](PcmChunk chunk) -> std::expected<void, FeedError> {
        if (chunk.channels <= 0 || chunk.samples.empty()) return {};
        const int channels = chunk.channels;
        if (skip > 0) {
            // skip counts frames while the chunk holds interleaved samples. With skip 1000 and a
            // stereo chunk of 1536 samples, min(1536, 2000) drops the whole chunk and leaves skip
            // at 232; the next chunk loses 464 samples.
            const auto dropped = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(chunk.samples.size()), skip * channels));
            chunk.samples.erase(chunk.samples.begin(),
                                chunk.samples.begin() + static_cast<std::ptrdiff_t>(dropped));
            skip -= static_cast<std::int64_t>(dropped) / channels;
            if (chunk.samples.empty()) return {};
        }
        const int bits = decoder.bits_per_sample();
        // The output is prepared at the first chunk that survives the skip, since the decoder's
        // format is known by then. prepareOutput may wait here until the previous track has been
        // heard, if the format changes.
        if (!prepared) {
            const double sourceRate = decoder.sample_rate().value_or(track.sampleRate);
            // Gain is applied to floats, so integers are asked for only when the gain is exactly
            // 1.
            const bool wantInteger = bits >= 25 && item->gain == 1.0f;
            auto rate = prepareOutput(sourceRate, channels, wantInteger, run);
            if (!rate) {
                std::lock_guard lock(lock_);
                // Tells feedLoop that the output failed rather than the track, which makes it stop
                // there if this item is the one playing.
                if (generation_ == run) item->outputFailed = true;
                return std::unexpected(rate.error());
            }
            const auto out = output();
            integer = out && out->integerMode();
            if (*rate != sourceRate) {
                auto converter = HqResampler::create(sourceRate, *rate, channels);
                if (!converter) return std::unexpected(converter.error().text);
                resampler.emplace(std::move(*converter));
            }
            {
                std::lock_guard lock(lock_);
                // Read after prepareOutput, which can reset framesWritten_ when it opens or
                // restarts the output. A value that is still negative tells feedLoop that none of
                // this item was written.
                item->outputStart = framesWritten_;
                resampling_ = resampler.has_value();
            }
            if (out) {
                out->setExpectsAudio(true);
                out->setProcessing(item->gain != 1.0f || resampler.has_value());
            }
            prepared = true;
        }
        const auto frames = static_cast<std::int64_t>(chunk.samples.size()) / channels;
        if (integer) {
            // Moves the sample to the top of the 32-bit word: 28-bit samples shift by 4, 32-bit
            // ones by 0. No resampler is needed on this path, because prepareOutput keeps integer
            // mode only when the output runs at the source rate.
            const int shift = 32 - std::clamp(bits, 8, 32);
            for (auto& sample : chunk.samples)
                sample = static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << shift);
            return write(chunk.samples.data(), chunk.samples.size(), frames);
        }
        auto samples = chunk.float_samples(bits);
        if (item->gain != 1.0f) {
            for (float& sample : samples)
                sample *= item->gain;
        }
        // Resampling changes the number of samples, so the frame count passed on is taken from the
        // result and not from the decoded chunk.
        if (resampler) samples = resampler->process(samples);
        return write(samples.data(), samples.size(),
                     static_cast<std::int64_t>(samples.size()) / channels);
    };

    // These blocks come before whatever the stream delivers next, so they must be decoded first.
    for (auto& block : pending) {
        auto decoded = decoder.feed(block);
        if (!decoded) return std::unexpected(decoded.error().text);
        if (*decoded) {
            if (auto done = process(std::move(**decoded)); !done) return done;
        }
    }
    while (true) {
        if (!current(run)) return {};
        auto block = stream->next();
        if (!block) {
            if (!current(run)) return {};
            return std::unexpected(block.error().text());
        }
        if (!*block) break;
        auto decoded = decoder.feed(**block);
        if (!decoded) return std::unexpected(decoded.error().text);
        if (*decoded) {
            if (auto done = process(std::move(**decoded)); !done) return done;
        }
    }
    // The decoder may still hold audio at the end of the data; it goes through process before the
    // resampler is flushed, or the resampler would be closed too early.
    auto last = decoder.finish();
    if (!last) return std::unexpected(last.error().text);
    if (*last) {
        if (auto done = process(std::move(**last)); !done) return done;
    }
    if (resampler) {
        // The resampler keeps back some input until it knows that no more follows; without this
        // flush the last moments of a resampled track would be lost.
        resampler->set_final();
        const auto tail = resampler->pull();
        if (!tail.empty()) {
            return write(tail.data(), tail.size(),
                         static_cast<std::int64_t>(tail.size()) / resampler->channels());
        }
    }
    return {};
}

}  // namespace quillet::playback
