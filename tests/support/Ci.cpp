#include "tests/support/Ci.h"

#include <cstdlib>
#include <cstring>

namespace qvtest {

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

}  // namespace qvtest
