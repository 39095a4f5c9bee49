#include "server/scanner/rewrite_leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/io/file_descriptor.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"

namespace quillet::scanner {

bool is_rewrite_temp_name(std::string_view name) {
    if (name.size() != kRewriteTempPrefix.size() + 6 || !name.starts_with(kRewriteTempPrefix)) {
        return false;
    }
    for (const char c : name.substr(kRewriteTempPrefix.size())) {
        const bool alphanumeric =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

void remove_rewrite_leftovers(catalogue::Library& library,
                              const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return;
    // The tag writer's own rescans hold the lock already and get it again: their rewrite is over.
    const auto no_rewrite = library.try_lock_tag_writes();
    if (!no_rewrite.owns_lock()) return;
    const auto logger = log::get("scanner");
    for (const auto& path : paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) != 0) {
            logger->warn(
                "cannot remove the temporary file of an interrupted rewrite path={} error={}",
                log::escaped(path.native()), io::error_text(errno));
            continue;
        }
        logger->info("removed the temporary file of an interrupted rewrite path={} bytes={}",
                     log::escaped(path.native()), st.st_size);
    }
}

}  // namespace quillet::scanner
