/*
 * Keeps a menu of zones in step with the app model and turns a chosen row back into a zone
 * selection. update stores the items it shows, and choose reads those same items, so a row means
 * what the menu last offered. The label is worked out from the model on each read.
 */
#include "app/Quillet/player/zone_picker_model.hpp"

#include "app/Quillet/player/player_glyphs.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletPlayer/player_agent.hpp"

namespace quillet::app {

ZonePickerModel::ZonePickerModel(AppModel& model, QObject* parent)
    : QObject(parent),
      model_(model),
      items_({"zoneId", "title", "symbol", "glyph", "checked", "available"}) {
    connect(&model_, &AppModel::zonesChanged, this, &ZonePickerModel::update);
    // The selected zone's state shows only in the label; the menu follows the zones.
    connect(&model_, &AppModel::zoneChanged, this, &ZonePickerModel::changed);
    // The check mark depends on the selection, so the menu is worked out again here, not just the
    // label.
    connect(&model_, &AppModel::selectedZoneIdChanged, this, &ZonePickerModel::update);
    update();
}

QString ZonePickerModel::labelIcon() const {
    return player_views::isOwnZone(model_.selectedZoneId(), model_.player().playerId())
               ? QStringLiteral("laptopcomputer")
               : QString::fromLatin1(player_views::kSpeakerPair);
}

QString ZonePickerModel::labelGlyph() const {
    return PlayerGlyphs::glyph(labelIcon());
}

QString ZonePickerModel::labelText() const {
    // The own zone is shown by its icon alone, even when its name is known.
    if (player_views::isOwnZone(model_.selectedZoneId(), model_.player().playerId())) return {};
    const auto* zone = model_.zone();
    return zone ? QString::fromStdString(zone->name) : QString();
}

void ZonePickerModel::choose(int row) {
    if (row < 0 || std::size_t(row) >= menu_.size() || !menu_[std::size_t(row)].enabled) return;
    // The menu is not touched here: the check mark moves once selectedZoneIdChanged leads back to
    // update.
    model_.setSelectedZoneId(player_views::selectionFor(menu_[std::size_t(row)].id.toStdString(),
                                                        model_.player().playerId()));
}

void ZonePickerModel::update() {
    // Zone states (a new position every second while playing) leave the menu as it was: its
    // items are made again only when they differ.
    auto menu = player_views::zoneMenuItems(model_.zones(), model_.selectedZoneId(),
                                            model_.player().playerId());
    if (menu != menu_) {
        menu_ = std::move(menu);
        QList<QVariantList> rows;
        for (const auto& item : menu_) {
            // Same order as the role names in the constructor; the icon goes in twice, as its name
            // and as the character drawn for it.
            rows.push_back({item.id, item.title, item.icon, PlayerGlyphs::glyph(item.icon),
                            item.checked, item.enabled});
        }
        items_.setRows(std::move(rows));
    }
    // Sent even when the menu is unchanged, because the label reads the model directly and may
    // differ all the same.
    emit changed();
}

}  // namespace quillet::app
