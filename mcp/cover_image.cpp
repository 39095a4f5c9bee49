#include "mcp/cover_image.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/io/file_descriptor.hpp"

namespace quillet::mcp::tools {

namespace {

constexpr std::uint64_t max_image_bytes = 16777216;

bool has_image_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return false;
    std::string extension;
    for (const char c : path.substr(dot + 1))
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == "jpg" || extension == "jpeg" || extension == "png";
}

bool has_image_signature(std::string_view bytes) {
    constexpr std::string_view jpeg = "\xFF\xD8\xFF";
    constexpr std::string_view png = "\x89PNG\r\n\x1A\n";
    return bytes.starts_with(jpeg) || bytes.starts_with(png);
}

ToolError cannot_read(std::string_view path, std::string_view reason) {
    return ToolError{fmt::format("cannot read {}: {}", path, reason)};
}

ToolError too_large(std::uint64_t size) {
    return ToolError{fmt::format("the image is {} MB; the limit is 16 MB", size / 1048576)};
}

ToolError refused(std::string_view path, std::string_view why) {
    return ToolError{fmt::format("refused {}: {}", path, why)};
}

}  // namespace

std::expected<std::string, ToolError> read_cover_image(const std::string& path) {
    if (!has_image_extension(path))
        return std::unexpected(refused(path, "only .jpg, .jpeg and .png files are sent as covers"));
    // Opened without blocking and judged by the opened file itself, so that a pipe or device
    // put in the file's place after a check is never read from.
    io::UniqueFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.is_open()) return std::unexpected(cannot_read(path, io::error_text(errno)));
    struct stat meta {};
    if (::fstat(file.get(), &meta) != 0)
        return std::unexpected(cannot_read(path, io::error_text(errno)));
    if (!S_ISREG(meta.st_mode)) return std::unexpected(refused(path, "not a regular file"));
    const auto size = static_cast<std::uint64_t>(meta.st_size);
    if (size > max_image_bytes) return std::unexpected(too_large(size));
    std::string bytes(size, '\0');
    const auto got =
        file.read_at(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (!got) return std::unexpected(cannot_read(path, got.error()));
    bytes.resize(*got);
    if (!has_image_signature(bytes))
        return std::unexpected(refused(path, "it is not a JPEG or PNG image"));
    return bytes;
}

}  // namespace quillet::mcp::tools
