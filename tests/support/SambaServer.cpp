/*
 * Sets up and runs a private smbd for the life of one object. The constructor works in a fixed
 * order: find the programs, make the folder, choose a port, write the configuration, add the
 * account, start smbd, start the RPC server in smbd's process group, and wait until the port
 * accepts. A step that fails stores its reason in error_ and returns, so the object still exists
 * and its destructor cleans up whatever was begun. The destructor relies on pid_, rpcPid_ and
 * folder_ to know what that is.
 */
#include "tests/support/SambaServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/OwnNetwork.h"

namespace qvtest {
namespace {

// Answers the first executable path of a list that must end with a null pointer, or null when none
// fits.
const char* FindProgram(const char* const* candidates) {
    for (const char* const* p = candidates; *p; ++p)
        if (::access(*p, X_OK) == 0) return *p;
    return nullptr;
}

// Probes by making a real connection and closing it at once.
bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A file that cannot be opened gives an empty text, so an error message built with it just lacks
// the log.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts program with args, its output into log, in process group `group`
// (0: a group of its own). The child's id, or -1.
pid_t Start(const char* program, const std::vector<std::string>& args, const std::string& log, pid_t group) {
    // The vector is built before the fork, leaving the child only plain system calls up to execv.
    // Its pointers lead into args, which must stay unchanged until then.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) {
        // Parent and child both set the group, so it is in place whichever runs first. The
        // constructor depends on this when it puts the RPC server into the group of an smbd
        // started just before.
        if (pid > 0) ::setpgid(pid, group ? group : pid);
        return pid;
    }
    ::setpgid(0, group);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    ::execv(program, argv.data());
    ::_exit(127);
}

}  // namespace

SambaServer::SambaServer() {
    static const char* const kSmbd[] = {"/usr/sbin/smbd", nullptr};
    static const char* const kSmbpasswd[] = {"/usr/bin/smbpasswd", "/usr/sbin/smbpasswd", nullptr};
    const char* smbd = FindProgram(kSmbd);
    const char* smbpasswd = FindProgram(kSmbpasswd);
    if (!smbd || !smbpasswd) {
        error_ = "smbd is not installed (Debian package samba)";
        return;
    }
    if (::geteuid() != 0) {
        error_ = "smbd must be started as root";
        return;
    }
    char pattern[] = "/tmp/qvsmb.XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    share_ = folder_ + "/share/";
    for (const char* sub : {"/private", "/lock", "/state", "/cache", "/pid"}) ::mkdir((folder_ + sub).c_str(), 0700);
    // The server checks that these are open to read.
    for (const char* sub : {"/share", "/ncalrpc"}) ::mkdir((folder_ + sub).c_str(), 0755);
    // Chosen before the configuration is written, since smbd learns its port from there.
    port_ = FreeLoopbackPort();
    const std::string& d = folder_;
    const std::string conf = d + "/smb.conf";
    {
        // The enclosing block closes the stream, so the file is complete on disk before smbpasswd
        // and smbd read it.
        std::ofstream out(conf);
        out << "[global]\n"
            << "  smb ports = " << port_ << "\n"
            << "  interfaces = 127.0.0.1\n"
            << "  bind interfaces only = yes\n"
            << "  disable netbios = yes\n"
            << "  server role = standalone server\n"
            << "  workgroup = QVTEST\n"
            << "  private dir = " << d << "/private\n"
            << "  binddns dir = " << d << "/private\n"
            << "  lock directory = " << d << "/lock\n"
            << "  state directory = " << d << "/state\n"
            << "  cache directory = " << d << "/cache\n"
            << "  pid directory = " << d << "/pid\n"
            << "  ncalrpc dir = " << d << "/ncalrpc\n"
            << "  log file = " << d << "/smbd.log\n"
            << "  passdb backend = tdbsam:" << d << "/private/passdb.tdb\n"
            << "  load printers = no\n"
            << "  printing = bsd\n"
            << "  printcap name = /dev/null\n"
            << "  disable spoolss = yes\n"
            << "  map to guest = never\n"
            << "  restrict anonymous = 2\n"
            // The RPC server (share lists) is started here, in the server's
            // process group, instead of as a daemon that outlives it.
            << "  rpc start on demand helpers = no\n"
            << "[" << kShare << "]\n"
            << "  path = " << d << "/share\n"
            << "  read only = no\n";
    }
    // The account's password goes in on standard input, twice.
    const std::string add = std::string(smbpasswd) + " -c " + conf + " -a -s " + kUser + " >" + d + "/smbpasswd.log 2>&1";
    // The pipe only leads into the program, so its output goes to a log that the error message can
    // quote.
    FILE* pipe = ::popen(add.c_str(), "w");
    if (!pipe) {
        error_ = "smbpasswd could not be run";
        return;
    }
    std::fprintf(pipe, "%s\n%s\n", kPassword, kPassword);
    // pclose waits for the program to end, so the account exists before smbd starts and the log is
    // complete when it is read.
    if (::pclose(pipe) != 0) {
        error_ = "smbpasswd failed: " + ReadAll(d + "/smbpasswd.log");
        return;
    }
    // With --no-process-group smbd stays in the group Start made for it, whose id is pid_. The
    // processes it forks inherit that group, which lets the destructor reach them with one signal.
    pid_ = Start(smbd, {"-s", conf, "--foreground", "--no-process-group", "--debug-stdout", "-d", "0"},
                 d + "/smbd.out", 0);
    if (pid_ < 0) {
        error_ = "fork failed";
        return;
    }
    static const char* const kRpc[] = {"/usr/libexec/samba/samba-dcerpcd", nullptr};
    // The RPC server is optional: without it at this path the constructor goes straight on to
    // waiting for smbd.
    if (const char* rpc = FindProgram(kRpc)) {
        rpcPid_ = Start(rpc, {"-s", conf, "--libexec-rpcds", "--foreground", "--no-process-group", "-d", "0"},
                        d + "/rpc.out", pid_);
        // Ready once the share-list service has its socket.
        const std::string socket = d + "/ncalrpc/np/srvsvc";
        bool ready = false;
        // 600 tries 50 ms apart make the 30 seconds of the message.
        for (int i = 0; i < 600 && !ready; ++i) {
            ready = ::access(socket.c_str(), F_OK) == 0;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) {
            // Both ids stay set here, so the destructor stops both servers.
            error_ = "the RPC server did not start within 30 seconds: " + ReadAll(d + "/rpc.out");
            return;
        }
    }
    // 200 tries 50 ms apart make about 10 seconds. Each round also checks whether smbd has ended,
    // so a bad start is reported at once and not after the full wait.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port_)) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has reaped smbd, so its id may be given to another process and must not be
            // signalled later. As the destructor then skips the group signal, the RPC server gets
            // its own here; rpcPid_ stays set so that the destructor still waits for it.
            pid_ = -1;
            if (rpcPid_ > 0) ::kill(rpcPid_, SIGTERM);
            error_ = "smbd ended at its start: " + ReadAll(d + "/smbd.out");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "smbd did not listen within 10 seconds: " + ReadAll(d + "/smbd.out");
}

SambaServer::~SambaServer() {
    // A negative id signals the whole process group, and so the RPC server and smbd's own children
    // too.
    if (pid_ > 0) {
        ::kill(-pid_, SIGTERM);
        int status = 0;
        bool ended = false;
        // Allows 100 times 50 ms, about 5 seconds, for an orderly end before SIGKILL. Polling with
        // WNOHANG is what makes the limit possible.
        for (int i = 0; i < 100 && !ended; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (rpcPid_ > 0) {
        // In the server's group: signalled with it.
        int status = 0;
        bool ended = false;
        // SIGTERM has been sent already, by the group signal above or by the constructor when smbd
        // ended early, so this only waits, again for about 5 seconds.
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = ::waitpid(rpcPid_, &status, WNOHANG) == rpcPid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            ::kill(rpcPid_, SIGKILL);
            ::waitpid(rpcPid_, &status, 0);
        }
    }
    // Comes after the servers were waited for, as they keep their state and logs in this folder.
    // The name is empty when the constructor returned before making it, and the error code keeps
    // remove_all from throwing out of a destructor.
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string SambaServer::Server() const { return "127.0.0.1:" + std::to_string(port_); }

std::string SambaServer::SharePath(const std::string& rest) const {
    return "\\\\" + Server() + "\\" + kShare + rest;
}

int SambaServer::OpenConnections() const {
    int count = 0;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    char hexPort[8];
    // The kernel's table writes ports as four upper-case hex digits: 44500 appears as ADD4.
    std::snprintf(hexPort, sizeof hexPort, "%04X", port_);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = remote.find(':');
        // State 01 is an established connection. Matching the remote port counts the client's end
        // only; the server's end of the same connection has the port in its local column, so
        // nothing is counted twice.
        if (colon != std::string::npos && remote.substr(colon + 1) == hexPort && state == "01") ++count;
    }
    return count;
}

}  // namespace qvtest

// libsmbclient sets up its logging once per process and keeps that to the
// end: not a leak of ours. (Every test program that starts this server uses
// the library.)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by its name and drops leaks whose allocation stack passes
    // through a library matching one of these patterns.
    return "leak:libtalloc.so\nleak:libsamba-debug-samba4.so\nleak:libsmbconf.so\nleak:libsmbclient.so\n";
}
