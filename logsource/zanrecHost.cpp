#include "logsource/zanrecHost.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/HostTexts.h"
#include "foundation/StringHelpers.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

const char* const kTopLevelDomains[] = {"gov", "mil", "net", "org", "int", "arpa", "edu", "com", "us"};
constexpr int kUnitedStatesEntry = 8;  // "us": its hosts have a third level

// Writes first, a NUL, second and a NUL into a buffer of size bytes. first
// keeps at least one byte for the second text, so that a reader of the
// second text always finds it inside the buffer; second is cut to what is
// left.
void PutTwoTexts(char* buffer, size_t size, const char* first, size_t firstLength, const char* second,
                 size_t secondLength) {
    if (firstLength > size - 2) firstLength = size - 2;
    std::memcpy(buffer, first, firstLength);
    buffer[firstLength] = '\0';
    size_t room = size - firstLength - 2;
    if (secondLength > room) secondLength = room;
    std::memcpy(buffer + firstLength + 1, second, secondLength);
    buffer[firstLength + 1 + secondLength] = '\0';
}

void PutTwoTexts(char* buffer, size_t size, const char* first, const char* second) {
    PutTwoTexts(buffer, size, first, std::strlen(first), second, std::strlen(second));
}

void PutText(char* buffer, size_t size, const char* text, size_t length) {
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Looks the code up in the country list ("Name,CODE" lines, to an empty
// line or the end). On a hit, country becomes the name and the code as
// written in the host.
bool FindCountry(const char* code, size_t codeLength, char* country) {
    const char* list = LoadTextResource(kCountryListTextId);
    if (!list || std::strcmp(list, qv::hoststrings::kNotFound) == 0) return false;
    const char* line = list;
    while (*line && *line != '\r' && *line != '\n') {
        size_t length = std::strcspn(line, "\r\n");
        // The code follows the last comma: a name may hold commas.
        const char* comma = nullptr;
        for (const char* p = line; p < line + length; ++p)
            if (*p == ',') comma = p;
        if (comma) {
            const char* lineCode = comma + 1;
            size_t lineCodeLength = static_cast<size_t>(line + length - lineCode);
            while (lineCodeLength && lineCode[lineCodeLength - 1] == ' ') --lineCodeLength;
            if (lineCodeLength && qv::text::EqualsNoCase({lineCode, lineCodeLength}, {code, codeLength})) {
                PutTwoTexts(country, REC_COUNTRY_SIZE, line, static_cast<size_t>(comma - line), code, codeLength);
                return true;
            }
        }
        line += length;
        // One line end: CR LF, CR or LF. A second one is the empty line
        // that ends the list.
        if (*line == '\r') ++line;
        if (*line == '\n') ++line;
    }
    return false;
}

// Fills orgType and country from the top-level domain; answers whether the
// host's domain has three labels.
bool ClassifyTopLevelDomain(const char* tld, size_t length, char* orgType, char* country) {
    for (int i = 0; i < static_cast<int>(std::size(kTopLevelDomains)); ++i) {
        if (!qv::text::EqualsNoCase({tld, length}, kTopLevelDomains[i])) continue;
        const char* label = LoadResourceString(static_cast<uint16_t>(kFirstOrgTypeTextId + i));
        PutTwoTexts(orgType, REC_ORGTYPE_SIZE, label, std::strlen(label), tld, length);
        PutTwoTexts(country, REC_COUNTRY_SIZE, LoadResourceString(kUnitedStatesTextId), "US");
        return i == kUnitedStatesEntry;
    }
    PutTwoTexts(orgType, REC_ORGTYPE_SIZE, LoadResourceString(kOtherOrgTypeTextId), "");
    if (FindCountry(tld, length, country)) return true;
    PutTwoTexts(country, REC_COUNTRY_SIZE, tld, length, "", 0);
    return false;
}

}  // namespace

int IsItAnIPAddr(const char* text) {
    if (!text) return 0;
    // Each part read at fixed places: one to three digits, a byte's value,
    // then a dot (the fourth part the end). A byte is read only when the one
    // before it was a digit, so nothing past the end is read.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    auto digit = [](unsigned char c) { return static_cast<unsigned>(c) - '0'; };
    for (int part = 0;; ++part) {
        unsigned value = digit(p[0]);
        if (value > 9) return 0;
        if (unsigned d1 = digit(p[1]); d1 <= 9) {
            value = value * 10 + d1;
            if (unsigned d2 = digit(p[2]); d2 <= 9) {
                value = value * 10 + d2;
                if (value > 255 || digit(p[3]) <= 9) return 0;
                p += 3;
            } else {
                p += 2;
            }
        } else {
            p += 1;
        }
        if (part == 3) return *p == '\0';
        if (*p++ != '.') return 0;
    }
}

int IsFieldAnIPAddr(const char* field) {
#if defined(__SSE2__)
    const auto bitsOf = [](__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); };
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
    const unsigned terminators = bitsOf(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
    if (!terminators) return 0;
    const unsigned text = (1u << __builtin_ctz(terminators)) - 1;
    // A byte above 127 is a negative lane: neither a digit nor a dot.
    const unsigned digits =
        bitsOf(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), v))) &
        text;
    const unsigned dots = bitsOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))) & text;
    // Three dots: two of them cleared, one is left.
    const unsigned twoLeft = dots & (dots - 1), oneLeft = twoLeft & (twoLeft - 1);
    if ((digits | dots) != text || !oneLeft || (oneLeft & (oneLeft - 1))) return 0;
    // Four parts of one to three digits: no dot first, last or beside
    // another, and no four digits in a row.
    const unsigned ends = 1u | ((text + 1) >> 1);
    if ((dots & ends) || (dots & (dots >> 1)) || (digits & (digits >> 1) & (digits >> 2) & (digits >> 3))) return 0;
    // A part of three digits is at most 255, compared digit by digit.
    if (const unsigned threes = digits & (digits >> 1) & (digits >> 2)) {
        const __m128i second = _mm_srli_si128(v, 1), third = _mm_srli_si128(v, 2);
        const auto above = [](__m128i x, char c) { return _mm_cmpgt_epi8(x, _mm_set1_epi8(c)); };
        const auto equal = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
        const __m128i over = _mm_or_si128(
            above(v, '2'),
            _mm_and_si128(equal(v, '2'), _mm_or_si128(above(second, '5'),
                                                      _mm_and_si128(equal(second, '5'), above(third, '5')))));
        if (bitsOf(over) & threes) return 0;
    }
    return 1;
#else
    return IsItAnIPAddr(field);
#endif
}

void ClassifyHost(const char* host, char* domain, char* orgType, char* country) {
    if (!host || !domain || !orgType || !country) return;
    size_t length = std::strlen(host);
    bool thirdLevel = false;
    bool domainSet = false;
    int dots = 0;
    for (size_t i = length; i > 0; --i) {
        if (host[i - 1] != '.') continue;
        const char* tail = host + i;
        size_t tailLength = length - i;
        ++dots;
        if (dots == 1) {
            thirdLevel = ClassifyTopLevelDomain(tail, tailLength, orgType, country);
        } else if (dots == 2) {
            if (!thirdLevel) {
                PutText(domain, REC_DOMAIN_SIZE, tail, tailLength);
                domainSet = true;
                break;
            }
            // The whole host, unless a third dot names a shorter domain.
            PutText(domain, REC_DOMAIN_SIZE, host, length);
            domainSet = true;
        } else {
            PutText(domain, REC_DOMAIN_SIZE, tail, tailLength);
            break;
        }
    }
    if (!domainSet) PutText(domain, REC_DOMAIN_SIZE, host, length);
    if (dots == 0) {
        PutTwoTexts(orgType, REC_ORGTYPE_SIZE, LoadResourceString(kNoDotOrgTypeTextId), "");
        PutTwoTexts(country, REC_COUNTRY_SIZE, LoadResourceString(kNoDotCountryTextId), "");
    }
}

void ClassifyHostDomain(ZanRecord* record) {
    if (!record) return;
    char host[REC_HOST_SIZE];
    PutText(host, sizeof host, record->szHost, ::strnlen(record->szHost, sizeof record->szHost));
    ClassifyHost(host, record->szDomain, record->szOrgType, record->szCountry);
}

ZAN_NAMESPACE_END
