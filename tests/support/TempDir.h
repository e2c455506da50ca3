// Test helpers: a scratch folder removed at the end of a test, and whole-file
// reads and writes.
#pragma once

#include <string>

namespace qvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending with '/'.
    const std::string& path() const { return path_; }
    // path() + name.
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The source tree (for fixtures) and the build tree (for built programs).
// Kept out of the test sources' compile lines, so that a test compiles the
// same in every checkout and build folder.
std::string SourceDir();
std::string FixturePath(const std::string& name);  // tests/fixtures/<name>
// A file of the shared test data (logs written by real servers, hostile
// inputs): testdata/<name> in the shared folder beside the checkout, beside
// the folder of worktrees, or the workplace's own; where none holds it, the
// first of these (for the skip's message).
std::string SharedTestData(const std::string& name);
std::string TestPluginDir();                        // the test plug-ins' folder

}  // namespace qvtest
