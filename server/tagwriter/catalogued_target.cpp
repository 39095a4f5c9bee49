/*
 * Opens a catalogue track's file for a rewrite, with the catalogue check running as a callback
 * inside open_target. A NotCatalogued refusal is logged here with its reason; other errors are
 * not, and each goes back to the caller unchanged.
 */
#include "server/tagwriter/catalogued_target.hpp"

#include "core/log/log.hpp"
#include "server/catalogue/track_file_check.hpp"

namespace quillet::tagwriter {

std::expected<OpenTarget, WriteError> open_catalogued(const catalogue::TrackFile& track) {
    auto target = open_target(track.path, [&](io::FileDescriptor file) {
        return catalogue::check_track_file(file, track);
    });
    if (!target) {
        if (const auto* refused = std::get_if<WriteError::NotCatalogued>(&target.error().value)) {
            log::get("tagwriter")
                ->warn(
                    "refusing to rewrite a file that is not the catalogued one path={} "
                    "reason={}",
                    track.path.string(), refused->reason);
        }
    }
    return target;
}

}  // namespace quillet::tagwriter
