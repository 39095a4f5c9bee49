#include "app/QuilletUI/rounded_artwork.hpp"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QThread>
#include <algorithm>
#include <cmath>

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
    RoundedResponse(const QUrl& picture, double share) : share_(share) {
        QNetworkRequest request(picture);
        request.setTransferTimeout(kTransferTimeoutMs);
        reply_ = threadNetwork().get(request);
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
                image_ = roundedSquare(picture, share_);
        }
        reply_->deleteLater();
        emit finished();
    }

    double share_;
    QPointer<QNetworkReply> reply_;
    QImage image_;
    QString error_;
};

// Serves "<share in thousandths>/<picture address, base64url>".
class RoundedProvider : public QQuickAsyncImageProvider {
  public:
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize&) override {
        const qsizetype slash = id.indexOf(u'/');
        const double share = id.left(slash).toInt() / double(kShareUnit);
        const QUrl picture(QString::fromUtf8(
            QByteArray::fromBase64(id.mid(slash + 1).toLatin1(), QByteArray::Base64UrlEncoding)));
        return new RoundedResponse(picture, share);
    }
};

}  // namespace

ArtworkImages* ArtworkImages::create(QQmlEngine* engine, QJSEngine*) {
    if (engine->imageProvider(QString::fromLatin1(kProvider)) == nullptr)
        engine->addImageProvider(QString::fromLatin1(kProvider), new RoundedProvider);
    return new ArtworkImages;
}

QUrl ArtworkImages::source(const QUrl& picture, qreal cornerRadius, qreal side) const {
    return roundedPictureUrl(picture, cornerRadius, side);
}

QUrl roundedPictureUrl(const QUrl& picture, qreal cornerRadius, qreal side) {
    if (picture.isEmpty() || side <= 0) return {};
    if (cornerRadius <= 0) return picture;
    const double share = std::min(0.5, cornerRadius / side);
    const int steps = int(std::lround(share * kShareUnit / kShareStep));
    return QUrl(QStringLiteral("image://%1/%2/%3")
                    .arg(QString::fromLatin1(kProvider))
                    .arg(steps * kShareStep)
                    .arg(QString::fromLatin1(picture.toEncoded().toBase64(
                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
}

QImage roundedSquare(const QImage& picture, double cornerShare) {
    const int side = std::min(picture.width(), picture.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (side == 0) return square;
    const QImage middle =
        picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    const double radius = std::clamp(cornerShare, 0.0, 0.5) * side;
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(middle));
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    return square;
}

}  // namespace quillet::ui
