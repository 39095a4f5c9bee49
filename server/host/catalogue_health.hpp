#pragma once

#include <filesystem>
#include <string_view>
#include <thread>

// What start-up does for a catalogue that is not what it was: one missing or emptied while its
// backups are still there, and one that opens but is damaged.
namespace quillet::host {

// Before the catalogue is opened: when "library.db" is missing or empty while `backups` holds
// backups, the server still starts with a new catalogue, but says so at ERROR, naming the newest
// backup and how to restore it, and moves the backups out of reach of the nightly pruning
// (catalogue::keep_earlier_backups) so that they can still be restored weeks later. `stamp`
// names the folder they move into.
void keep_earlier_catalogue_backups(const std::filesystem::path& data_folder,
                                    const std::filesystem::path& backups, std::string_view stamp);

// The local date and time as "%Y%m%d-%H%M%S".
std::string local_time_stamp();

// SQLite's quick check of the catalogue on a thread of its own, started once the server listens
// so that start-up does not wait for it; a damaged catalogue (many replies would fail) is reported
// once at ERROR with the newest backup and the steps to restore it. The destructor interrupts a
// check still running.
class CatalogueCheck {
  public:
    CatalogueCheck(std::filesystem::path catalogue, std::filesystem::path backups);

  private:
    std::jthread thread_;
};

}  // namespace quillet::host
