#include "app/Quillet/shell/single_instance.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

namespace quillet::app {
namespace {

TEST(SingleInstance, ASecondCopyIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString lock = dir.filePath("runtime/quillet/app.lock");
    {
        auto first = SingleInstance::acquire(lock);
        ASSERT_TRUE(first.has_value()) << first.error().toStdString();
        auto second = SingleInstance::acquire(lock);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(),
                  QStringLiteral("Quillet is already running (process %1).").arg(::getpid()));
    }
    EXPECT_TRUE(SingleInstance::acquire(lock).has_value());
}

TEST(SingleInstance, TheLockOfACopyThatDiedIsTakenOver) {
    QTemporaryDir dir;
    const QString lock = dir.filePath("app.lock");
    // A lock file as a copy leaves it when it is killed: its process id, which no longer runs.
    QProcess dead;
    dead.start("/bin/true");
    ASSERT_TRUE(dead.waitForStarted());
    const qint64 gone = dead.processId();
    ASSERT_TRUE(dead.waitForFinished());
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(gone) + "\nQuillet\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();
    EXPECT_TRUE(SingleInstance::acquire(lock).has_value());
}

}  // namespace
}  // namespace quillet::app
