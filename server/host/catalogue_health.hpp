#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "server/catalogue/library.hpp"

// What the server does for a catalogue that is not what it was: one missing or emptied while its
// backups are still there, one that opens but is damaged, and one that cannot be opened at all.
namespace quillet::host {

// Before the catalogue is opened: when "library.db" is missing or empty while `backups` holds
// backups, the server still starts with a new catalogue, but says so at ERROR, naming the newest
// backup and how to restore it, and moves the backups out of reach of the nightly pruning
// (catalogue::keep_earlier_backups) so that they can still be restored weeks later. `stamp`
// names the folder they move into.
void keep_earlier_catalogue_backups(const std::filesystem::path& data_folder,
                                    const std::filesystem::path& backups, std::string_view stamp);

// When the catalogue cannot be opened: says at ERROR which file, why, the newest backup and the
// steps to restore it, before start-up stops.
void report_unopenable_catalogue(const catalogue::OpenError& error,
                                 const std::filesystem::path& backups);

// The local date and time as "%Y%m%d-%H%M%S".
std::string local_time_stamp();

// What a night may prune once it has backed up the catalogue.
enum class NightlyPruning {
    prune,     // the oldest backups beyond the newest 7
    keep_all,  // nothing: backups from before a damage would be within its reach
    skip,      // no backup at all: the server is stopping
};

// The night's look at the catalogue before its backup: SQLite's quick check. While it fails, the
// damage is reported each night and the backups from before it are moved out of the pruning
// (catalogue::keep_backups_from_before_damage); once it passes again, the backups are ordinary
// ones. Blocks for as long as the check reads the catalogue; `stop` interrupts it.
NightlyPruning check_before_backup(const std::filesystem::path& catalogue,
                                   const std::filesystem::path& backups, std::stop_token stop);

// SQLite's quick check of the catalogue on a thread of its own, started once the server listens
// so that start-up does not wait for it; a damaged catalogue (many replies would fail) is reported
// once at ERROR with the newest backup and the steps to restore it, and the backups from before
// the damage are moved out of the nightly pruning. The destructor interrupts a check still
// running.
class CatalogueCheck {
  public:
    CatalogueCheck(std::filesystem::path catalogue, std::filesystem::path backups);

  private:
    std::jthread thread_;
};

}  // namespace quillet::host
