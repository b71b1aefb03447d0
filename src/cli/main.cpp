#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"

int main(int argc, char** argv) {
    // Nothing here writes through C stdio: the streams keep their own buffers instead of a call into
    // stdio for every piece of a result written as it is made.
    std::ios_base::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return orvanta::cli::run_to_exit(args, std::cout, std::cerr);
}
