#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quillet::app {

// Where a key moves the current card of a grid of album cards, as an icon view does on every
// desktop: the arrows to the neighbouring card (left and right run on across the rows' ends), Page
// Up and Page Down by the rows that fit in the view, Home and End to the first and the last card.
// QML reaches it as the singleton `GridNavigation`.
class GridNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;

    // The card that `key` (a Qt::Key) moves to from `current` in a grid of `count` cards in
    // `columns` columns that shows `pageRows` rows at once; -1 for a key that does not move in a
    // grid and in an empty grid. No current card (-1) moves to the first.
    Q_INVOKABLE static int target(int key, int current, int count, int columns, int pageRows);
};

}  // namespace quillet::app
