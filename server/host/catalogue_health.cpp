#include "server/host/catalogue_health.hpp"

#include <pthread.h>

#include <ctime>
#include <string>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/catalogue/earlier_backups.hpp"
#include "server/catalogue/quick_check.hpp"

namespace quillet::host {

namespace {

std::string newest_or_none(const std::filesystem::path& backups) {
    auto newest = catalogue::newest_backup(backups);
    return newest ? log::escaped(newest->native()) : "none";
}

}  // namespace

void keep_earlier_catalogue_backups(const std::filesystem::path& data_folder,
                                    const std::filesystem::path& backups, std::string_view stamp) {
    const auto earlier = catalogue::keep_earlier_backups(data_folder, backups, stamp);
    if (!earlier) return;
    std::string moved;
    if (!earlier->kept_in.empty()) moved = " kept_in=" + log::escaped(earlier->kept_in.native());
    // Not moved, they are pruned like the new catalogue's backups: copy them away.
    if (!earlier->move_error.empty()) moved = " move_error=" + log::escaped(earlier->move_error);
    log::get("quillet_server")
        ->error(
            "the catalogue is missing or empty but backups exist; starting with a new empty "
            "catalogue (playlists, favourites and undo history are in the backups) "
            "newest_backup={}{} restore=\"{}\"",
            log::escaped(earlier->newest.native()), moved, catalogue::kRestoreSteps);
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return std::string(text, n);
}

CatalogueCheck::CatalogueCheck(std::filesystem::path catalogue, std::filesystem::path backups)
    : thread_(
          [catalogue = std::move(catalogue), backups = std::move(backups)](std::stop_token stop) {
              ::pthread_setname_np(::pthread_self(), "catalogue-check");
              auto problems = catalogue::quick_check(catalogue, stop);
              if (stop.stop_requested()) return;
              const auto logger = log::get("quillet_server");
              if (!problems) {
                  logger->warn("cannot check the catalogue error={}", problems.error().message);
                  return;
              }
              if (problems->empty()) return;
              std::string listed;
              for (const auto& problem : *problems) {
                  if (!listed.empty()) listed += "; ";
                  listed += problem;
              }
              logger->error(
                  "the catalogue is damaged: SQLite's quick check failed, and parts of the library "
                  "will fail to load; restore a backup newest_backup={} restore=\"{}\" problems={}",
                  newest_or_none(backups), catalogue::kRestoreSteps, log::escaped(listed));
          }) {}

}  // namespace quillet::host
