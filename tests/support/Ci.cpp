/*
 * Tells tests what their environment offers, by reading CI and by opening an ICMP socket and
 * closing it again.
 */
#include "tests/support/Ci.h"

#include <cstdlib>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

bool IcmpSocketAvailable() {
    // Either kind is enough; the raw one is tried when the datagram one fails.
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

}  // namespace qvtest
