#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/Quillet/shell/library_source.hpp"
#include "app/QuilletKit/link/server_browser.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

class AppModel;

// The state behind the footer of the sidebar: which library the app uses, the state of the
// connection to it with the library's size, and the menu that switches the source.
//
// It keeps no state of its own beyond the last `State` it was given: made with the app model, it
// follows the model's source, status, info and discovered servers and switches the source
// through the model. The menu's rows (roles "title", "icon", "glyph", "current": the source in
// use) are this computer, then each discovered server in the given order; "Library Settings…"
// follows them in the view and only asks for the settings window (`librarySettingsRequested`).
// Main thread only.
class SourceFooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    Q_PROPERTY(QString sourceName READ sourceName NOTIFY changed)
    Q_PROPERTY(QString sourceIcon READ sourceIcon NOTIFY changed)
    Q_PROPERTY(QString sourceGlyph READ sourceGlyph NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(quillet::ui::RowListModel* menuRows READ menuRows CONSTANT)

  public:
    enum class Connection { connecting, connected, failed };

    // What the footer shows, as the app model has it.
    struct State {
        LibrarySource source;
        Connection connection = Connection::connecting;
        std::optional<kit::schemas::ServerInfo> info;
        std::vector<kit::DiscoveredServer> discovered;
    };

    // Shows `state` until the next `show`; a chosen source goes to `switchSource`.
    SourceFooterModel(State state, std::function<void(const LibrarySource&)> switchSource,
                      QObject* parent = nullptr);
    // Follows the app model and switches through it.
    explicit SourceFooterModel(AppModel& app, QObject* parent = nullptr);

    void show(State state);
    const State& state() const { return state_; }

    QString sourceName() const;
    QString sourceIcon() const;
    QString sourceGlyph() const;
    QString statusText() const;
    QColor statusColor() const;
    ui::RowListModel* menuRows() { return &menuRows_; }

    // The source of menu row `row`; none outside the rows.
    std::optional<LibrarySource> sourceAt(int row) const;

    // Switches to the source of menu row `row` (the model ignores the current one).
    Q_INVOKABLE void choose(int row);
    // "Library Settings…".
    Q_INVOKABLE void openLibrarySettings();

    // The platform's red, for a failed connection.
    static QColor failureColor();

  signals:
    void changed();
    void librarySettingsRequested();

  private:
    bool someSourceOffline() const;

    State state_;
    std::function<void(const LibrarySource&)> switchSource_;
    ui::RowListModel menuRows_{{"title", "icon", "glyph", "current"}};
};

}  // namespace quillet::app
