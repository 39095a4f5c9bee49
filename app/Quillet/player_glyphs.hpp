#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace quillet::app {

// The characters drawn for the player views' symbols ("shuffle", "pause.fill", "checkmark",
// ...), from fonts every desktop has; any other name is drawn as SymbolGlyphs draws it. QML
// reaches it as the singleton `PlayerGlyphs`.
class PlayerGlyphs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    Q_INVOKABLE static QString glyph(const QString& symbol);
};

}  // namespace quillet::app
