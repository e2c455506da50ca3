#include "platform/icmp/Icmp.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::icmp {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
// How long a waiter receives for the others before it looks at its own echo.
constexpr auto kReadSlice = std::chrono::milliseconds(20);

using Clock = std::chrono::steady_clock;

// A datagram socket when this user may have one, else a raw socket; -1 when
// neither can be opened.
int OpenSocket(bool* raw) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    *raw = false;
    if (fd >= 0) return fd;
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    *raw = fd >= 0;
    return fd;
}

uint16_t Checksum(const unsigned char* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1) sum += static_cast<uint32_t>(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// One echo waiting for its reply.
struct Pending {
    uint32_t address;
    std::string_view payload;
    bool replied = false;
};

// The process's ICMP socket and the echoes waiting on it. Each echo is sent
// with the socket's identifier and a sequence number of its own, and a reply
// goes to the echo of its sequence only when its source and payload match.
// There is no receiving thread: while echoes wait, one of them at a time
// reads the socket and hands every reply to its echo.
class Echoer {
public:
    ~Echoer() {
        if (fd_ >= 0) ::close(fd_);
    }

    EchoStatus Echo(uint32_t address, std::string_view payload, uint32_t timeoutMs, int ttl) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!Open()) return EchoStatus::kNoSocket;
        uint16_t sequence = nextSequence_++;
        while (pending_.count(sequence)) sequence = nextSequence_++;
        Pending pending{address, payload};
        pending_[sequence] = &pending;
        const int fd = fd_;
        const uint16_t identifier = identifier_;
        lock.unlock();
        bool sent = Send(fd, address, identifier, sequence, payload, ttl);
        lock.lock();
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (sent && !pending.replied && Clock::now() < deadline) {
            if (reading_) {
                arrived_.wait_until(lock, std::min(deadline, Clock::now() + kReadSlice));
                continue;
            }
            reading_ = true;
            lock.unlock();
            std::vector<std::vector<unsigned char>> packets = Receive(fd, std::min(deadline, Clock::now() + kReadSlice));
            lock.lock();
            reading_ = false;
            for (const auto& packet : packets) Deliver(packet);
            arrived_.notify_all();
        }
        pending_.erase(sequence);
        if (!sent) return EchoStatus::kSendFailed;
        return pending.replied ? EchoStatus::kReplied : EchoStatus::kTimedOut;
    }

private:
    // Opens the socket once per process (a child of fork opens its own: it
    // may live in another network).
    bool Open() {
        if (fd_ >= 0 && owner_ == ::getpid()) return true;
        if (fd_ >= 0) {
            // A child of fork: the parent's socket and waiting echoes are not its own.
            ::close(fd_);
            pending_.clear();
            reading_ = false;
        }
        fd_ = OpenSocket(&raw_);
        owner_ = ::getpid();
        if (fd_ < 0) return false;
        int size = 1 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (raw_) {
            // A raw socket is handed every ICMP packet of the machine: keep only
            // the echo replies that carry this process's identifier.
            identifier_ = static_cast<uint16_t>(::getpid() * 2654435761u >> 16);
            struct icmp_filter types;
            types.data = ~(1u << kEchoReply);
            ::setsockopt(fd_, SOL_RAW, ICMP_FILTER, &types, sizeof types);
            sock_filter code[] = {
                BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X = length of the IP header
                BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),   // the identifier
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier_, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, 0xFFFF),
                BPF_STMT(BPF_RET | BPF_K, 0),
            };
            sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
            ::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
        } else {
            // The kernel gives a datagram socket its identifier (its port) and
            // hands it only the replies of that identifier.
            sockaddr_in bound{};
            bound.sin_family = AF_INET;
            ::bind(fd_, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
            socklen_t length = sizeof bound;
            if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
                identifier_ = ntohs(bound.sin_port);
        }
        return true;
    }

    static bool Send(int fd, uint32_t address, uint16_t identifier, uint16_t sequence, std::string_view payload,
                     int ttl) {
        std::string packet(8 + payload.size(), '\0');
        auto* bytes = reinterpret_cast<unsigned char*>(packet.data());
        bytes[0] = kEchoRequest;
        bytes[4] = static_cast<unsigned char>(identifier >> 8);
        bytes[5] = static_cast<unsigned char>(identifier);
        bytes[6] = static_cast<unsigned char>(sequence >> 8);
        bytes[7] = static_cast<unsigned char>(sequence);
        std::memcpy(bytes + 8, payload.data(), payload.size());
        uint16_t sum = Checksum(bytes, packet.size());
        bytes[2] = static_cast<unsigned char>(sum >> 8);
        bytes[3] = static_cast<unsigned char>(sum);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        iovec data{packet.data(), packet.size()};
        // The time to live of this echo alone, as ancillary data.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_TTL;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &ttl, sizeof ttl);
        for (;;) {
            ssize_t n = ::sendmsg(fd, &message, 0);
            if (n < 0 && errno == EINTR) continue;
            return n == static_cast<ssize_t>(packet.size());
        }
    }

    // Waits for the socket until the deadline, then takes every packet queued.
    std::vector<std::vector<unsigned char>> Receive(int fd, Clock::time_point deadline) {
        std::vector<std::vector<unsigned char>> packets;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return packets;
        for (;;) {
            unsigned char buffer[1500];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::vector<unsigned char> packet(sizeof from.sin_addr.s_addr);
            std::memcpy(packet.data(), &from.sin_addr.s_addr, sizeof from.sin_addr.s_addr);
            const unsigned char* icmp = buffer;
            size_t size = static_cast<size_t>(n);
            if (raw_) {  // a raw socket hands over the IP header too
                size_t header = static_cast<size_t>(buffer[0] & 0x0F) * 4;
                if (size < header) continue;
                icmp += header;
                size -= header;
            }
            packet.insert(packet.end(), icmp, icmp + size);
            packets.push_back(std::move(packet));
        }
        return packets;
    }

    // Hands a reply (source address, then the ICMP message) to its echo.
    void Deliver(const std::vector<unsigned char>& packet) {
        if (packet.size() < 4 + 8) return;
        uint32_t source;
        std::memcpy(&source, packet.data(), sizeof source);
        const unsigned char* icmp = packet.data() + 4;
        size_t size = packet.size() - 4;
        if (icmp[0] != kEchoReply) return;
        uint16_t identifier = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
        uint16_t sequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        if (identifier != identifier_) return;
        auto it = pending_.find(sequence);
        if (it == pending_.end()) return;
        Pending& pending = *it->second;
        if (source != pending.address || size - 8 != pending.payload.size() ||
            std::memcmp(icmp + 8, pending.payload.data(), pending.payload.size()) != 0)
            return;
        pending.replied = true;
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::unordered_map<uint16_t, Pending*> pending_;
    int fd_ = -1;
    pid_t owner_ = 0;
    bool raw_ = false;
    bool reading_ = false;
    uint16_t identifier_ = 0;
    uint16_t nextSequence_ = 0;
};

Echoer& TheEchoer() {
    static Echoer echoer;
    return echoer;
}

}  // namespace

bool Available() {
    bool raw = false;
    int fd = OpenSocket(&raw);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

EchoStatus Echo(uint32_t address, std::string_view payload, uint32_t timeoutMs, int ttl) {
    return TheEchoer().Echo(address, payload, timeoutMs, ttl);
}

}  // namespace qv::icmp
