// Test helper: a file that cannot be deleted while the object lives, for
// tests of what a failed delete leaves behind. A user without privileges
// gets a read-only folder; root, whom folder modes do not stop, gets the
// file marked immutable (where the file system supports it).
#pragma once

#include <string>

namespace qvtest {

class Undeletable {
public:
    explicit Undeletable(const std::string& file);
    ~Undeletable();  // makes the file deletable again
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;

    // False when the file could not be protected (the test should skip).
    bool ok() const { return ok_; }

private:
    std::string file_;
    std::string folder_;
    bool immutable_ = false;
    bool ok_ = false;
};

}  // namespace qvtest
