#pragma once

#include <QByteArray>

// Test and benchmark support: this process's memory as the kernel counts it.
namespace quillet::app::testing {

// A field of /proc/self/status in MiB: "VmRSS" (resident now) or "VmHWM" (the resident peak);
// 0 when it cannot be read.
double memoryMiB(const QByteArray& field);

// Starts the resident peak ("VmHWM") anew from the resident memory now.
void resetMemoryPeak();

}  // namespace quillet::app::testing
