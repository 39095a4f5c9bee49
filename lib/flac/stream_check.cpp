/*
 * Runs libFLAC through a file's metadata and on to its first audio frame, keeping only whether
 * something was refused. The callbacks share one Check on check_stream's stack, which looks at it
 * after each libFLAC call and stops at the first error or the first frame. Audio after that frame
 * is not decoded.
 */
#include "lib/flac/stream_check.hpp"

#include <memory>

#include <FLAC/stream_decoder.h>

namespace quillet::flac {

namespace {

struct Check {
    std::string error;
    bool got_frame = false;
};

FLAC__StreamDecoderWriteStatus note_frame(const FLAC__StreamDecoder*, const FLAC__Frame*,
                                          const FLAC__int32* const[], void* user) {
    static_cast<Check*>(user)->got_frame = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC has parsed a block before it calls this, so there is nothing left to do; contents it
// refuses show up as an error or a failed call.
void ignore_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    auto* check = static_cast<Check*>(user);
    if (check->error.empty()) check->error = FLAC__StreamDecoderErrorStatusString[status];
}

// Deleting also finishes the decoder and closes its file, on every return path.
struct DecoderDelete {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

std::expected<void, std::string> check_stream(const std::filesystem::path& path) {
    std::unique_ptr<FLAC__StreamDecoder, DecoderDelete> decoder(FLAC__stream_decoder_new());
    if (!decoder) return std::unexpected("cannot create a FLAC decoder");
    // By default libFLAC skips the blocks nobody asked for, and with them the checks of their
    // contents that a player reading tags or covers meets.
    FLAC__stream_decoder_set_metadata_respond_all(decoder.get());
    Check check;
    const auto init = FLAC__stream_decoder_init_file(decoder.get(), path.c_str(), &note_frame,
                                                     &ignore_metadata, &note_error, &check);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return std::unexpected(std::string(FLAC__StreamDecoderInitStatusString[init]));
    }
    // Reads the state when called, not when defined, so it describes the call that has just
    // failed.
    const auto state_text = [&] {
        return std::string(
            FLAC__StreamDecoderStateString[FLAC__stream_decoder_get_state(decoder.get())]);
    };
    // A failure that note_error has already described falls through to the last check, which
    // returns the more specific text.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) && check.error.empty()) {
        return std::unexpected(state_text());
    }
    // Each step may succeed without giving a frame, hence the loop. The end-of-stream test stops
    // it for a stream with no audio, which then passes.
    while (check.error.empty() && !check.got_frame &&
           FLAC__stream_decoder_get_state(decoder.get()) != FLAC__STREAM_DECODER_END_OF_STREAM) {
        if (!FLAC__stream_decoder_process_single(decoder.get()) && check.error.empty()) {
            return std::unexpected(state_text());
        }
    }
    if (!check.error.empty()) return std::unexpected(check.error);
    return {};
}

}  // namespace quillet::flac
