#include "app/Quillet/shell/single_instance.hpp"

#include <QDir>
#include <QFileInfo>

namespace quillet::app {

std::expected<SingleInstance, QString> SingleInstance::acquire(const QString& lockFile) {
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    auto lock = std::make_unique<QLockFile>(lockFile);
    // Only a dead owner makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return SingleInstance(std::move(lock));
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app)) {
        return std::unexpected(QStringLiteral("Quillet is already running (process %1).").arg(pid));
    }
    return std::unexpected(QStringLiteral("Cannot take the lock %1.").arg(lockFile));
}

}  // namespace quillet::app
