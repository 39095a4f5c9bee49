/*
 * Works in two passes over /proc. The first gathers the inodes of matching listeners from the IPv4
 * and IPv6 tables into one set; the second follows the process's descriptor links until one names
 * an inode in that set. The tables alone don't tell which process holds a socket.
 */
#include "app/Quillet/shell/listening_socket.hpp"

#include <unistd.h>
#include <climits>
#include <set>

#include <QDir>
#include <QFile>
#include <QString>

namespace quillet::app {

namespace {

constexpr auto kListenState = "0A";

// The inodes of the sockets listening on `port` in one of /proc/PID/net/tcp and tcp6, whose lines
// read "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...", the local
// address being "HEXADDR:HEXPORT".
void collectListeners(const QString& table, std::uint16_t port, std::set<QString>& inodes) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Starts at 1 to skip the heading line. The empty piece after the final newline has too few
    // fields and is dropped below.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != kListenState) continue;
        const QByteArray& local = fields[1];
        bool ok = false;
        // The port is hexadecimal: "0100007F:2288" gives 0x2288, which is 8840.
        const uint localPort = local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16);
        if (ok && localPort == port) inodes.insert(QString::fromLatin1(fields[9]));
    }
}

}  // namespace

bool processListensOn(qint64 pid, std::uint16_t port) {
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    std::set<QString> inodes;
    collectListeners(proc + "/net/tcp", port, inodes);
    collectListeners(proc + "/net/tcp6", port, inodes);
    if (inodes.empty()) return false;
    const QDir fds(proc + "/fd");
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[PATH_MAX];
        const QByteArray path = fds.filePath(fd).toLocal8Bit();
        // readlink adds no terminator, so the returned size bounds the text. A descriptor closed
        // since the listing fails here and is skipped.
        const ssize_t size = ::readlink(path.constData(), target, sizeof target - 1);
        if (size <= 0) continue;
        // For "socket:[4321]", 13 characters long, mid(8, 4) below gives "4321".
        const QString link = QString::fromLocal8Bit(target, size);
        // "socket:[INODE]"
        if (link.startsWith(QStringLiteral("socket:[")) && link.endsWith(']') &&
            inodes.contains(link.mid(8, link.size() - 9))) {
            return true;
        }
    }
    return false;
}

}  // namespace quillet::app
