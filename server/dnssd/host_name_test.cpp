/*
 * Puts a shell script named `hostname` alone on the search path and checks what host_name makes of
 * its output. The path belongs to the whole test process, so it is put back at the end of each
 * scope.
 */
#include "server/dnssd/host_name.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "formats/audio_fixture.hpp"

namespace quillet::dnssd {
namespace {

// Puts only `folder` on the search path while it lives.
class SearchPath {
  public:
    explicit SearchPath(const std::filesystem::path& folder) {
        // Copied before setenv, which may invalidate the pointer that getenv gave.
        if (const char* path = std::getenv("PATH")) saved_ = path;
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~SearchPath() {
        if (saved_) {
            ::setenv("PATH", saved_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

  private:
    // Empty when PATH was not set at all, so that the destructor removes it again instead of
    // leaving an empty one.
    std::optional<std::string> saved_;
};

// A `hostname` in `folder` that runs this shell script.
void fake_hostname(const std::filesystem::path& folder, const std::string& script) {
    const auto path = folder / "hostname";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anything runs it. Its shell is named by full path and needs no search path.
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    ::chmod(path.c_str(), 0755);
}

TEST(HostName, IsWhatTheHostnameCommandPrintsTrimmedWhateverItsExitStatus) {
    // The byte \377 (0xFF) cannot occur in UTF-8, so that output is refused as a whole.
    const struct {
        const char* script;
        const char* name;
    } cases[] = {
        {"echo studio-mac", "studio-mac"},
        {"printf '  Living Room \\n\\n'", "Living Room"},
        {"echo nas; exit 3", "nas"},
        {"printf ' \\t\\n'", "Quillet"},
        {"exit 0", "Quillet"},
        {"printf 'bad\\377name'", "Quillet"},
    };
    for (const auto& c : cases) {
        formats::testing::TempDir dir;
        fake_hostname(dir.path(), c.script);
        // Declared after the folder, so the path is restored before the folder goes.
        SearchPath path(dir.path());
        EXPECT_EQ(host_name(), c.name) << c.script;
    }
}

TEST(HostName, IsQuilletWhenThereIsNoHostnameCommand) {
    formats::testing::TempDir empty;
    SearchPath path(empty.path());
    EXPECT_EQ(host_name(), "Quillet");
}

}  // namespace
}  // namespace quillet::dnssd
