#pragma once

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/Quillet/player/player_views.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

class AppModel;

// The zone picker's view model: one menu item per zone the app model knows, in its order, and
// the choice of the zone to control. Choosing this computer's own zone clears the selection
// rather than storing its id. Holds nothing of its own; follows the model's zones and selection.
// Main thread only.
class ZonePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the player bar.")

    // Roles: zoneId, title, symbol, glyph, checked, available (a disabled item when false).
    Q_PROPERTY(quillet::ui::RowListModel* items READ items CONSTANT)
    Q_PROPERTY(QString labelIcon READ labelIcon NOTIFY changed)
    Q_PROPERTY(QString labelGlyph READ labelGlyph NOTIFY changed)
    Q_PROPERTY(QString labelText READ labelText NOTIFY changed)

  public:
    explicit ZonePickerModel(AppModel& model, QObject* parent = nullptr);

    ui::RowListModel* items() { return &items_; }
    const std::vector<player_views::ZoneMenuItem>& menu() const { return menu_; }
    // "laptopcomputer" for the own zone, else the pair of loudspeakers.
    QString labelIcon() const;
    QString labelGlyph() const;
    // The selected zone's name when it is another zone and known; empty otherwise.
    QString labelText() const;

    // Chooses the zone of item `row`; nothing for a disabled item or one outside the list.
    Q_INVOKABLE void choose(int row);

  signals:
    void changed();

  private:
    void update();

    AppModel& model_;
    ui::RowListModel items_;
    std::vector<player_views::ZoneMenuItem> menu_;
};

}  // namespace quillet::app
