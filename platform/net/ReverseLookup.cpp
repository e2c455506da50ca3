/*
 * Turns IPv4 addresses into host names and converts them to and from dotted text. An address stays
 * in network byte order throughout, so bytes are copied with memcpy and never swapped.
 */
#include "platform/net/ReverseLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace qv::net {

std::optional<std::string> SystemReverseLookup(uint32_t address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr, &address, sizeof address);
    char host[NI_MAXHOST];
    int result = ::getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host, sizeof host, nullptr, 0,
                               NI_NAMEREQD);
    if (result != 0 || host[0] == '\0') return std::nullopt;
    return std::string(host);
}

std::optional<std::string> ReverseLookup(uint32_t address, const ReverseLookupBackEnd* backEnd) {
    // The back end's answer is final: when it finds no name, the system is not asked as well.
    if (backEnd && *backEnd) return (*backEnd)(address);
    return SystemReverseLookup(address);
}

std::optional<uint32_t> ParseDottedAddress(const char* text) {
    if (!text) return std::nullopt;
    uint8_t bytes[4];
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') return std::nullopt;
            ++p;
        }
        unsigned value = 0;
        int digits = 0;
        // Stops after a fourth digit, which is enough for the check below to refuse the part and
        // keeps value at 9999 or less. Leading zeros within three digits are read as decimal:
        // "010" is 10.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        bytes[part] = static_cast<uint8_t>(value);
    }
    // Refuses whatever follows the fourth part, even a blank.
    if (*p != '\0') return std::nullopt;
    uint32_t address;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

std::string DottedAddress(uint32_t address) {
    uint8_t bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace qv::net
