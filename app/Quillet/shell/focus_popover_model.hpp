#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/list_query.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The focus editor (FocusPopover.qml): the library's facets (the values present, each with its
// track count) as toggle chips grouped by kind, and a year range, each click one change of the
// app model's focus.
//
// `appear` (the popover opened) loads the facets; `refresh` (the library version or the focus
// changed) reloads them when the version differs from that of the last load and redraws the
// chips from the current focus; `disappear` drops the facets and any load under way. A failed
// load, or one abandoned for a newer version, leaves no facets (the popover then shows its
// spinner); otherwise the facets shown stay until the new ones arrive. Main thread only.
class FocusPopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    // The facets are loaded: the groups and the years show, else a spinner.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The "Clear" button shows.
    Q_PROPERTY(bool filtered READ filtered NOTIFY changed)
    // One row per group shown, in order. Roles "kind" ("sampleRate", "bits", "genre", "label",
    // "folder"), "title" and "chips": maps with "text" (label, two spaces, count), "value" (the
    // facet's text, to pass to `toggle`) and "selected".
    Q_PROPERTY(quillet::ui::RowListModel* groups READ groups CONSTANT)
    // The year pickers: shown when the facets have years; "Any" then each year of the facets.
    Q_PROPERTY(bool showsYears READ showsYears NOTIFY changed)
    Q_PROPERTY(QStringList yearOptions READ yearOptions NOTIFY changed)
    // The entry of each picker; -1 for a year that the facets do not list.
    Q_PROPERTY(int yearFromIndex READ yearFromIndex NOTIFY changed)
    Q_PROPERTY(int yearToIndex READ yearToIndex NOTIFY changed)

  public:
    // Genres and labels: only the most common ones get chips.
    static constexpr std::size_t maxNamedChips = 30;

    explicit FocusPopoverModel(LibraryActions& actions, QObject* parent = nullptr);

    bool loaded() const { return facets_.has_value(); }
    bool filtered() const { return actions_.focus().isFiltered(); }
    ui::RowListModel* groups() { return &groups_; }
    bool showsYears() const { return !years_.isEmpty(); }
    QStringList yearOptions() const;
    int yearFromIndex() const { return yearIndex(actions_.focus().yearFrom); }
    int yearToIndex() const { return yearIndex(actions_.focus().yearTo); }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void refresh();

    // Toggles the value in the group's focus list (a new value goes last), or for "folder" sets
    // the folder, or clears it when it is the one set.
    Q_INVOKABLE void toggle(const QString& kind, const QString& value);
    // Entry `index` of `yearOptions`: 0 ("Any") clears the bound.
    Q_INVOKABLE void setYearFrom(int index);
    Q_INVOKABLE void setYearTo(int index);
    // Replaces the focus with an empty query.
    Q_INVOKABLE void clear();

  signals:
    void changed();

  private:
    void load();
    void rebuild();
    void change(kit::ListQuery focus);
    int yearIndex(const std::optional<std::int64_t>& year) const;
    std::optional<std::int64_t> yearAt(int index) const;

    LibraryActions& actions_;
    bool shown_ = false;
    bool loading_ = false;
    std::optional<qint64> loadedVersion_;
    std::optional<kit::schemas::Facets> facets_;
    QList<std::int64_t> years_;
    ui::RowListModel groups_{{"kind", "title", "chips"}};
    kit::LatestRequest loads_;
};

}  // namespace quillet::app
