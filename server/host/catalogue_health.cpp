#include "server/host/catalogue_health.hpp"

#include <pthread.h>

#include <ctime>
#include <string>
#include <vector>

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

// Where backups were moved out of the pruning, or why they could not be: " kept_in=…" or
// " move_error=…" (not moved, they are pruned like the others: copy them away).
std::string moved_field(const std::filesystem::path& kept_in, const std::string& move_error) {
    if (!move_error.empty()) return " move_error=" + log::escaped(move_error);
    if (!kept_in.empty()) return " kept_in=" + log::escaped(kept_in.native());
    return {};
}

// The catalogue found damaged by SQLite's quick check: the backups from before the damage move
// out of the nightly pruning (the first time), then the damage is reported at ERROR with the
// problems found, the newest backup from before it, the steps to restore it, and where the backups
// were moved now. Returns what the move did.
catalogue::BackupsBeforeDamage keep_backups_and_report_damage(
    const std::vector<std::string>& problems, const std::filesystem::path& backups) {
    const auto moved = catalogue::keep_backups_from_before_damage(backups, local_time_stamp());
    std::string listed;
    for (const auto& problem : problems) {
        if (!listed.empty()) listed += "; ";
        listed += problem;
    }
    log::get("quillet_server")
        ->error(
            "the catalogue is damaged: SQLite's quick check failed, and parts of the library "
            "will fail to load; restore a backup newest_backup={} restore=\"{}\"{} problems={}",
            newest_or_none(backups), catalogue::kRestoreSteps,
            moved_field(moved.kept_in, moved.move_error), log::escaped(listed));
    return moved;
}

}  // namespace

void keep_earlier_catalogue_backups(const std::filesystem::path& data_folder,
                                    const std::filesystem::path& backups, std::string_view stamp) {
    const auto earlier = catalogue::keep_earlier_backups(data_folder, backups, stamp);
    if (!earlier) return;
    log::get("quillet_server")
        ->error(
            "the catalogue is missing or empty but backups exist; starting with a new empty "
            "catalogue (playlists, favourites and undo history are in the backups) "
            "newest_backup={}{} restore=\"{}\"",
            log::escaped(earlier->newest.native()),
            moved_field(earlier->kept_in, earlier->move_error), catalogue::kRestoreSteps);
}

void report_unopenable_catalogue(const catalogue::OpenError& error,
                                 const std::filesystem::path& backups) {
    const auto logger = log::get("quillet_server");
    if (error.file.empty()) {
        logger->error("cannot open library error={}", log::escaped(error.text));
        return;
    }
    logger->error(
        "the catalogue cannot be opened: {} path={} error={} newest_backup={} restore=\"{}\"",
        error.reason, log::escaped(error.file.native()), log::escaped(error.sqlite_error),
        newest_or_none(backups), catalogue::kRestoreSteps);
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return std::string(text, n);
}

NightlyPruning check_before_backup(const std::filesystem::path& catalogue,
                                   const std::filesystem::path& backups, std::stop_token stop) {
    auto problems = catalogue::quick_check(catalogue, stop);
    if (stop.stop_requested()) return NightlyPruning::skip;
    if (!problems) {
        // Whether the backups are from before a damage is not known tonight.
        log::get("quillet_server")
            ->warn("cannot check the catalogue; no backup is pruned tonight error={}",
                   log::escaped(problems.error().message));
        return NightlyPruning::keep_all;
    }
    if (problems->empty()) {
        catalogue::forget_damage(backups);
        return NightlyPruning::prune;
    }
    const auto moved = keep_backups_and_report_damage(*problems, backups);
    return moved.move_error.empty() ? NightlyPruning::prune : NightlyPruning::keep_all;
}

CatalogueCheck::CatalogueCheck(std::filesystem::path catalogue, std::filesystem::path backups)
    : thread_(
          [catalogue = std::move(catalogue), backups = std::move(backups)](std::stop_token stop) {
              ::pthread_setname_np(::pthread_self(), "catalogue-check");
              auto problems = catalogue::quick_check(catalogue, stop);
              if (stop.stop_requested()) return;
              if (!problems) {
                  log::get("quillet_server")
                      ->warn("cannot check the catalogue error={}", problems.error().message);
                  return;
              }
              if (problems->empty()) return;
              keep_backups_and_report_damage(*problems, backups);
          }) {}

}  // namespace quillet::host
