/*
 * Hands the command line to run_mcp, whose result becomes the exit status.
 */
#include "mcp/server_loop.hpp"

int main(int argc, char** argv) {
    return quillet::mcp::run_mcp(argc, argv);
}
