/*
 * Works out the app's folders from an environment and a user id. The XDG variables pass through
 * one filter that yields either the absolute path they hold or a fallback.
 */
#include "app/Quillet/shell/app_folders.hpp"

#include <QDir>

namespace quillet::app {

namespace {

// An unset variable reads as an empty string, which is not absolute, so unset, empty and relative
// values all give `fallback`.
QString absoluteOr(const QProcessEnvironment& environment, const QString& variable,
                   const QString& fallback) {
    const QString value = environment.value(variable);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

}  // namespace

AppFolders AppFolders::from(const QProcessEnvironment& environment, uid_t user) {
    const QString home = environment.value(QStringLiteral("HOME"), QDir::homePath());
    // An empty result means no usable runtime folder; user 1000 then gets quillet-1000 in the
    // temporary folder.
    const QString runtime = absoluteOr(environment, QStringLiteral("XDG_RUNTIME_DIR"), QString());
    return {
        .configHome = absoluteOr(environment, QStringLiteral("XDG_CONFIG_HOME"), home + "/.config"),
        .dataHome =
            absoluteOr(environment, QStringLiteral("XDG_DATA_HOME"), home + "/.local/share"),
        .stateHome =
            absoluteOr(environment, QStringLiteral("XDG_STATE_HOME"), home + "/.local/state"),
        .instanceFolder = runtime.isEmpty() ? QDir::tempPath() + "/quillet-" + QString::number(user)
                                            : runtime + "/quillet",
        .home = home,
    };
}

}  // namespace quillet::app
