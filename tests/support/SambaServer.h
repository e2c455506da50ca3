// A private SMB file server for tests: smbd with a configuration, state and
// share folder of its own under a temporary folder, listening on 127.0.0.1
// only and on a free port, NetBIOS off. It serves one share, "data", to the
// user root with kPassword (anonymous logons are refused). smbd and its RPC
// server (samba-dcerpcd, for share lists) run as root in one process group
// of their own, which is stopped when the object goes.
//
// ok() is false, with why, when smbd is not installed, this process is not
// root, or the server did not start; tests then skip
// (QVTEST_SKIP_OUTSIDE_CI).
#pragma once

#include <sys/types.h>

#include <string>

namespace qvtest {

class SambaServer {
public:
    SambaServer();
    ~SambaServer();
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    static constexpr const char* kUser = "root";
    static constexpr const char* kPassword = "Sm8;pass-Word";
    static constexpr const char* kShare = "data";

    int port() const { return port_; }
    // The folder the share serves (ending with '/').
    const std::string& shareFolder() const { return share_; }
    // "\\127.0.0.1:PORT\data" followed by rest (e.g. "\\logs\\a.log").
    std::string SharePath(const std::string& rest = "") const;
    // "127.0.0.1:PORT".
    std::string Server() const;
    // The established TCP connections of this process to the server.
    int OpenConnections() const;

private:
    std::string folder_;
    std::string share_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;     // smbd, the leader of the group
    pid_t rpcPid_ = -1;  // its RPC server
};

}  // namespace qvtest
