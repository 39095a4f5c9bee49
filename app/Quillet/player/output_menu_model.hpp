#pragma once

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/Quillet/player/player_views.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

class AppModel;

// The output menu's view model: "System Default" and this computer's output devices, with a
// check on the chosen one; choosing an item sets the local player's device (which saves the
// choice and applies it, also when it is unchanged). Follows the player's devices and choice.
// Main thread only.
class OutputMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for the player bar.")

    // Roles: title, chosen (carries the check), isDefault (the "System Default" item, followed by
    // the divider).
    Q_PROPERTY(quillet::ui::RowListModel* items READ items CONSTANT)
    Q_PROPERTY(QString help READ help NOTIFY changed)

  public:
    explicit OutputMenuModel(AppModel& model, QObject* parent = nullptr);

    ui::RowListModel* items() { return &items_; }
    const std::vector<player_views::OutputMenuItem>& menu() const { return menu_; }
    QString help() const;

    // Reads the device list again; when the menu button comes on screen.
    Q_INVOKABLE void refresh();
    // Chooses item `row` (0: the system default).
    Q_INVOKABLE void choose(int row);

  signals:
    void changed();

  private:
    void update();

    AppModel& model_;
    ui::RowListModel items_;
    std::vector<player_views::OutputMenuItem> menu_;
};

}  // namespace quillet::app
