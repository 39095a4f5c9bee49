#pragma once

#include <expected>
#include <memory>

#include <QLockFile>
#include <QString>

namespace quillet::app {

// Keeps a second copy of the app from running beside the first (two would fight over the server's
// port and data folder): a lock file that this process holds while it runs. A lock left behind by
// a copy that died is taken over.
class SingleInstance {
  public:
    // Takes the lock at `lockFile`, making its folder. The error is a sentence for the user.
    static std::expected<SingleInstance, QString> acquire(const QString& lockFile);

  private:
    explicit SingleInstance(std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)) {}
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace quillet::app
