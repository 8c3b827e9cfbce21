// The ctest fixture's two steps around a run: `start FILE` starts one
// PostgreSQL cluster for every test of the run and writes its address (and
// its folder) into FILE; `stop FILE` stops it and removes both.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/PgTestCluster.h"

namespace {

std::filesystem::path RecordedFolder(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string address;
    std::string folder;
    std::getline(in, address);
    std::getline(in, folder);
    return folder;
}

void StopRecorded(const std::filesystem::path& file) {
    const std::filesystem::path folder = RecordedFolder(file);
    if (!folder.empty()) {
        citydrive::testing::PgTestCluster::StopIn(folder);
    }
    std::filesystem::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage = "usage: pg_test_cluster start|stop FILE";
    if (argc != 3) {
        std::cerr << usage << "\n";
        return 2;
    }
    const std::string step = argv[1];
    const std::filesystem::path file = argv[2];
    try {
        if (step == "stop") {
            StopRecorded(file);
            return 0;
        }
        if (step != "start") {
            std::cerr << usage << "\n";
            return 2;
        }
        // A run that was interrupted left its cluster behind.
        StopRecorded(file);
        auto cluster = citydrive::testing::PgTestCluster::Start();
        std::filesystem::create_directories(file.parent_path());
        const std::filesystem::path written = file.string() + ".new";
        {
            std::ofstream out(written);
            out << cluster->AdminAddress() << "\n" << cluster->folder().string() << "\n";
            if (!out.flush()) {
                std::cerr << "cannot write " << written << "\n";
                return 1;
            }
        }
        std::filesystem::rename(written, file);
        cluster->Release();
        std::cout << "PostgreSQL test cluster at " << cluster->AdminAddress() << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "pg_test_cluster " << step << ": " << error.what() << "\n";
        return 1;
    }
}
