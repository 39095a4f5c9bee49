/*
 * Checks the folder rules on environments filled by hand, so that the XDG variables of the session
 * running the tests play no part.
 */
#include "app/Quillet/shell/app_folders.hpp"

#include <gtest/gtest.h>
#include <QDir>

namespace quillet::app {
namespace {

// State and runtime hold absolute paths and are used; data is relative and config is empty, so
// both fall back below /home/ann.
TEST(AppFolders, XdgVariablesCountOnlyAsAbsolutePaths) {
    QProcessEnvironment environment;
    environment.insert("HOME", "/home/ann");
    environment.insert("XDG_STATE_HOME", "/var/state/ann");
    environment.insert("XDG_DATA_HOME", "relative/data");
    environment.insert("XDG_CONFIG_HOME", "");
    environment.insert("XDG_RUNTIME_DIR", "/run/user/1000");
    const AppFolders folders = AppFolders::from(environment);
    EXPECT_EQ(folders.serverLog(), "/var/state/ann/quillet/server.log");
    EXPECT_EQ(folders.serverData(), "/home/ann/.local/share/quillet/server");
    EXPECT_EQ(folders.settingsFile(), "/home/ann/.config/quillet/settings.json");
    EXPECT_EQ(folders.instanceFolder, "/run/user/1000/quillet");
    EXPECT_EQ(folders.defaultMusicFolder(), "/home/ann/Music");
}

TEST(AppFolders, WithoutRuntimeDirEachUserHasAnInstanceFolderInTheTemporaryFolder) {
    QProcessEnvironment environment;
    environment.insert("HOME", "/home/ann");
    // The expected path asks QDir::tempPath() as the code does, so the test holds wherever the
    // temporary folder is.
    EXPECT_EQ(AppFolders::from(environment, 1000).instanceFolder,
              QDir::tempPath() + "/quillet-1000");
    EXPECT_EQ(AppFolders::from(environment, 1001).instanceFolder,
              QDir::tempPath() + "/quillet-1001");
    // The user id is left to its default here, since the log path does not depend on it.
    EXPECT_EQ(AppFolders::from(environment).serverLog(),
              "/home/ann/.local/state/quillet/server.log");
}

}  // namespace
}  // namespace quillet::app
