#pragma once

namespace quillet::host {

// The whole life of quillet-server: start-up from the environment, serving until SIGINT or
// SIGTERM, the graceful stop. Gives the process's exit status: 0 after a stop, 101 after a fatal
// start-up error (its message written to standard error).
int run_server(int argc, char** argv);

}  // namespace quillet::host
