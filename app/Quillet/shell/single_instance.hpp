#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QLocalServer>
#include <QLockFile>
#include <QString>

namespace quillet::app {

// Keeps a second copy of the app from running beside the first for the same user (two would
// fight over the server's port and data folder), and lets a second launch bring the first one's
// window to the front. Both live in the user's own instance folder (mode 0700): a lock file that
// this process holds while it runs, and a local socket on which it answers "show". A lock left
// behind by a copy that died is taken over. Used on the main thread.
class SingleInstance {
  public:
    // Takes the lock in `folder`, making the folder private to this user first. The error is a
    // sentence for the user.
    static std::expected<SingleInstance, QString> acquire(const QString& folder);

    // A launch of the app: takes the lock in `folder` and gives this process's instance, or,
    // while another copy holds the lock, asks that copy to show its window and gives nothing
    // once it has. A copy that is starting or quitting answers no one: until one of the two
    // succeeds or `wait` has passed, both are tried again, so that a launch while the other copy
    // quits takes the lock that it leaves. The error is a sentence for the user. Blocks the
    // calling thread.
    static std::expected<std::optional<SingleInstance>, QString> launch(
        const QString& folder, std::chrono::milliseconds wait = std::chrono::seconds(30));

    // Asks the copy that holds the lock of `folder` to show its window; true once it has
    // answered, false when no copy answers within `wait`. A copy that is still starting is
    // waited for within the same time. Blocks the calling thread.
    static bool askToShow(const QString& folder,
                          std::chrono::milliseconds wait = std::chrono::seconds(10));

    // From now on calls `show` (on this thread, from its event loop) whenever a second launch
    // asks. False when the socket cannot listen.
    bool answerShowRequests(std::function<void()> show);
    // Answers no more (the app is quitting): a launch meanwhile waits for the lock instead.
    void stopAnswering();

  private:
    // Why the lock was not taken, and whether another copy holds it.
    struct Refusal {
        QString message;
        bool held = false;
    };
    static std::expected<SingleInstance, Refusal> take(const QString& folder);

    SingleInstance(QString folder, std::unique_ptr<QLockFile> lock)
        : folder_(std::move(folder)), lock_(std::move(lock)) {}

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace quillet::app
