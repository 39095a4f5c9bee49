/*
 * Hands the command line to run_server, whose result becomes the exit status.
 */
#include "server/host/server_main.hpp"

int main(int argc, char** argv) {
    return quillet::host::run_server(argc, argv);
}
