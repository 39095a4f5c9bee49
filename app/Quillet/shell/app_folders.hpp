#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QProcessEnvironment>
#include <QString>

namespace quillet::app {

// The folders the app keeps its files in, after the XDG base directory rules: a variable counts
// only when it holds an absolute path, else the default below the home folder applies.
struct AppFolders {
    QString configHome;  // $XDG_CONFIG_HOME, else ~/.config
    QString dataHome;    // $XDG_DATA_HOME, else ~/.local/share
    QString stateHome;   // $XDG_STATE_HOME, else ~/.local/state
    // The user's own folder of the running copy (its lock and the socket a second launch asks
    // through): $XDG_RUNTIME_DIR/quillet, else quillet-<uid> in the temporary folder, so that
    // each user of the machine has one.
    QString instanceFolder;
    QString home;

    static AppFolders from(const QProcessEnvironment& environment, uid_t user = ::getuid());

    QString settingsFile() const { return configHome + "/quillet/settings.json"; }
    // The player endpoint's own settings (its id, output device, equaliser).
    QString playerSettingsFile() const { return configHome + "/quillet/player.json"; }
    QString serverLog() const { return stateHome + "/quillet/server.log"; }
    // Where the server the app carries keeps its catalogue (the server's own local-mode default).
    QString serverData() const { return dataHome + "/quillet/server"; }
    QString defaultMusicFolder() const { return home + "/Music"; }
};

}  // namespace quillet::app
