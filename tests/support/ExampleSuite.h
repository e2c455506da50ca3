// A scratch monitoring suite folder for tests of the host's monitor commands:
// the example protocol table and every file of examples/monitor (the example
// profiles watch only this machine).
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace qvtest {

inline void CopyExampleSuite(const TempDir& suite) {
    namespace fs = std::filesystem;
    fs::create_directories(suite / "qvm_alrt/datfiles");
    fs::copy_file(SourceDir() + "/examples/rivid.ini", suite / "qvm_alrt/rivid.ini");
    for (const auto& entry : fs::directory_iterator(SourceDir() + "/examples/monitor"))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), suite / ("qvm_alrt/datfiles/" + entry.path().filename().string()));
}

}  // namespace qvtest
