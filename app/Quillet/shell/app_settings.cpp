/*
 * Registers a JSON file format with QSettings and reads and writes the app model's keys through
 * it. A value on its way to the file passes through toJson, which tags byte arrays, and fromJson
 * undoes the tag on the way back, so the getters see the type that was stored. Each getter checks
 * that type and uses its default for anything else instead of converting.
 */
#include "app/Quillet/shell/app_settings.hpp"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet::app {

namespace {

const QString kLibrarySource = QStringLiteral("librarySource");
const QString kLocalMusicFolder = QStringLiteral("localMusicFolder");
const QString kAllowRemote = QStringLiteral("allowRemote");
// JSON has no bytes: they are written as an object with this single key and Base64 text.
const QString kBytesTag = QStringLiteral("$bytes");

QJsonValue toJson(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) {
        return QJsonObject{{kBytesTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    }
    return QJsonValue::fromVariant(value);
}

QVariant fromJson(const QJsonValue& value) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Only an object with exactly this one key and a string under it counts as bytes:
        // {"$bytes":"aGk="} becomes the two bytes "hi", while an object with a second key takes
        // the plain conversion below.
        if (object.size() == 1 && object.value(kBytesTag).isString()) {
            return QByteArray::fromBase64(object.value(kBytesTag).toString().toLatin1());
        }
    }
    return value.toVariant();
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray text = device.readAll();
    // An empty or blank file is an empty store; the JSON parser would report it as an error.
    if (text.trimmed().isEmpty()) return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

}  // namespace

QSettings::Format AppSettings::jsonFormat() {
    // The static registers the format once, on the first call; QSettings has only a limited number
    // of custom formats to give out.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

AppSettings::AppSettings(const QString& file)
    : settings_(std::make_unique<QSettings>(file, jsonFormat())) {}

LibrarySource AppSettings::librarySource() const {
    const QVariant stored = settings_->value(kLibrarySource);
    // An absent key gives an invalid QVariant, so this check covers both a missing value and one
    // of another type; bytes that do not decode fall back on the next line.
    if (stored.typeId() != QMetaType::QByteArray) return LibrarySource::local();
    return decodeLibrarySource(stored.toByteArray()).value_or(LibrarySource::local());
}

void AppSettings::setLibrarySource(const LibrarySource& source) {
    settings_->setValue(kLibrarySource, encodeLibrarySource(source));
}

QString AppSettings::localMusicFolder(const QString& fallback) const {
    const QVariant stored = settings_->value(kLocalMusicFolder);
    return stored.typeId() == QMetaType::QString ? stored.toString() : fallback;
}

void AppSettings::setLocalMusicFolder(const QString& folder) {
    settings_->setValue(kLocalMusicFolder, folder);
}

bool AppSettings::allowRemote() const {
    // toBool alone would turn the text "true" into true, so the type is checked first.
    const QVariant stored = settings_->value(kAllowRemote);
    return stored.typeId() == QMetaType::Bool && stored.toBool();
}

void AppSettings::setAllowRemote(bool allow) {
    settings_->setValue(kAllowRemote, allow);
}

}  // namespace quillet::app
