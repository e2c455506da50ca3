/*
 * Gives tests a temporary folder that lives as long as its object, whole-file reading and writing,
 * and the paths of test data. The paths start from folders fixed at build time, so they do not
 * depend on the current directory.
 */
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qvtest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in this very string, which then
    // holds the folder's name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvtest.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error code form does not throw on a failed removal, as a destructor must not.
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as empty; FileExists tells the two apart.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string SourceDir() { return QV_SOURCE_DIR; }

std::string SharedTestData(const std::string& name) {
    const std::string candidates[] = {SourceDir() + "/../shared/testdata/" + name,
                                      SourceDir() + "/../../shared/testdata/" + name,
                                      "/work/shared/testdata/" + name};
    for (const std::string& path : candidates)
        if (FileExists(path)) return path;
    // With no candidate present the first path is answered, so the caller's failure can still name
    // a place.
    return candidates[0];
}

std::string TestPluginDir() { return QV_TEST_PLUGIN_DIR; }

std::string FixturePath(const std::string& name) { return SourceDir() + "/tests/fixtures/" + name; }

}  // namespace qvtest
