#pragma once
// The command line of tarnwick-site: parses the arguments, runs the
// engine's steps and prints what they report.

namespace tw::site::cli {

// Exit status: 0 done or clean, 1 findings or entries left, 2 usage error
// or a site that cannot be read.
int run(int argc, char **argv);

} // namespace tw::site::cli
