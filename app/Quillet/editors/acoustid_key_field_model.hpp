#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/shell/library_source.hpp"
#include "app/QuilletKit/link/latest_request.hpp"

namespace quillet::app {

// The AcoustID application key, kept only on the connected server as the catalogue setting
// "acoustidKey": loaded when shown and after each library change, saved (trimmed) with "Save",
// removed when saved empty. The key is a secret: the field masks it and nothing logs it.
class AcoustIdKeyFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY keyChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

  public:
    static constexpr const char* settingKey = "acoustidKey";

    // `source` tells which library source the app uses now (for the saved line).
    AcoustIdKeyFieldModel(LibraryActions& actions, std::function<LibrarySource()> source,
                          QObject* parent = nullptr);

    QString key() const { return key_; }
    void setKey(const QString& key);
    // "Save" is off while the trimmed text is what the server has.
    bool canSave() const;
    QString status() const { return status_; }

    // Loads the key when first shown and whenever the library version changed since.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void save();

  signals:
    void keyChanged();
    void statusChanged();

  private:
    void setStatus(const QString& status);

    LibraryActions& actions_;
    std::function<LibrarySource()> source_;
    QString key_;
    std::optional<QString> saved_;
    QString status_;
    LoadedKey<qint64> loadedVersion_;
    kit::LatestRequest loads_;
    kit::LatestRequest saves_;
};

}  // namespace quillet::app
