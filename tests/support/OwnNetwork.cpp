/*
 * Runs a function in a forked child that first moves into a new network namespace and raises its
 * loopback interface. The child hands the function's answer back as its exit status, and the
 * parent waits and turns that status into a return value, or into -1 with a reason. Anything else
 * the function changes in memory stays in the child. A separate helper asks the kernel for an
 * unused loopback port.
 */
#include "tests/support/OwnNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace qvtest {
namespace {

// Exit status by which the child reports that no namespace was made; a body answering 125 itself
// would be taken for that.
constexpr int kNoNamespace = 125;

bool WriteText(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool EnterNamespace() {
    if (::unshare(CLONE_NEWNET) == 0) return true;
    // Without the right to make one, a user namespace of our own gives it.
    uid_t uid = ::getuid();
    // The ids are read before unshare, because inside a user namespace without a map they read as
    // the overflow id.
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    // The kernel refuses an unprivileged gid_map until setgroups is denied.
    WriteText("/proc/self/setgroups", "deny");
    // Maps root inside to the caller outside, one id long: for uid 1000 the line is "0 1000 1".
    return WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

void LoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ::ioctl(fd, SIOCSIFFLAGS, &request);
    }
    ::close(fd);
}

}  // namespace

int RunInOwnNetwork(const std::function<int()>& body, std::string* why) {
    // Output still buffered here would be copied by fork and written twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        if (why) *why = std::string("fork failed: ") + std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        if (!EnterNamespace()) ::_exit(kNoNamespace);
        LoopbackUp();
        int result = body();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        if (why) *why = "the child did not end normally";
        return -1;
    }
    if (WEXITSTATUS(status) == kNoNamespace) {
        if (why) *why = "no network namespace can be made here (needs root or user namespaces)";
        return -1;
    }
    return WEXITSTATUS(status);
}

int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Port 0 in the zeroed address makes the kernel choose; getsockname then tells which.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace qvtest
