#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QString>

namespace quillet::app::testing {

// The test program's one application object, made on first use.
QCoreApplication& application();

// Runs the event loop until `done` holds or `limit` has passed; whether it holds.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// The whole text of a file, empty when it cannot be read.
QString readText(const QString& file);

// Whether a process with this id exists (a child that has been reaped does not).
bool processExists(qint64 pid);

}  // namespace quillet::app::testing
