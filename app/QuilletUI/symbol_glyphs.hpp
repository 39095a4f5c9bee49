#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace quillet::ui {

// The characters drawn for the named symbols of the cards and pages ("waveform",
// "play.fill", ...), from fonts every desktop has; an unknown name gives a plain circle. QML
// reaches it as the singleton `SymbolGlyphs`.
class SymbolGlyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE static QString glyph(const QString& symbol);
};

}  // namespace quillet::ui
