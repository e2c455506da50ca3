// The client for files on network shares: libsmbclient, opened by its
// soname the first time a share is used (a machine without it only loses
// shares; a run that touches no share never maps it).
//
// A Session is one client context with one set of credentials. The
// credentials reach the library only through its authentication callback:
// never in a URL, the environment or a configuration file, and nothing here
// traces them. Every connection the session made is closed when the session
// goes, so a poll that makes its own session leaves nothing open (the
// context itself, without connections or credentials, is kept for a later
// session). Kerberos
// and the credential cache are off; an empty user name logs on anonymously
// (the library does not fall back to anonymous when credentials fail).
//
// The library is not safe to use from two threads at once: every call into
// it holds one process-wide lock, so the sessions of different threads take
// turns. A session given a stop flag gives up waiting for its turn when the
// flag is set (ECANCELED). Every wait of the network is bounded by the
// session's time-out.
//
// Errors are errno values (EACCES for refused credentials, ECONNREFUSED,
// ETIMEDOUT, ENOENT, ...); ENOSYS when the library is not available.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/smb/SharePath.h"

namespace qv::smb {

// Whether libsmbclient can be opened (opens it on the first call); when
// not, LoadError says why.
bool SmbAvailable();
std::string LoadError();

// The file name the library is opened by. The variable
// QUORVANE_SMBCLIENT_LIBRARY names another one (tests use it to stand for a
// machine without it).
const char* SmbLibraryName();

struct Credentials {
    std::string user;  // "user" or "DOMAIN\user"; empty: anonymous
    std::string password;
};

struct FileInfo {
    uint64_t size = 0;
    int64_t modSeconds = 0;  // last write, seconds and nanoseconds since 1970
    int64_t modNanoseconds = 0;
    int64_t createSeconds = 0;  // 0 when the server does not tell it
    bool directory = false;
};

// What a browse of the network lists.
enum class EntryKind { kWorkgroup, kServer, kShare, kOther };

struct BrowseEntry {
    EntryKind kind = EntryKind::kOther;
    std::string name;
    std::string comment;
};

class Session;

// An open file of a share; closed when it goes (its session must outlive it).
class File {
public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to size bytes at offset: the bytes read (0 at the end), or -1
    // with errno set.
    ssize_t ReadAt(void* buffer, size_t size, uint64_t offset);
    // The file's size and times now.
    bool Stat(FileInfo* info, int* error);

private:
    friend class Session;
    File(Session& session, void* handle) : session_(session), handle_(handle) {}
    Session& session_;
    void* handle_;
    uint64_t position_ = 0;
};

class Session {
public:
    // timeoutMs bounds each connection and each answer; stop (null: none)
    // ends a wait for the library's turn.
    Session(const Credentials& credentials, unsigned timeoutMs, const std::atomic<bool>* stop = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when the library is missing or the context could not be made;
    // every call then fails with error().
    bool ok() const { return context_ != nullptr; }
    int error() const { return error_; }

    // The free bytes of the share holding path.
    bool FreeBytes(const SharePath& path, uint64_t* freeBytes, int* error);
    // The size and times of the file or folder at path.
    bool Stat(const SharePath& path, FileInfo* info, int* error);
    // Opens the file at path for reading; null with *error when it cannot.
    std::unique_ptr<File> OpenForReading(const SharePath& path, int* error);
    // Connects to the server's IPC$ share with the session's credentials and
    // asks for its share list: whether the server took the connection.
    bool TestConnection(const SharePath& server, int* error);
    // Lists a container of the network: "smb://" the workgroups,
    // "smb://WORKGROUP" its servers, "smb://server/" its shares. False when
    // the container cannot be opened; a listing that stops with an error
    // keeps the entries read so far (and sets *error).
    bool List(const std::string& url, std::vector<BrowseEntry>* entries, int* error);

    // What the authentication callback hands over (wiped when the session
    // goes).
    struct Secrets {
        std::string domain;
        std::string user;
        std::string password;
    };

private:
    friend class File;
    const std::atomic<bool>* stop_ = nullptr;
    void* context_ = nullptr;
    int error_ = 0;
    Secrets secrets_;
};

}  // namespace qv::smb
