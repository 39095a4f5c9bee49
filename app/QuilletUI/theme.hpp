#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quillet::ui {

// The app's palette and the one corner radius of its cards: constants, the same for every window.
// QML reaches it as the singleton `Theme` of the module QuilletUI. Main thread only, like every
// QML object.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor slate READ slate CONSTANT)
    Q_PROPERTY(QColor gold READ gold CONSTANT)
    Q_PROPERTY(QColor sand READ sand CONSTANT)
    Q_PROPERTY(QColor cloud READ cloud CONSTANT)
    Q_PROPERTY(QColor goldDeep READ goldDeep CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor warn READ warn CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor background READ ink CONSTANT)
    Q_PROPERTY(QColor surfaceRaised READ slate CONSTANT)
    Q_PROPERTY(QColor accent READ gold CONSTANT)
    Q_PROPERTY(QColor good READ gold CONSTANT)
    Q_PROPERTY(QColor textPrimary READ cloud CONSTANT)
    // The gold gradient runs from the top-left to the bottom-right corner through three evenly
    // spaced colours; the middle one is `gold` itself.
    Q_PROPERTY(QColor goldGradientStart READ goldGradientStart CONSTANT)
    Q_PROPERTY(QColor goldGradientEnd READ goldGradientEnd CONSTANT)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius CONSTANT)
    // The platform's label colours on a dark background, for the placeholder symbol and the plain
    // quality badge.
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel CONSTANT)
    Q_PROPERTY(QColor tertiaryLabel READ tertiaryLabel CONSTANT)

  public:
    using QObject::QObject;

    static QColor ink() { return QColor(11, 12, 16); }
    static QColor slate() { return QColor(26, 29, 36); }
    static QColor gold() { return QColor(215, 183, 122); }
    static QColor sand() { return QColor(243, 230, 210); }
    static QColor cloud() { return QColor(249, 249, 250); }
    static QColor goldDeep() { return QColor::fromRgbF(0.55f, 0.45f, 0.27f); }
    static QColor surface() { return QColor::fromRgbF(0.075f, 0.082f, 0.106f); }
    static QColor textSecondary() { return QColor::fromRgbF(0.62f, 0.62f, 0.66f); }
    static QColor warn() { return QColor::fromRgbF(0.93f, 0.55f, 0.35f); }
    static QColor hairline() { return QColor::fromRgbF(1, 1, 1, 0.08f); }
    static QColor goldGradientStart() { return QColor::fromRgbF(0.93f, 0.82f, 0.60f); }
    static QColor goldGradientEnd() { return QColor::fromRgbF(0.70f, 0.56f, 0.32f); }
    static qreal cornerRadius() { return 12; }
    static QColor secondaryLabel() { return QColor::fromRgbF(1, 1, 1, 0.55f); }
    static QColor tertiaryLabel() { return QColor::fromRgbF(1, 1, 1, 0.25f); }

    // `colour` with its opacity multiplied by `opacity`.
    Q_INVOKABLE static QColor withOpacity(const QColor& colour, qreal opacity);
};

}  // namespace quillet::ui
