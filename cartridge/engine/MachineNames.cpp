/*
 * Checks the leading backslashes of a computer name and compares a name with this machine's host
 * name.
 */
#include "cartridge/engine/MachineNames.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qvm {

bool IsValidMachineName(const char* name) {
    if (!name) return true;
    size_t slashes = 0;
    while (name[slashes] == '\\') ++slashes;
    return slashes != 1 && slashes < 3;
}

bool IsLocalComputer(const char* name) {
    if (!name || !*name) return false;
    // A lone backslash has no second character to skip; stepping by one lands on its terminator.
    if (name[0] == '\\') name += std::strlen(name) >= 2 ? 2 : 1;
    if (!*name) return false;
    char host[256] = {};
    // The last byte stays zero, so a cut host name still ends.
    if (::gethostname(host, sizeof host - 1) != 0) return false;
    if (::strcasecmp(name, host) == 0) return true;
    std::string shortName(host, ::strcspn(host, "."));
    return ::strcasecmp(name, shortName.c_str()) == 0;
}

}  // namespace qvm
