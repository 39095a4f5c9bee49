/*
 * Answers the signal-path popover's properties straight from the app model and its player, without
 * keeping a copy. Three of the model's signals are passed on as changed, upon which QML reads the
 * properties again.
 */
#include "app/Quillet/player/signal_path_view_model.hpp"

#include "app/Quillet/player/player_views.hpp"
#include "app/Quillet/shell/app_model.hpp"
#include "app/QuilletPlayer/player_agent.hpp"
#include "app/QuilletUI/signal_path_card.hpp"

namespace quillet::app {

SignalPathViewModel::SignalPathViewModel(AppModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    connect(&model_, &AppModel::zoneChanged, this, &SignalPathViewModel::changed);
    connect(&model_, &AppModel::selectedZoneIdChanged, this, &SignalPathViewModel::changed);
    connect(&model_, &AppModel::playerChanged, this, &SignalPathViewModel::changed);
}

bool SignalPathViewModel::hasPath() const {
    return model_.signalPath().has_value();
}

QVariantMap SignalPathViewModel::card() const {
    const auto path = model_.signalPath();
    return path ? ui::signalPathCardProperties(*path) : QVariantMap();
}

bool SignalPathViewModel::showsError() const {
    // Both conditions matter: the error belongs to the local player, so it would mislead beside
    // another zone.
    return player_views::isOwnZone(model_.selectedZoneId(), model_.player().playerId()) &&
           model_.player().lastError().has_value();
}

QString SignalPathViewModel::errorText() const {
    // showsError has already found an error, which is what makes the dereference valid.
    return showsError() ? QString::fromStdString(*model_.player().lastError()) : QString();
}

}  // namespace quillet::app
