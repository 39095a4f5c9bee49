#pragma once

// The quillet-mcp program: reads its command line and QUILLET_SERVER, then answers JSON-RPC
// messages from standard input, one per line, on standard output until the input ends. Only
// answers go to standard output; the start-up line and command-line messages go to standard
// error. Returns the exit status: 0, or 2 for a bad argument.
namespace quillet::mcp {

int run_mcp(int argc, char** argv);

}  // namespace quillet::mcp
