#pragma once

#include <QString>

namespace quillet::app {

// This computer's name as the user knows it: the host name, else "Computer". The server the app
// carries goes by it, and the app's own server is told apart from others found on the network by
// it.
QString localHostName();

}  // namespace quillet::app
