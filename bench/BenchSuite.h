// A scratch suite folder for the monitor benchmarks: the cartridge's data
// folder made, a key file of its own, and the protocol table given.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The suite folder: `keep` when given (kept for later runs), else a new
// folder named after the benchmark and the process.
inline std::string MakeBenchSuite(const std::string& bench, const std::string& keep, const std::string& protocols) {
    namespace fs = std::filesystem;
    std::string suite =
        keep.empty() ? fs::temp_directory_path().string() + "/" + bench + "." + std::to_string(::getpid()) : keep;
    fs::create_directories(suite + "/qvm_alrt/datfiles");
    ::setenv("QUORVANE_KEY_FILE", (suite + "/key").c_str(), 1);
    std::ofstream rivid(suite + "/qvm_alrt/rivid.ini", std::ios::binary);
    rivid << "[protocols]\r\n" << protocols;
    return suite;
}
