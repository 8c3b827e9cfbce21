#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"citydrive-server: the reference reward backend"};
    CLI11_PARSE(app, argc, argv);
    return 0;
}
