/*
 * Runs the server's command line on the standard streams and returns its result as the exit code.
 */
#include <iostream>

#include "admin/ServerCommand.h"

int main(int argc, char** argv) {
    return citydrive::server::RunServerCommand(argc, argv, std::cin, std::cout, std::cerr);
}
