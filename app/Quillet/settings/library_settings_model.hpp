#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/Quillet/shell/library_source.hpp"

namespace quillet::app {

class AppModel;

// The Library tab of the settings window: where the library comes from (this computer's server, a
// server found on the network or one typed in by address), the music folder of this computer's
// server and whether other devices may connect to it, and the rescans of the current server. It
// keeps no settings: every choice goes to the app model, which stores it and reconnects. Its only
// state is the address being typed.
//
// Thread: the main thread.
class LibrarySettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the app model")

    Q_PROPERTY(QStringList sourceLabels READ sourceLabels NOTIFY sourcesChanged)
    Q_PROPERTY(int sourceIndex READ sourceIndex WRITE setSourceIndex NOTIFY sourcesChanged)
    Q_PROPERTY(QString discoveryStatus READ discoveryStatus NOTIFY sourcesChanged)
    Q_PROPERTY(QString manualURL READ manualURL WRITE setManualURL NOTIFY manualURLChanged)
    Q_PROPERTY(bool connectEnabled READ connectEnabled NOTIFY manualURLChanged)
    Q_PROPERTY(QString addressPrompt READ addressPrompt CONSTANT)
    Q_PROPERTY(QString musicFolder READ musicFolder NOTIFY musicFolderChanged)
    Q_PROPERTY(QUrl musicFolderUrl READ musicFolderUrl NOTIFY musicFolderChanged)
    Q_PROPERTY(bool allowRemote READ allowRemote WRITE setAllowRemote NOTIFY allowRemoteChanged)
    Q_PROPERTY(QString addressLine READ addressLine NOTIFY allowRemoteChanged)
    Q_PROPERTY(QString scanStatus READ scanStatus NOTIFY infoChanged)
    // Why the last folder chosen was refused; empty when it was taken.
    Q_PROPERTY(QString folderProblem READ folderProblem NOTIFY musicFolderChanged)

  public:
    using AddressReader = std::function<std::optional<std::string>()>;

    // `localAddress` reads this computer's address for the address line.
    explicit LibrarySettingsModel(AppModel& app, AddressReader localAddress,
                                  QObject* parent = nullptr);
    explicit LibrarySettingsModel(AppModel& app, QObject* parent = nullptr);

    // The picker's sources: this computer, each discovered server, and the current remote source
    // when no discovered server has its address.
    std::vector<LibrarySource> sources() const;
    QStringList sourceLabels() const;
    // The current source's place among `sources()`; -1 when it is none of them.
    int sourceIndex() const;
    void setSourceIndex(int index);
    QString discoveryStatus() const;

    const QString& manualURL() const { return manualURL_; }
    void setManualURL(const QString& text);
    bool connectEnabled() const;
    QString addressPrompt() const { return QStringLiteral("http://192.168.1.20:8840"); }
    // Connects to the typed address; nothing when it is no server address.
    Q_INVOKABLE void connectToAddress();

    QString musicFolder() const;
    QUrl musicFolderUrl() const;
    // The folder chooser's answer: a local folder becomes the music folder (also the same one
    // again, which restarts this computer's server); anything else changes nothing. A path
    // holding ":" is refused with `folderProblem`: the server reads its music folders as one
    // list separated by ":", so such a folder would become two.
    Q_INVOKABLE void chooseFolder(const QUrl& folder);
    const QString& folderProblem() const { return folderProblem_; }

    bool allowRemote() const;
    void setAllowRemote(bool allow);
    // "This computer's address: http://…:8840 …" while remote access is allowed and an address
    // is known; empty otherwise. The address is read again on each call.
    QString addressLine() const;

    // The current server's track count, "· scanning…" while it scans; empty without server info.
    QString scanStatus() const;
    // Asks the current server to rescan (`full`: re-read every file); the outcome is dropped.
    Q_INVOKABLE void rescan(bool full);

  signals:
    void sourcesChanged();
    void manualURLChanged();
    void musicFolderChanged();
    void allowRemoteChanged();
    void infoChanged();

  private:
    AppModel& app_;
    AddressReader localAddress_;
    QString manualURL_;
    QString folderProblem_;
};

}  // namespace quillet::app
