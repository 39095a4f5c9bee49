/*
 * Tests the cropping, the address format and the download limit. The RoundedSquare tests draw
 * striped pictures and probe single pixels, by colour to see which part was kept and by alpha to
 * see which corners were cut. The RoundedPictureUrl tests check the share and corner prefix and
 * decode the rest back to the picture's address. The last test runs a local TCP server and the
 * provider in one thread, so both advance only while it processes events.
 */
#include "app/QuilletUI/rounded_artwork.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstring>
#include <memory>

namespace quillet::ui {
namespace {

// A picture `width` by `height`: red in its left third, green in the middle, blue on the right.
QImage stripes(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            picture.setPixel(x, y,
                             x < width / 3       ? qRgb(255, 0, 0)
                             : x < 2 * width / 3 ? qRgb(0, 255, 0)
                                                 : qRgb(0, 0, 255));
    return picture;
}

TEST(RoundedSquare, KeepsTheMiddleSquareWithTheCornersCutRound) {
    // The side is 100, so columns 100 to 199 are kept, exactly the green stripe; a crop one column
    // too far left would show red at (0, 50).
    const QImage square = roundedSquare(stripes(300, 100), 0.2);
    ASSERT_EQ(square.size(), QSize(100, 100));
    // The middle third of the wide picture.
    EXPECT_EQ(QColor(square.pixel(50, 50)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(square.pixel(50, 0)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(square.pixel(0, 50)), QColor(0, 255, 0));
    // Outside the corner's arc of radius 20: transparent.
    EXPECT_EQ(qAlpha(square.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(square.pixel(99, 99)), 0);
    // The arc's centre is (20, 20); the middle of pixel (3, 3) lies 16.5 * 1.41 = 23.3 from it,
    // beyond the radius.
    EXPECT_EQ(qAlpha(square.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(square.pixel(20, 20)), 255);
}

TEST(RoundedSquare, HalfTheSideIsACircle) {
    const QImage circle = roundedSquare(stripes(90, 120), 0.5);
    ASSERT_EQ(circle.size(), QSize(90, 90));
    EXPECT_EQ(qAlpha(circle.pixel(45, 45)), 255);
    EXPECT_EQ(qAlpha(circle.pixel(45, 1)), 255);
    // The radius is 45 around (45, 45), and the middle of pixel (12, 12) is 32.5 * 1.41, about 46,
    // away: just outside the circle.
    EXPECT_EQ(qAlpha(circle.pixel(12, 12)), 0);
    // More than half the side is still a circle.
    EXPECT_EQ(roundedSquare(stripes(90, 90), 3.0), circle);
}

// A tile of a mosaic rounds only the corners on the mosaic's edge: the others stay square.
TEST(RoundedSquare, RoundsOnlyTheCornersAsked) {
    const QImage square =
        roundedSquare(stripes(100, 100), 0.2, ArtworkImages::TopRight | ArtworkImages::BottomLeft);
    EXPECT_EQ(qAlpha(square.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(square.pixel(99, 0)), 0);
    EXPECT_EQ(qAlpha(square.pixel(0, 99)), 0);
    EXPECT_EQ(qAlpha(square.pixel(99, 99)), 255);
    // A little way in from the tip, so that clearing the very corner pixel alone would not pass.
    EXPECT_EQ(qAlpha(square.pixel(96, 3)), 0);
    EXPECT_EQ(qAlpha(square.pixel(3, 96)), 0);
    EXPECT_EQ(qAlpha(square.pixel(50, 0)), 255);
    EXPECT_EQ(roundedSquare(stripes(100, 100), 0.2, ArtworkImages::AllCorners),
              roundedSquare(stripes(100, 100), 0.2));
}

TEST(RoundedSquare, AnEmptyPictureGivesAnEmptySquare) {
    // Side 0 gives a 0 by 0 image, which Qt counts as null.
    EXPECT_TRUE(roundedSquare(QImage(), 0.1).isNull());
}

TEST(RoundedPictureUrl, NamesThePictureAndTheCornerShare) {
    const QUrl picture("http://127.0.0.1:8840/api/artwork/ab12?size=300");
    const QUrl rounded = roundedPictureUrl(picture, 12, 186);
    EXPECT_EQ(rounded.scheme(), "image");
    EXPECT_EQ(rounded.host(), "artwork");
    // 12 of 186 points: 6.45 %, in steps of half a percent.
    EXPECT_TRUE(rounded.path().startsWith("/65/")) << rounded.toString().toStdString();
    EXPECT_EQ(
        QByteArray::fromBase64(rounded.path().mid(4).toLatin1(), QByteArray::Base64UrlEncoding),
        picture.toEncoded());
    // A few points more or less keep the same address; a circle is half the side.
    EXPECT_EQ(roundedPictureUrl(picture, 12, 185), rounded);
    EXPECT_TRUE(roundedPictureUrl(picture, 999, 140).path().startsWith("/500/"));
}

TEST(RoundedPictureUrl, NamesTheCornersWhenNotAllAreRounded) {
    const QUrl picture("http://127.0.0.1:8840/api/artwork/ab12?size=300");
    // 12 / 95 = 0.126 makes 25.3 steps, rounded to 25 and written as 125; the 8 is BottomRight.
    const QUrl one = roundedPictureUrl(picture, 12, 95, ArtworkImages::BottomRight);
    EXPECT_TRUE(one.path().startsWith("/125-8/")) << one.toString().toStdString();
    EXPECT_EQ(QByteArray::fromBase64(one.path().mid(7).toLatin1(), QByteArray::Base64UrlEncoding),
              picture.toEncoded());
    EXPECT_EQ(roundedPictureUrl(picture, 12, 95, ArtworkImages::AllCorners),
              roundedPictureUrl(picture, 12, 95));
    EXPECT_EQ(roundedPictureUrl(picture, 12, 95, 0), picture);
}

TEST(RoundedPictureUrl, NoRoundingWithoutARadiusAndNoPictureWithoutOneOrASize) {
    const QUrl picture("file:///covers/one.jpg");
    EXPECT_EQ(roundedPictureUrl(picture, 0, 100), picture);
    EXPECT_TRUE(roundedPictureUrl(QUrl(), 12, 100).isEmpty());
    EXPECT_TRUE(roundedPictureUrl(picture, 12, 0).isEmpty());
}

// A picture server that never stops sending: the load ends once the reply is far larger than any
// rendition, instead of taking all the memory the server sends.
TEST(ArtworkImages, AReplyFarLargerThanAPictureEndsItsLoad) {
    int argc = 1;
    char name[] = "rounded_artwork_test";
    char* argv[] = {name, nullptr};
    // The sockets need an application object for their events; it keeps a reference to argc, so
    // argc and argv are declared before it and outlive it.
    QCoreApplication application(argc, argv);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    qint64 sent = 0;
    const QByteArray chunk(1 << 20, 'x');
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* client = server.nextPendingConnection();
        // The promised length, 256 MiB, equals the limit on `sent` below, so a client that never
        // aborted would receive a complete reply.
        client->write(
            "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
            "Content-Length: 268435456\r\n\r\n");
        // Tops the socket up until at least one chunk is waiting, then leaves off; bytesWritten
        // calls it again. `client` is copied since the handler's local is gone by then, while
        // `sent` and `chunk` belong to the test.
        const auto more = [&, client] {
            while (client->state() == QAbstractSocket::ConnectedState &&
                   client->bytesToWrite() < chunk.size() && sent < (256 << 20)) {
                client->write(chunk);
                sent += chunk.size();
            }
        };
        QObject::connect(client, &QTcpSocket::bytesWritten, client, more);
        more();
    });

    QQmlEngine engine;
    // Called for its side effect: the provider stays with the engine after the object is deleted.
    delete ArtworkImages::create(&engine, nullptr);
    auto* provider = dynamic_cast<QQuickAsyncImageProvider*>(engine.imageProvider("artwork"));
    ASSERT_NE(provider, nullptr);
    const QUrl picture(QStringLiteral("http://127.0.0.1:%1/endless.jpg").arg(server.serverPort()));
    const QString id =
        roundedPictureUrl(picture, 12, 100).toString().mid(int(strlen("image://artwork/")));
    std::unique_ptr<QQuickImageResponse> response(provider->requestImageResponse(id, {}));
    bool finished = false;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
    QElapsedTimer waited;
    waited.start();
    while (!finished && waited.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    ASSERT_TRUE(finished);
    EXPECT_FALSE(response->errorString().isEmpty());
    // The bytes would fail to decode after a full download too, so the error text does not prove
    // the early end; this count does. Its bound lies above the 32 MiB limit because `sent`
    // includes bytes still waiting in socket buffers.
    EXPECT_LT(sent, 64 << 20) << "the server sent " << sent << " bytes";
}

}  // namespace
}  // namespace quillet::ui
