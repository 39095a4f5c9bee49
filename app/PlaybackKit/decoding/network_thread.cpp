#include "app/PlaybackKit/decoding/network_thread.hpp"

#include <QNetworkAccessManager>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace quillet::playback {

struct NetworkThread::Impl {
    QThread thread;
    QObject* context = nullptr;  // lives on the thread; jobs are queued to it
    QNetworkAccessManager* manager = nullptr;
};

NetworkThread::NetworkThread() : impl_(std::make_unique<Impl>()) {
    impl_->thread.setObjectName("quillet.network");
    impl_->context = new QObject();
    impl_->context->moveToThread(&impl_->thread);
    impl_->thread.start();
    QMetaObject::invokeMethod(
        impl_->context,
        [impl = impl_.get()] { impl->manager = new QNetworkAccessManager(impl->context); },
        Qt::BlockingQueuedConnection);
}

NetworkThread::~NetworkThread() {
    // Replies and the manager are children of the context: delete them on their own thread.
    QMetaObject::invokeMethod(
        impl_->context, [impl = impl_.get()] { qDeleteAll(impl->context->children()); },
        Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
    delete impl_->context;
}

void NetworkThread::post(std::function<void()> job, std::chrono::milliseconds delay) {
    if (delay.count() > 0) {
        QMetaObject::invokeMethod(
            impl_->context,
            [context = impl_->context, delay, job] { QTimer::singleShot(delay, context, job); },
            Qt::QueuedConnection);
        return;
    }
    // Queued even from the network thread itself: callers may hold a stream's lock.
    QMetaObject::invokeMethod(impl_->context, std::move(job), Qt::QueuedConnection);
}

QNetworkAccessManager& NetworkThread::manager() {
    return *impl_->manager;
}

}  // namespace quillet::playback
