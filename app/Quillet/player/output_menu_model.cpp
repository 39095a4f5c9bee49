/*
 * Turns the local player's device list and chosen device into menu rows, and a picked row back
 * into a device choice. Both directions go through `menu_`, whose order is the rows' order, so the
 * two are replaced together on each playerChanged.
 */
#include "app/Quillet/player/output_menu_model.hpp"

#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletPlayer/player_agent.hpp"

namespace quillet::app {

OutputMenuModel::OutputMenuModel(AppModel& model, QObject* parent)
    : QObject(parent), model_(model), items_({"title", "chosen", "isDefault"}) {
    connect(&model_, &AppModel::playerChanged, this, &OutputMenuModel::update);
    update();
}

QString OutputMenuModel::help() const {
    return player_views::outputHelp(model_.player().currentDevice());
}

void OutputMenuModel::refresh() {
    // A change of the list comes back as playerChanged, which updates the menu.
    model_.player().refreshDevices();
}

void OutputMenuModel::choose(int row) {
    if (row < 0 || std::size_t(row) >= menu_.size()) return;
    model_.player().setDeviceUID(menu_[std::size_t(row)].uid);
}

void OutputMenuModel::update() {
    menu_ = player_views::outputMenuItems(model_.player().devices(), model_.player().deviceUID());
    QList<QVariantList> rows;
    // The values follow the order of the roles given to `items_` in the constructor. An item
    // without a uid is the system default.
    for (const auto& item : menu_)
        rows.push_back({item.title, item.checked, !item.uid.has_value()});
    items_.setRows(std::move(rows));
    emit changed();
}

}  // namespace quillet::app
