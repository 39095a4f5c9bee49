/*
 * Recognises an ID3v2 tag in front of a FLAC stream, cuts it off and puts it back. Both directions
 * are one operation, a header followed by the old file from an offset: stripping passes an empty
 * header and the tag's length, restoring passes the saved tag and offset 0. Each makes its own
 * checks first, the tag's bounds or the whole-file hash, and then goes through replace_with_prefix
 * to replace_guarded. The overloads that take a path open the file and forward to those that take
 * an OpenTarget.
 */
#include "server/tagwriter/id3_strip.hpp"

#include <array>

#include "core/hash/blake3.hpp"
#include "core/io/file_descriptor.hpp"

namespace quillet::tagwriter {

bool has_id3(const std::filesystem::path& path) {
    auto file = io::open_read(path);
    return file && has_id3(*file);
}

std::expected<std::string, std::string> hash_from(io::FileDescriptor file, std::uint64_t offset) {
    hash::Hasher hasher;
    // One buffer of 1 MiB serves the whole file, so memory use does not grow with the file's size.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        auto got = file.read_at(offset, buffer);
        if (!got) return std::unexpected(got.error());
        // Only a read of zero bytes ends the loop. A short read is hashed for what it gave, and
        // the next one starts right behind it.
        if (*got == 0) break;
        hasher.update(std::span(buffer).first(*got));
        offset += *got;
    }
    return hash::hex(hasher.finish());
}

bool has_id3(io::FileDescriptor file) {
    // An ID3v2 header is ten bytes long, so a file of nine bytes gives false whatever it holds.
    std::array<std::uint8_t, 10> start{};
    auto got = file.read_at(0, start);
    return got && *got == start.size() && start[0] == 'I' && start[1] == 'D' && start[2] == '3';
}

}  // namespace quillet::tagwriter

namespace quillet::tagwriter {

namespace {

std::unexpected<WriteError> needs_repair(std::string reason) {
    return std::unexpected(WriteError{WriteError::NeedsRepair{std::move(reason)}});
}

std::unexpected<WriteError> io_text(const std::string& text) {
    return std::unexpected(WriteError{WriteError::Io{{0, text}}});
}

}  // namespace

std::expected<std::string, WriteError> replace_with_prefix(const OpenTarget& target, View header,
                                                           std::uint64_t offset,
                                                           const CommitHook& hook,
                                                           const StepObserver& observer) {
    // The whole-file hash is always asked for, since the backup hook and the callers need it. No
    // CopyCheck is passed, so the new file is judged by the read-back comparison alone.
    return replace_guarded(target, header, offset, true, {}, hook, observer);
}

std::expected<Id3Stripped, WriteError> strip_id3(const std::filesystem::path& path,
                                                 const Id3BackupHook& backup,
                                                 const StepObserver& observer) {
    auto target = open_target(path);
    if (!target) return std::unexpected(target.error());
    return strip_id3(*target, backup, observer);
}

std::expected<Id3Stripped, WriteError> strip_id3(const OpenTarget& target,
                                                 const Id3BackupHook& backup,
                                                 const StepObserver& observer) {
    std::array<std::uint8_t, 10> header{};
    auto got = target.file.read_at(0, header);
    if (!got || *got != header.size()) return needs_repair("file too short");
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') {
        return needs_repair("the file has no ID3 tag");
    }
    // Each size byte carries seven bits, with the top bit masked off. Bytes 00 00 03 74 (hex) give
    // 3 * 128 + 116 = 500.
    const std::uint64_t size = (std::uint64_t{header[6] & 0x7Fu} << 21) |
                               (std::uint64_t{header[7] & 0x7Fu} << 14) |
                               (std::uint64_t{header[8] & 0x7Fu} << 7) | (header[9] & 0x7Fu);
    // The stored size counts neither the ten-byte header nor the optional ten-byte footer, which
    // flag 0x10 announces. A size of 500 thus makes 510 bytes, or 520 with a footer.
    const std::uint64_t length = 10 + size + ((header[5] & 0x10) ? 10 : 0);
    // A length past the end of the file is refused before anything is allocated for it.
    if (length > static_cast<std::uint64_t>(target.snapshot.st_size)) {
        return needs_repair("truncated ID3 tag");
    }
    Bytes prefix(length);
    got = target.file.read_at(0, prefix);
    // The size check used the snapshot from when the file was opened; a file cut short since then
    // shows up here as a short read.
    if (!got || *got != length) return needs_repair("truncated ID3 tag");
    std::array<std::uint8_t, 4> marker{};
    got = target.file.read_at(length, marker);
    // Also refuses a tag that reaches exactly to the end of the file, and a second tag behind the
    // first.
    if (!got || *got != 4 || marker != std::array<std::uint8_t, 4>{'f', 'L', 'a', 'C'}) {
        return needs_repair("no fLaC marker after the ID3 tag");
    }
    auto hash = replace_with_prefix(
        target, {}, length,
        [&](const std::string& written_hash) -> std::expected<void, WriteError> {
            // Without a backup hook the strip goes ahead and the removed bytes are only returned.
            return backup ? backup(prefix, written_hash) : std::expected<void, WriteError>{};
        },
        observer);
    if (!hash) return std::unexpected(hash.error());
    // `prefix` may be moved only now, because the hook above refers to it during the rewrite.
    return Id3Stripped{std::move(prefix), std::move(*hash)};
}

std::expected<void, WriteError> restore_id3(const std::filesystem::path& path, View prefix,
                                            const std::string& expected_hash,
                                            const StepObserver& observer) {
    auto target = open_target(path);
    if (!target) return std::unexpected(target.error());
    return restore_id3(*target, prefix, expected_hash, observer);
}

std::expected<void, WriteError> restore_id3(const OpenTarget& target, View prefix,
                                            const std::string& expected_hash,
                                            const StepObserver& observer) {
    auto hash_now = hash_from(target.file, 0);
    if (!hash_now) return io_text(hash_now.error());
    // Hashed before anything is written, so the tag cannot end up in front of a stream it was not
    // taken from.
    if (*hash_now != expected_hash) {
        return std::unexpected(WriteError{WriteError::Changed{}});
    }
    auto hash = replace_with_prefix(target, prefix, 0, {}, observer);
    if (!hash) return std::unexpected(hash.error());
    return {};
}

}  // namespace quillet::tagwriter
