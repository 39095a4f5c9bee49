// A small program that rewrites one file the way the server does, for the tests that must run a
// write in another process: as another user, or killed at a chosen point of the rewrite.
//
//   tagwrite_helper edit <file> <title> [<step> [<piece>]]
//   tagwrite_helper cover <file> <JPEG file> [<step> [<piece>]]   (sets the front cover)
//   tagwrite_helper strip <file> [<step> [<piece>]]
//   tagwrite_helper restore-id3 <file> <prefix file> <hash> [<step> [<piece>]]
//   tagwrite_helper loop <file>            (edits forever, alternating two titles)
//   tagwrite_helper undo <data folder> <track id> [<step> [<piece>]]
//                                          (undoes the track's newest tag edit in that catalogue)
//   tagwrite_helper edit-track <data folder> <track id> <title> [<step> [<piece>]]
//   tagwrite_helper repair-track <data folder> <track id>
//                                          (a catalogue track's edit or ID3 repair, with its
//                                          backup)
//
// With <step> (a number of tagwriter::Step), the process kills itself with SIGKILL when the
// rewrite reaches that step (for the copying step, at its <piece>-th piece); with "stop:" before
// the number it stops itself there with SIGSTOP instead, to go on at SIGCONT. Exit status 0 means
// done, 1 a write error whose text is printed, 2 a usage error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "server/tagwriter/id3_repair.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/metadata_write.hpp"
#include "server/tagwriter/tag_edits.hpp"

namespace {

using namespace quillet::tagwriter;

StepObserver killer(int argc, char** argv, int first) {
    if (argc <= first) return {};
    std::string_view at = argv[first];
    const bool stop = at.starts_with("stop:");
    if (stop) at.remove_prefix(5);
    const int step = std::atoi(std::string(at).c_str());
    const int piece = argc > first + 1 ? std::atoi(argv[first + 1]) : 1;
    return [step, piece, signal = stop ? SIGSTOP : SIGKILL, seen = 0](Step reached) mutable {
        // Stops once, at that piece; goes on after it.
        if (static_cast<int>(reached) == step && ++seen == piece) std::raise(signal);
    };
}

int report(const std::expected<void, WriteError>& result) {
    if (result) return 0;
    std::printf("%s\n", result.error().message().c_str());
    return 1;
}

std::expected<void, WriteError> edit(const char* path, const char* title,
                                     const StepObserver& observer) {
    const FieldChange changes[] = {{"TITLE", {title}, {}}};
    auto written = write_metadata_guarded(path, changes, CoverEdit{CoverEdit::Keep{}}, std::nullopt,
                                          {}, observer);
    if (!written) return std::unexpected(written.error());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string command = argv[1];
    const char* path = argv[2];
    if (command == "edit" && argc >= 4) return report(edit(path, argv[3], killer(argc, argv, 4)));
    if (command == "cover" && argc >= 4) {
        std::ifstream in(argv[3], std::ios::binary);
        CoverEdit::Set picture{"image/jpeg", Bytes{std::istreambuf_iterator<char>(in), {}}, 1, 1,
                               24};
        auto written = write_metadata_guarded(path, {}, CoverEdit{std::move(picture)}, std::nullopt,
                                              {}, killer(argc, argv, 4));
        if (!written) return report(std::unexpected(written.error()));
        return 0;
    }
    if (command == "strip") {
        auto stripped = strip_id3(path, {}, killer(argc, argv, 3));
        if (!stripped) return report(std::unexpected(stripped.error()));
        return 0;
    }
    if (command == "restore-id3" && argc >= 5) {
        std::ifstream in(argv[3], std::ios::binary);
        const Bytes prefix{std::istreambuf_iterator<char>(in), {}};
        return report(restore_id3(path, prefix, argv[4], killer(argc, argv, 5)));
    }
    if (command == "undo" && argc >= 4) {
        auto library = quillet::catalogue::Library::open(path);
        if (!library) return 2;
        auto undone = undo_tag_edit(**library, std::atoll(argv[3]), killer(argc, argv, 4));
        if (undone) return 0;
        std::printf("%s\n", undone.error().c_str());
        return 1;
    }
    if ((command == "edit-track" && argc >= 5) || (command == "repair-track" && argc >= 4)) {
        auto library = quillet::catalogue::Library::open(path);
        if (!library) return 2;
        const std::int64_t ids[] = {std::atoll(argv[3])};
        quillet::model::TagEdit edit;
        if (command == "edit-track") edit.title = argv[4];
        auto done = command == "edit-track"
                        ? edit_tags(**library, ids, edit, CoverRequest::from(std::nullopt, false),
                                    false, killer(argc, argv, 5))
                        : repair_id3(**library, ids, false);
        if (!done || done->results[0].status != quillet::model::TagStatus::changed) return 1;
        return 0;
    }
    if (command == "loop") {
        for (bool odd = false;; odd = !odd) {
            if (auto done = edit(path, odd ? "Loop B" : "Loop A", {}); !done) return report(done);
        }
    }
    return 2;
}
