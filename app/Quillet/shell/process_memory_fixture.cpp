/*
 * Reads and resets this process's memory counters through the proc file system.
 */
#include "app/Quillet/shell/process_memory_fixture.hpp"

#include <QFile>
#include <QList>

namespace quillet::app::testing {

double memoryMiB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // The kernel writes lines such as "VmRSS:   20480 kB": the part after the colon is trimmed,
    // its first word is 20480, and dividing by 1024 gives 20 MiB.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetMemoryPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace quillet::app::testing
