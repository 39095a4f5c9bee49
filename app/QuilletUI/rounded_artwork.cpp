/*
 * Turns a picture's address into an image provider address that carries the corner rounding, and
 * serves such addresses by downloading, decoding, cropping and rounding the picture.
 * roundedPictureUrl writes the id that RoundedProvider parses, so the two must change together.
 * For an id the provider makes a RoundedResponse, which starts its download at once on the calling
 * thread's network manager and ends in arrived, where roundedSquare does the drawing.
 * ArtworkImages::create has to run before such an address is loaded, as it puts the provider into
 * the engine.
 */
#include "app/QuilletUI/rounded_artwork.hpp"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace quillet::ui {
namespace {

constexpr auto kProvider = "artwork";
// The corner's share of the side is written in thousandths, rounded to steps of 5.
constexpr int kShareUnit = 1000;
constexpr int kShareStep = 5;
// The server's renditions are JPEGs of at most 1200 pixels a side, well under this; a reply that
// goes past it, or a server that stops sending, ends the load instead of holding it.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30'000;

// The network of the thread that loads pictures: made on its first request, gone with the thread.
QNetworkAccessManager& threadNetwork() {
    thread_local QNetworkAccessManager* network = nullptr;
    if (network == nullptr) {
        network = new QNetworkAccessManager;
        network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // The direct connection runs the lambda in the finishing thread itself, where `network`
        // names that thread's own manager. A queued call would run in the thread the QThread
        // object lives in and touch another thread's variable.
        if (QThread* thread = QThread::currentThread(); thread != nullptr)
            QObject::connect(
                thread, &QThread::finished, thread,
                [] {
                    delete network;
                    network = nullptr;
                },
                Qt::DirectConnection);
    }
    return *network;
}

// One picture on its way: downloaded, then decoded and rounded, in the loading thread.
class RoundedResponse : public QQuickImageResponse {
  public:
    RoundedResponse(const QUrl& picture, double share, int corners)
        : share_(share), corners_(corners) {
        QNetworkRequest request(picture);
        request.setTransferTimeout(kTransferTimeoutMs);
        reply_ = threadNetwork().get(request);
        // abort makes the reply finish with an error, so an oversized or cancelled download also
        // ends in arrived and the response still emits finished.
        connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > kMaxPictureBytes && reply_) reply_->abort();
        });
        connect(reply_, &QNetworkReply::finished, this, &RoundedResponse::arrived);
    }
    ~RoundedResponse() override {
        if (reply_) reply_->deleteLater();
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }
    void cancel() override {
        if (reply_) reply_->abort();
    }

  private:
    void arrived() {
        if (reply_->error() != QNetworkReply::NoError) {
            error_ = reply_->errorString();
        } else {
            const QImage picture = QImage::fromData(reply_->readAll());
            if (picture.isNull())
                error_ = QStringLiteral("not a picture: %1").arg(reply_->url().toString());
            else
                image_ = roundedSquare(picture, share_, corners_);
        }
        // Not deleted directly, as the reply is still emitting the signal that called this method.
        reply_->deleteLater();
        emit finished();
    }

    double share_;
    int corners_;
    // Turns null when the reply is deleted, be it by deleteLater or along with its network
    // manager, so cancel and the destructor can come after that.
    QPointer<QNetworkReply> reply_;
    QImage image_;
    QString error_;
};

// Serves "<share in thousandths>/<picture address, base64url>", the share followed by
// "-<corners>" when not every corner is rounded.
class RoundedProvider : public QQuickAsyncImageProvider {
  public:
    // "125-8/..." gives share 0.125 and corners 8; "65/..." gives 0.065 and all four corners. The
    // first slash ends the rounding, as base64url has no slash in its alphabet. The requested size
    // is ignored: the picture keeps its own resolution.
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize&) override {
        const qsizetype slash = id.indexOf(u'/');
        const QStringList rounding = id.left(slash).split(u'-');
        const double share = rounding.front().toInt() / double(kShareUnit);
        const int corners =
            rounding.size() > 1 ? rounding.back().toInt() : int(ArtworkImages::AllCorners);
        const QUrl picture(QString::fromUtf8(
            QByteArray::fromBase64(id.mid(slash + 1).toLatin1(), QByteArray::Base64UrlEncoding)));
        return new RoundedResponse(picture, share, corners);
    }
};

}  // namespace

ArtworkImages* ArtworkImages::create(QQmlEngine* engine, QJSEngine*) {
    // The engine owns the provider, so a second call for the same engine keeps the first one; the
    // returned object is the caller's.
    if (engine->imageProvider(QString::fromLatin1(kProvider)) == nullptr)
        engine->addImageProvider(QString::fromLatin1(kProvider), new RoundedProvider);
    return new ArtworkImages;
}

QUrl ArtworkImages::source(const QUrl& picture, qreal cornerRadius, qreal side, int corners) const {
    return roundedPictureUrl(picture, cornerRadius, side, corners);
}

QUrl roundedPictureUrl(const QUrl& picture, qreal cornerRadius, qreal side, int corners) {
    if (picture.isEmpty() || side <= 0) return {};
    corners &= ArtworkImages::AllCorners;
    if (cornerRadius <= 0 || corners == 0) return picture;
    // 12 / 186 = 0.0645 makes 12.9 steps, rounded to 13 and written as 65. A share under half a
    // step is written as 0, which still goes through the provider and is cropped square.
    const double share = std::min(0.5, cornerRadius / side);
    const int steps = int(std::lround(share * kShareUnit / kShareStep));
    QString rounding = QString::number(steps * kShareStep);
    if (corners != ArtworkImages::AllCorners) rounding += u'-' + QString::number(corners);
    return QUrl(QStringLiteral("image://%1/%2/%3")
                    .arg(QString::fromLatin1(kProvider), rounding,
                         QString::fromLatin1(picture.toEncoded().toBase64(
                             QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
}

QImage roundedSquare(const QImage& picture, double cornerShare, int corners) {
    const int side = std::min(picture.width(), picture.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    // A null picture has side 0 and ends here with a null result, before a painter is opened on an
    // image without pixels.
    if (side == 0) return square;
    const QImage middle =
        picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    const double radius = std::clamp(cornerShare, 0.0, 0.5) * side;
    // The rounded square, with a square of the corner's size over each corner left square.
    QPainterPath shape;
    // The added squares overlap the rounded rectangle; the default odd-even rule would punch the
    // overlap out as a hole.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    const double far = side - radius;
    for (const auto& [corner, x, y] : {std::tuple{ArtworkImages::TopLeft, 0.0, 0.0},
                                       {ArtworkImages::TopRight, far, 0.0},
                                       {ArtworkImages::BottomLeft, 0.0, far},
                                       {ArtworkImages::BottomRight, far, far}})
        if (!(corners & corner)) shape.addRect(QRectF(x, y, radius, radius));
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(middle));
    painter.drawPath(shape);
    return square;
}

}  // namespace quillet::ui
