/*
 * Gives the trimmed host name, or a fixed word when nothing is left.
 */
#include "app/Quillet/shell/host_name.hpp"

#include <QSysInfo>

namespace quillet::app {

QString localHostName() {
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Computer") : name;
}

}  // namespace quillet::app
