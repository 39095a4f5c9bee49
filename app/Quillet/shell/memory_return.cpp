/*
 * Decides when freed memory goes back to the system: signals from the window and the app lead to
 * released(), which starts a single-shot timer whose timeout calls giveBack_. The last seen depth
 * and queue length are kept so that a change can be told as growth or shrinkage.
 */
#include "app/Quillet/shell/memory_return.hpp"

#include <malloc.h>

#include <utility>

#include "app/Quillet/shell/app_model.hpp"
#include "app/Quillet/shell/main_window_model.hpp"

namespace quillet::app {

namespace {

constexpr int kLargeBlock = 128 * 1024;

// No queue counts as length 0, so losing a queue of 500 items is a release too.
std::size_t queueLength(const AppModel& app) {
    return app.queue() ? app.queue()->items.size() : 0;
}

}  // namespace

void releaseLargeBlocksAtOnce() {
    // Setting either one also stops glibc from moving them as it sees large blocks freed.
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    ::mallopt(M_TRIM_THRESHOLD, kLargeBlock);
}

MemoryReturn::MemoryReturn(AppModel& app, MainWindowModel& window, std::function<void()> giveBack,
                           std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent),
      giveBack_(giveBack ? std::move(giveBack) : [] { ::malloc_trim(0); }),
      queueLength_(queueLength(app)),
      depth_(window.depth()) {
    timer_.setSingleShot(true);
    timer_.setInterval(delay);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { giveBack_(); });
    QObject::connect(&window, &MainWindowModel::contentChanged, this, &MemoryReturn::released);
    QObject::connect(&window, &MainWindowModel::stackChanged, this, [this, &window] {
        const int depth = window.depth();
        if (depth < depth_) released();
        depth_ = depth;
    });
    QObject::connect(&app, &AppModel::queueChanged, this, [this, &app] {
        const std::size_t length = queueLength(app);
        if (length < queueLength_) released();
        queueLength_ = length;
    });
}

void MemoryReturn::released() {
    // Starting a running timer restarts it: with a 3 s delay, releases at 0 s and 2 s give one
    // call at 5 s.
    timer_.start();
}

}  // namespace quillet::app
