/*
 * Keeps the typed text in `key_` apart from the server's value in `saved_`, and compares the two
 * to tell whether there is anything to save. A load overwrites both, so unsaved text is lost; a
 * save changes `saved_` only once the server has agreed.
 */
#include "app/Quillet/editors/acoustid_key_field_model.hpp"

#include <QCoreApplication>
#include <string>
#include <utility>

namespace quillet::app {

AcoustIdKeyFieldModel::AcoustIdKeyFieldModel(LibraryActions& actions,
                                             std::function<LibrarySource()> source, QObject* parent)
    : QObject(parent), actions_(actions), source_(std::move(source)) {}

void AcoustIdKeyFieldModel::setKey(const QString& key) {
    if (key_ == key) return;
    key_ = key;
    emit keyChanged();
}

bool AcoustIdKeyFieldModel::canSave() const {
    // No saved key counts as empty text, so blanks alone leave nothing to save.
    return key_.trimmed() != saved_.value_or(QString());
}

void AcoustIdKeyFieldModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    // A repeated call at the same version ends here, which lets typed text survive it.
    if (!loadedVersion_.changesTo(version)) return;
    actions_.server().setting(
        settingKey, loads_.track<std::optional<std::string>>(
                        [this](std::expected<std::optional<std::string>, kit::LinkError> reply) {
                            // A missing setting and a failed load both end as an empty field.
                            saved_.reset();
                            if (reply && *reply) saved_ = QString::fromStdString(**reply);
                            key_ = saved_.value_or(QString());
                            emit keyChanged();
                        }));
}

void AcoustIdKeyFieldModel::save() {
    const QString trimmed = key_.trimmed();
    std::optional<std::string> value;
    if (!trimmed.isEmpty()) value = trimmed.toStdString();
    actions_.server().setSetting(
        settingKey, value,
        saves_.track<void>([this, trimmed](std::expected<void, kit::LinkError> reply) {
            if (!reply) return setStatus(reply.error().description());
            saved_ = trimmed;
            // `key_` is unchanged here; the signal is for `canSave`, which shares it.
            emit keyChanged();
            if (trimmed.isEmpty())
                return setStatus(QCoreApplication::translate("Quillet", "Removed."));
            setStatus(
                QCoreApplication::translate("Quillet", "Saved on %1.").arg(source_().label()));
        }));
}

void AcoustIdKeyFieldModel::setStatus(const QString& status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged();
}

}  // namespace quillet::app
