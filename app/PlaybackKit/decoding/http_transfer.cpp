// The network side of a byte stream: one Qt network reply at a time, on the network thread.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <charconv>

#include "app/PlaybackKit/decoding/byte_stream_shared.hpp"
#include "app/PlaybackKit/decoding/network_thread.hpp"

namespace quillet::playback {

namespace {

using Shared = ByteStream::Shared;

// Qt keeps at most this much unread per reply: while the stream is suspended, the socket is
// not read further and TCP holds the server back.
constexpr qint64 kReplyBuffer = 1024 * 1024;
constexpr int kRequestTimeoutMs = 60000;

// The total after the last "/" of a Content-Range value: a number, else nothing.
std::optional<std::int64_t> range_total(const QByteArray& value) {
    const qsizetype slash = value.lastIndexOf('/');
    if (slash < 0) return std::nullopt;
    const QByteArray text = value.mid(slash + 1).trimmed();
    std::int64_t total = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), total);
    if (text.isEmpty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return total;
}

// The reply's status and headers; called with the lock held.
void take_response(Shared& s, QNetworkReply& reply) {
    s.responded = true;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ranged = s.offset > 0 || s.end.has_value();
    const bool accepted =
        ranged ? status == 206 || (status == 200 && s.offset == 0) : status >= 200 && status <= 299;
    if (!accepted) {
        s.failure = StreamError{StreamError::Kind::http, status, {}};
        s.wake.notify_all();
        ++s.task;
        s.has_task = false;
        return;
    }
    const QByteArray content_range = reply.rawHeader("Content-Range");
    if (content_range.contains('/')) {
        s.total = range_total(content_range);
    } else {
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > 0 && s.offset == 0) s.total = length;
    }
    s.last_activity = Clock::now();
}

// Moves what the reply holds into the stream; called with the lock held.
void take_data(Shared& s, QNetworkReply& reply) {
    QByteArray data = reply.readAll();
    if (data.isEmpty()) return;
    if (s.end) {
        // A server that ignores the range of a request from byte 0 sends more than was asked.
        const std::int64_t wanted = *s.end + 1 - s.offset;
        if (wanted <= 0) return;
        if (data.size() > wanted) data.truncate(static_cast<qsizetype>(wanted));
    }
    s.chunks.emplace_back(data.begin(), data.end());
    s.buffered += static_cast<std::size_t>(data.size());
    s.offset += data.size();
    s.retries = 0;
    s.last_activity = Clock::now();
    if (s.buffered > s.max_buffered && !s.suspended) s.suspended = true;
    s.wake.notify_all();
}

// The transfer failed on the way: it is tried again, or the stream fails once the tries are
// spent. Called with the lock held.
void transport_failed(Shared& s, const StreamError& error) {
    if (!s.reconnect_after(error)) s.failure = error;
    s.has_task = false;
    s.wake.notify_all();
}

// The transfer ended; called with the lock held. Qt may report a body cut off after the headers
// as a clean end, so a clean end counts as the end of the stream only where no length is known.
void take_completion(Shared& s, QNetworkReply& reply) {
    const bool clean_end = reply.error() == QNetworkReply::NoError;
    const bool length_known = s.end.has_value() || s.total.has_value();
    if (s.complete() || (clean_end && !length_known)) {
        // Every byte wanted is in: an error reported after them changes nothing.
        s.finished = true;
        s.has_task = false;
        s.wake.notify_all();
    } else if (!s.failure) {
        transport_failed(s, {StreamError::Kind::transport, 0,
                             clean_end ? std::string("the connection ended before the body did")
                                       : reply.errorString().toStdString()});
    }
}

void on_data(const std::shared_ptr<Shared>& shared, std::uint64_t task, QNetworkReply* reply) {
    std::lock_guard lock(shared->mutex);
    if (task != shared->task || shared->reply != reply) return;
    if (!shared->responded) take_response(*shared, *reply);
    if (task != shared->task || shared->suspended) return;
    take_data(*shared, *reply);
    if (shared->end && shared->offset > *shared->end) {
        // The range is complete; a server that sends more is not read further.
        shared->finished = true;
        shared->has_task = false;
        ++shared->task;
        shared->wake.notify_all();
    }
}

void on_finished(const std::shared_ptr<Shared>& shared, std::uint64_t task, QNetworkReply* reply) {
    std::lock_guard lock(shared->mutex);
    if (task != shared->task || shared->reply != reply) return;
    if (!shared->responded &&
        !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // No status at all: the connection was refused, or closed before any reply. That is a
        // transport failure, tried again like one, not an HTTP status.
        transport_failed(*shared,
                         {StreamError::Kind::transport, 0, reply->errorString().toStdString()});
        return;
    }
    if (!shared->responded) take_response(*shared, *reply);
    if (task != shared->task) return;
    if (shared->suspended && reply->bytesAvailable() > 0) {
        shared->completion_waiting = true;  // taken once the reader has caught up
        return;
    }
    take_data(*shared, *reply);
    take_completion(*shared, *reply);
}

}  // namespace

void drop_transfer(Shared& s) {
    if (!s.reply) return;
    QNetworkReply* reply = s.reply;
    s.reply = nullptr;
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
}

void start_transfer(const std::shared_ptr<Shared>& shared, std::uint64_t task) {
    QNetworkRequest request;
    {
        std::lock_guard lock(shared->mutex);
        if (task != shared->task || shared->failure || shared->finished) return;
        drop_transfer(*shared);
        shared->completion_waiting = false;
        request.setUrl(QUrl(QString::fromStdString(shared->url)));
        if (shared->offset > 0 || shared->end) {
            std::string range = "bytes=" + std::to_string(shared->offset) + "-";
            if (shared->end) range += std::to_string(*shared->end);
            request.setRawHeader("Range", QByteArray::fromStdString(range));
        }
    }
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = shared->network->manager().get(request);
    reply->setReadBufferSize(kReplyBuffer);
    std::weak_ptr<Shared> weak = shared;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, task, reply] {
        if (auto s = weak.lock()) on_data(s, task, reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, task, reply] {
        if (auto s = weak.lock()) on_data(s, task, reply);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, task, reply] {
        if (auto s = weak.lock()) on_finished(s, task, reply);
    });
    std::lock_guard lock(shared->mutex);
    if (task != shared->task) {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        return;
    }
    shared->reply = reply;
}

void read_transfer(const std::shared_ptr<Shared>& shared, std::uint64_t task) {
    std::lock_guard lock(shared->mutex);
    QNetworkReply* reply = shared->reply;
    if (task != shared->task || !reply || shared->suspended) return;
    take_data(*shared, *reply);
    if (shared->completion_waiting && !shared->suspended && reply->bytesAvailable() == 0) {
        shared->completion_waiting = false;
        take_completion(*shared, *reply);
    }
}

}  // namespace quillet::playback
