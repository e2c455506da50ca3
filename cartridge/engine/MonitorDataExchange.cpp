/*
 * Hands the status records of the monitoring process to other processes of the same user over a
 * Unix stream socket. One server thread takes one client at a time: a request byte comes in, a
 * four-byte count goes out, then that many encoded records. FetchMonitorData is the other end and
 * reads in the same order. The encode and decode functions share one set of offsets, so a change
 * to one has to be made in the other. Stopping wakes the thread, waits for it and takes the socket
 * name away.
 */
#include "cartridge/engine/MonitorDataExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/sync/Mutex.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr size_t kRecordSize = sizeof(MonitorDataRecord);
// More records than any suite holds: an answer claiming more is damaged.
constexpr uint32_t kMostRecords = 4000000;
// Records encoded or decoded per send or receive.
constexpr size_t kChunk = 64;

// Writes the low byte first whatever the machine's own order: 1040 becomes 10 04 00 00 in hex.
void PutU32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
// Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t GetU32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path must leave room for its terminator, which is copied along.
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel names the peer's user, not the peer itself. A query that fails counts as another
// user.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The limits hold for each single send or receive, not for a whole answer.
void SetTimeouts(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool SendAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that
        // went away into an error instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the peer closed before all bytes came, which is as much a failure here as an
        // error or a timeout.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Owns the listening socket, the wake pipe and the thread. The thread reads the descriptors
// without a lock, so they are set before it starts and closed only after it is joined.
class Server {
public:
    ~Server() { Stop(); }

    bool Start() {
        path_ = MonitorDataSocketPath();
        sockaddr_un address;
        if (!MakeAddress(path_, &address)) {
            qvTrace("qvm_alrt: the monitor data socket path is too long: %s", path_.c_str());
            return false;
        }
        // A server that answers is another monitoring process of this suite;
        // a socket nobody answers is left from one that ended.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            const bool alive = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (alive) {
                qvTrace("qvm_alrt: another process serves the monitor data at %s", path_.c_str());
                return false;
            }
        }
        // The socket is made under a name of this process and takes its own
        // name once it listens: a process that finds the socket can connect
        // at once, where one that came between bind and listen was refused
        // and told that no monitoring process runs.
        const std::string made = path_ + "." + std::to_string(::getpid());
        sockaddr_un madeAddress;
        // The name with the process id is longer than the final one, so it can fail to fit where
        // the other did.
        if (!MakeAddress(made, &madeAddress)) {
            qvTrace("qvm_alrt: the monitor data socket path is too long: %s", made.c_str());
            return false;
        }
        ::unlink(made.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The steps run in this order and stop at the first failure. The mode is narrowed before
        // listening starts, and the rename comes last, replacing a leftover socket in one step
        // once everything behind the name is ready.
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&madeAddress), sizeof madeAddress) != 0 ||
            ::chmod(made.c_str(), 0600) != 0 || ::listen(listen_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
            ::rename(made.c_str(), path_.c_str()) != 0) {
            qvTrace("qvm_alrt: cannot serve the monitor data at %s: %s", path_.c_str(), std::strerror(errno));
            Close();
            ::unlink(made.c_str());
            return false;
        }
        thread_ = std::thread([this] { Loop(); });
        return true;
    }

    void Stop() {
        if (thread_.joinable()) {
            char byte = 0;
            if (::write(wake_[1], &byte, 1) < 0) qvTrace("qvm_alrt: cannot wake the monitor data server");
            thread_.join();
        }
        // listen_ is open only after a Start that succeeded. A server that gave way to another
        // process therefore does not remove that process's socket.
        if (listen_ >= 0) ::unlink(path_.c_str());
        Close();
    }

private:
    void Close() {
        // Setting -1 lets Close run again without closing a number that has since been given to
        // something else.
        for (int* fd : {&listen_, &wake_[0], &wake_[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    void Loop() {
        for (;;) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked before new clients, so a stop is not held up by those still waiting to
            // connect.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Clients are served in turn on this thread, so a slow one delays the others and also
            // Stop.
            Serve(client);
            ::close(client);
        }
    }

    // One request: one byte in, the records out.
    static void Serve(int client) {
        if (!SameUser(client)) return;
        SetTimeouts(client, 5);
        unsigned char request = 0;
        if (::recv(client, &request, 1, 0) != 1) return;
        unsigned char extra = 0;
        // With nothing more to read this returns at once with -1 and the request goes on.
        if (::recv(client, &extra, 1, MSG_DONTWAIT) > 0) return;  // more than its byte
        // Streamed: each record is copied under its lock and encoded as its
        // turn comes, so the answer never holds the whole list twice.
        AlertCartridge* cartridge = TheCartridge();
        std::vector<std::shared_ptr<MonitorStatus>> records;
        bool allDisabled = false;
        if (cartridge) {
            records = cartridge->StatusList.Snapshot();
            allDisabled = cartridge->StatusList.DisableAlertModule.load();
        }
        unsigned char head[4];
        // The count comes from the snapshot, so it matches the records that follow even if the
        // list changes meanwhile. Without a cartridge it is 0.
        PutU32(head, static_cast<uint32_t>(records.size()));
        if (!SendAll(client, head, sizeof head)) return;
        std::vector<unsigned char> chunk(kChunk * kRecordSize);
        MonitorDataRecord record;
        for (size_t done = 0; done < records.size();) {
            // 150 records go out as 64, 64 and 22.
            const size_t n = std::min(kChunk, records.size() - done);
            for (size_t i = 0; i < n; ++i) {
                // The record's lock is free again before the send, so a slow client does not hold
                // up a monitor pass.
                FillMonitorDataRecord(*records[done + i], allDisabled, &record);
                EncodeMonitorDataRecord(record, &chunk[i * kRecordSize]);
            }
            if (!SendAll(client, chunk.data(), n * kRecordSize)) return;  // the peer went away
            done += n;
        }
    }

    std::string path_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// Guards gServer, so starts and stops run one after the other.
std::mutex gServerLock;
std::unique_ptr<Server> gServer;

// Fills the rest with zeros, so no leftover bytes behind the terminator travel. A text as long as
// its field goes out without a terminator.
void PutText(unsigned char* out, const char* text, size_t size) {
    size_t n = strnlen(text, size);
    std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}
// Ends the text whatever arrived, at the cost of the last byte when the field was full.
void GetText(char* out, const unsigned char* in, size_t size) {
    std::memcpy(out, in, size);
    out[size - 1] = '\0';
}

}  // namespace

std::string MonitorDataSocketPath() { return qv::sync::LockFolder() + "monitordata.sock"; }

bool StartMonitorDataServer() {
    std::lock_guard<std::mutex> lock(gServerLock);
    if (gServer) return true;
    // The run folder exists once a named object was made; make sure of it.
    const std::string folder = qv::sync::LockFolder();
    ::mkdir(folder.c_str(), 0755);
    auto server = std::make_unique<Server>();
    // A failed start leaves gServer empty, so a later call tries again.
    if (!server->Start()) return false;
    gServer = std::move(server);
    return true;
}

void StopMonitorDataServer() {
    std::lock_guard<std::mutex> lock(gServerLock);
    // The destructor joins the thread while the lock is held; Loop and Serve do not take this
    // lock.
    gServer.reset();
}

// Text fields are 256 bytes and numbers 4, so each offset is the one before plus its size: 268 +
// 256 = 524, and 784 + 256 = 1040.
void EncodeMonitorDataRecord(const MonitorDataRecord& r, unsigned char out[sizeof(MonitorDataRecord)]) {
    PutText(out + 0, r.Host, sizeof r.Host);
    PutU32(out + 256, static_cast<uint32_t>(r.LastResult));
    PutU32(out + 260, static_cast<uint32_t>(r.Disabled));
    PutU32(out + 264, static_cast<uint32_t>(r.DisplayState));
    PutText(out + 268, r.Description, sizeof r.Description);
    PutText(out + 524, r.TypeName, sizeof r.TypeName);
    PutU32(out + 780, static_cast<uint32_t>(r.StateSinceTime));
    PutText(out + 784, r.StatusText, sizeof r.StatusText);
}

void DecodeMonitorDataRecord(const unsigned char in[sizeof(MonitorDataRecord)], MonitorDataRecord* r) {
    GetText(r->Host, in + 0, sizeof r->Host);
    // The cast brings negative numbers back: -1 travels as four bytes of FF.
    r->LastResult = static_cast<int32_t>(GetU32(in + 256));
    r->Disabled = static_cast<int32_t>(GetU32(in + 260));
    r->DisplayState = static_cast<int32_t>(GetU32(in + 264));
    GetText(r->Description, in + 268, sizeof r->Description);
    GetText(r->TypeName, in + 524, sizeof r->TypeName);
    r->StateSinceTime = static_cast<int32_t>(GetU32(in + 780));
    GetText(r->StatusText, in + 784, sizeof r->StatusText);
}

int FetchMonitorData(const std::string& path, MonitorDataRecord** data) {
    if (!data || *data) return -1;
    sockaddr_un address;
    if (!MakeAddress(path, &address)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Closes the socket on each return below; it points to fd itself and so must not outlive it.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !SameUser(fd)) return -1;
    // Longer than the server's limit, as this client may have to wait while others are served.
    SetTimeouts(fd, 30);
    const unsigned char request = 1;
    if (!SendAll(fd, &request, 1)) return -1;
    unsigned char head[4];
    if (!ReceiveAll(fd, head, sizeof head)) return -1;
    const uint32_t count = GetU32(head);
    if (count == 0) return 0;
    // Checked before memory is taken for the claimed count; it also keeps the result within an
    // int.
    if (count > kMostRecords) return -1;
    // calloc and not new, because FreeMonitorData calls free.
    auto* block = static_cast<MonitorDataRecord*>(std::calloc(count, kRecordSize));
    if (!block) return -1;
    std::vector<unsigned char> chunk(kChunk * kRecordSize);
    for (uint32_t done = 0; done < count;) {
        const size_t n = std::min<size_t>(kChunk, count - done);
        // An answer that breaks off gives nothing at all: the block is freed and *data stays null,
        // as it is set only once every record is in.
        if (!ReceiveAll(fd, chunk.data(), n * kRecordSize)) {
            std::free(block);
            return -1;
        }
        for (size_t i = 0; i < n; ++i) DecodeMonitorDataRecord(&chunk[i * kRecordSize], &block[done + i]);
        done += static_cast<uint32_t>(n);
    }
    *data = block;
    return static_cast<int>(count);
}

}  // namespace qvm
