#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace quillet::app {

// The characters drawn for the player views' symbols: as SymbolGlyphs draws them, but for their
// own shuffle arrow. QML reaches it as the singleton `PlayerGlyphs`.
class PlayerGlyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE static QString glyph(const QString& symbol);
};

}  // namespace quillet::app
