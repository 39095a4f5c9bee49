#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QUrl>

class QJSEngine;
class QQmlEngine;

namespace quillet::ui {

// The pictures of the artwork tiles (ArtworkView.qml), cropped to a square with their corners
// rounded when they are loaded, so that a tile draws a plain picture: a grid of tiles has no mask
// and no offscreen layer per tile to draw, and keeps no more memory than its pictures.
//
// QML reaches it as the singleton `ArtworkImages`, whose first use in an engine gives the engine
// the image provider "artwork" that loads and rounds them (data:, file:, qrc: and HTTP pictures,
// in the engine's picture loading thread). Main thread only, like every QML object.
class ArtworkImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    // The corners of a tile that are rounded, combined with `|`: a tile in a mosaic rounds only
    // those on the mosaic's edge.
    enum Corner {
        TopLeft = 1,
        TopRight = 2,
        BottomLeft = 4,
        BottomRight = 8,
        AllCorners = TopLeft | TopRight | BottomLeft | BottomRight,
    };
    Q_ENUM(Corner)

    // Made by QML only, through `create`: the provider must be in the engine before a tile asks.
    static ArtworkImages* create(QQmlEngine* engine, QJSEngine* scripts);

    // roundedPictureUrl, for the tiles.
    Q_INVOKABLE QUrl source(const QUrl& picture, qreal cornerRadius, qreal side,
                            int corners = AllCorners) const;

  private:
    ArtworkImages() = default;
};

// The address of `picture` as a tile `side` points wide with `corners` (ArtworkImages::Corner)
// rounded by `cornerRadius` shows it: the picture itself without a radius or a rounded corner,
// nothing without a picture or before the tile has a size. The radius goes into the address as a
// share of the side, in steps of half a percent, so that a tile resized by a few points keeps its
// loaded picture.
QUrl roundedPictureUrl(const QUrl& picture, qreal cornerRadius, qreal side,
                       int corners = ArtworkImages::AllCorners);

// `picture` cropped to its middle square, with `corners` (ArtworkImages::Corner) rounded by
// `cornerShare` of its side (0.5 makes a circle), outside them transparent.
QImage roundedSquare(const QImage& picture, double cornerShare,
                     int corners = ArtworkImages::AllCorners);

}  // namespace quillet::ui
