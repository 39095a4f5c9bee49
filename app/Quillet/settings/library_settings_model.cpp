/*
 * Turns the app model's state into the labels, indexes and texts the Library settings show, and
 * passes the user's choices back to it. The source list is rebuilt from the discovered servers and
 * the current source on each call, so the labels, the selected index and the index being set all
 * depend on the same order. Changes return as signals of the app model, which the constructor
 * forwards. Only the typed address and the message about a refused folder are kept here.
 */
#include "app/Quillet/settings/library_settings_model.hpp"

#include "app/Quillet/settings/local_address.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletKit/link/server_address.hpp"

namespace quillet::app {

// The source list depends on both the current source and the discovered servers, so either change
// is reported as `sourcesChanged`. The app model is held by reference and must outlive this
// object.
LibrarySettingsModel::LibrarySettingsModel(AppModel& app, AddressReader localAddress,
                                           QObject* parent)
    : QObject(parent), app_(app), localAddress_(std::move(localAddress)) {
    connect(&app_, &AppModel::sourceChanged, this, &LibrarySettingsModel::sourcesChanged);
    connect(&app_, &AppModel::discoveredChanged, this, &LibrarySettingsModel::sourcesChanged);
    connect(&app_, &AppModel::localMusicFolderChanged, this,
            &LibrarySettingsModel::musicFolderChanged);
    connect(&app_, &AppModel::allowRemoteChanged, this, &LibrarySettingsModel::allowRemoteChanged);
    connect(&app_, &AppModel::infoChanged, this, &LibrarySettingsModel::infoChanged);
}

// The parameter `app` does not hide the namespace here: a name before `::` is looked up among
// namespaces and types only.
LibrarySettingsModel::LibrarySettingsModel(AppModel& app, QObject* parent)
    : LibrarySettingsModel(app, &app::localAddress, parent) {}

std::vector<LibrarySource> LibrarySettingsModel::sources() const {
    std::vector<LibrarySource> sources{LibrarySource::local()};
    bool currentFound = false;
    // Null when the current source is this computer; the tests of `current` below rely on that.
    const auto* current = app_.source().remote();
    for (const auto& server : app_.discovered()) {
        sources.push_back(LibrarySource::remote(server.name, server.url));
        currentFound = currentFound || (current && current->url == server.url);
    }
    // Without this entry a typed server that discovery has not found would be missing from the
    // picker. It must stay last, since `sourceLabels()` tells the kinds apart by position.
    if (current && !currentFound) sources.push_back(app_.source());
    return sources;
}

QStringList LibrarySettingsModel::sourceLabels() const {
    QStringList labels;
    const auto& discovered = app_.discovered();
    const auto sources = this->sources();
    // With two servers discovered and a typed one in use, index 0 is this computer, 1 and 2 get
    // the network suffix and 3 shows its plain name.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i == 0)
            labels << sources[i].label();
        else if (i <= discovered.size())
            labels << tr("%1 (network)").arg(sources[i].remote()->name);
        else
            labels << sources[i].remote()->name;
    }
    return labels;
}

int LibrarySettingsModel::sourceIndex() const {
    const auto sources = this->sources();
    // Compares whole sources, whereas `sources()` compares addresses only. A typed server later
    // discovered under another name therefore matches no entry and gives -1.
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i] == app_.source()) return int(i);
    return -1;
}

void LibrarySettingsModel::setSourceIndex(int index) {
    const auto sources = this->sources();
    // A picker with no selection may pass -1, and the list may have shrunk since it was shown;
    // both leave the source alone.
    if (index < 0 || index >= int(sources.size())) return;
    app_.switchSource(sources[std::size_t(index)]);
}

QString LibrarySettingsModel::discoveryStatus() const {
    const auto count = app_.discovered().size();
    if (count == 0) return tr("No servers found on the network yet.");
    return tr("Found %1 server(s) with Bonjour.").arg(qulonglong(count));
}

void LibrarySettingsModel::setManualURL(const QString& text) {
    if (text == manualURL_) return;
    manualURL_ = text;
    emit manualURLChanged();
}

bool LibrarySettingsModel::connectEnabled() const {
    return kit::parseServerAddress(manualURL_).has_value();
}

// Parses again instead of relying on `connectEnabled()`, as QML can call this at any time. The
// host serves as the name, since a typed address brings no other.
void LibrarySettingsModel::connectToAddress() {
    const auto url = kit::parseServerAddress(manualURL_);
    if (!url) return;
    QString name = url->host(QUrl::FullyEncoded);
    if (name.isEmpty()) name = tr("Server");
    app_.switchSource(LibrarySource::remote(name, *url));
}

QString LibrarySettingsModel::musicFolder() const {
    return app_.localMusicFolder();
}

QUrl LibrarySettingsModel::musicFolderUrl() const {
    return QUrl::fromLocalFile(app_.localMusicFolder());
}

void LibrarySettingsModel::chooseFolder(const QUrl& folder) {
    if (!folder.isLocalFile()) return;
    QString path = folder.toLocalFile();
    // "/srv/music/" becomes "/srv/music", while the root "/" keeps its only character.
    if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    if (path.isEmpty()) return;
    if (path.contains(u':')) {
        folderProblem_ =
            tr("Quillet cannot use a folder whose path holds \":\". Rename the "
               "folder or choose another one.");
        // The folder is unchanged, but `folderProblem` shares this signal, so views need it to
        // show the message.
        emit musicFolderChanged();
        return;
    }
    // Noted before clearing, so that views are told the message has gone even if the folder itself
    // is the same as before.
    const bool hadProblem = !folderProblem_.isEmpty();
    folderProblem_.clear();
    app_.setLocalMusicFolder(path);
    if (hadProblem) emit musicFolderChanged();
}

bool LibrarySettingsModel::allowRemote() const {
    return app_.allowRemote();
}

void LibrarySettingsModel::setAllowRemote(bool allow) {
    app_.setAllowRemote(allow);
}

QString LibrarySettingsModel::addressLine() const {
    if (!app_.allowRemote()) return {};
    // Reached only while remote access is allowed, so the address is not looked up otherwise. An
    // empty reader counts as an unknown address.
    const auto address = localAddress_ ? localAddress_() : std::nullopt;
    if (!address) return {};
    return tr("This computer's address: http://%1:8840 (type it on the other device if it is not "
              "found)")
        .arg(QString::fromStdString(*address));
}

QString LibrarySettingsModel::scanStatus() const {
    const auto& info = app_.info();
    if (!info) return {};
    const auto count = QString::number(qint64(info->trackCount));
    return info->scanning ? tr("%1 tracks · scanning…").arg(count) : tr("%1 tracks").arg(count);
}

void LibrarySettingsModel::rescan(bool full) {
    // The empty callback drops success and failure alike; the display moves on only when the app
    // model reports new server information.
    app_.server().rescan(full, [](const std::expected<void, kit::LinkError>&) {});
}

}  // namespace quillet::app
