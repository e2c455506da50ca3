// IPv4 address ranges ("a.b.c.d-e.f.g.h") and subnets ("a.b.c.d/nn" or
// "a.b.c.d/m.m.m.m") of the suite library. Values are kept in network byte
// order, as the filters store them.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace {

// A dotted IPv4 address of four decimal parts 0-255, in host byte order.
std::optional<uint32_t> ParseDotted(std::string_view text) {
    text = qv::text::Trim(text);
    uint32_t value = 0;
    int parts = 0;
    size_t pos = 0;
    while (parts < 4) {
        size_t digits = 0;
        uint32_t part = 0;
        // Reading stops after a fourth digit, which the check below rejects, so part stays at 9999
        // or less and cannot overflow. Leading zeros are still decimal: "010" is 10.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            part = part * 10 + static_cast<uint32_t>(text[pos++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || part > 255) return std::nullopt;
        value = (value << 8) | part;
        ++parts;
        if (parts < 4) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
    }
    if (pos != text.size()) return std::nullopt;
    return value;
}

// A mask length 0-32 or a dotted mask with contiguous leading ones, host order.
std::optional<uint32_t> ParseMask(std::string_view text) {
    text = qv::text::Trim(text);
    if (!text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string_view::npos) {
        int bits = 0;
        for (char c : text) bits = bits * 10 + (c - '0');
        if (bits > 32) return std::nullopt;
        // Shifting a 32-bit value by 32 is undefined, so length 0 is answered apart. Length 24
        // shifts by 8 and gives 0xFFFFFF00.
        return bits == 0 ? 0u : ~0u << (32 - bits);
    }
    auto mask = ParseDotted(text);
    if (!mask) return std::nullopt;
    uint32_t inverted = ~*mask;
    if ((inverted & (inverted + 1)) != 0) return std::nullopt;  // ones must be contiguous from the top
    return mask;
}

void FormatDotted(char* out, uint32_t hostOrder) {
    std::sprintf(out, "%u.%u.%u.%u", hostOrder >> 24, (hostOrder >> 16) & 255, (hostOrder >> 8) & 255,
                 hostOrder & 255);
}

// Returns the characters written without the NUL, so a cut text reports its cut length.
int PutText(char* out, size_t size, const char* text) {
    if (!out || size == 0) return 0;
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

// low and high are written only on success. Equal ends are accepted as a range of one address; a
// descending pair is not.
bool ParseRange(const char* text, uint32_t* low, uint32_t* high) {
    if (!text) return false;
    std::string_view view(text);
    size_t dash = view.find('-');
    if (dash == std::string_view::npos) return false;
    auto a = ParseDotted(view.substr(0, dash));
    auto b = ParseDotted(view.substr(dash + 1));
    if (!a || !b || *a > *b) return false;
    *low = *a;
    *high = *b;
    return true;
}

bool ParseSubnet(const char* text, uint32_t* network, uint32_t* mask) {
    if (!text) return false;
    std::string_view view(text);
    size_t slash = view.find('/');
    if (slash == std::string_view::npos) return false;
    auto address = ParseDotted(view.substr(0, slash));
    auto bits = ParseMask(view.substr(slash + 1));
    if (!address || !bits) return false;
    *network = *address & *bits;
    *mask = *bits;
    return true;
}

}  // namespace

int QVUI_IsAddressRangeString(const char* text) {
    uint32_t low, high;
    return ParseRange(text, &low, &high);
}

int QVUI_IsSubnetString(const char* text) {
    uint32_t network, mask;
    return ParseSubnet(text, &network, &mask);
}

int QVUI_ParseAddressRangeString(const char* text, QVUI_AddressNode* node) {
    uint32_t low, high;
    if (!node || !ParseRange(text, &low, &high)) return 0;
    node->first = htonl(low);
    node->second = htonl(high);
    return 1;
}

int QVUI_ParseSubnetString(const char* text, QVUI_AddressNode* node) {
    uint32_t network, mask;
    if (!node || !ParseSubnet(text, &network, &mask)) return 0;
    node->first = htonl(network);
    node->second = htonl(mask);
    return 1;
}

int QVUI_AddressRangeToString(char* out, size_t size, const QVUI_AddressNode* node) {
    if (!node) return PutText(out, size, "");
    char low[16], high[16], text[40];
    FormatDotted(low, ntohl(node->first));
    FormatDotted(high, ntohl(node->second));
    std::snprintf(text, sizeof text, "%s-%s", low, high);
    return PutText(out, size, text);
}

int QVUI_SubnetToString(char* out, size_t size, const QVUI_AddressNode* node) {
    if (!node) return PutText(out, size, "");
    char network[16], text[40];
    FormatDotted(network, ntohl(node->first));
    uint32_t mask = ntohl(node->second);
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits))) ++bits;
    std::snprintf(text, sizeof text, "%s/%d", network, bits);
    return PutText(out, size, text);
}

// address is in network byte order. Only the address is masked here, so a node whose first value
// still has host bits set matches nothing.
int QVUI_IsAddressInSubnet(uint32_t address, const QVUI_AddressNode* node) {
    if (!node) return 0;
    return (ntohl(address) & ntohl(node->second)) == ntohl(node->first);
}

int QVUI_IsAddressStringInSubnet(const char* text, const QVUI_AddressNode* node) {
    auto address = text ? ParseDotted(text) : std::nullopt;
    return address && QVUI_IsAddressInSubnet(htonl(*address), node);
}

int QVUI_IsAddressStringInAddressRange(const char* text, const QVUI_AddressNode* node) {
    auto address = text ? ParseDotted(text) : std::nullopt;
    if (!address || !node) return 0;
    // Both ends belong to the range. The comparison needs host order: on a little-endian machine
    // the stored values would compare by their last part first.
    return ntohl(node->first) <= *address && *address <= ntohl(node->second);
}
