// Test helper: the stored bytes of a company file (COMPANY.BIG or
// COMPANY.SML) whose text is given in clear. Every byte above 13 is stored
// plus the addend (modulo 256); line ends are stored as they are. The text
// must not hold bytes that would be stored as 13 or below (the reader could
// not tell them from line ends): those throw.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvtest {

// The addend the engine reads company files with unless the module INI
// names another ([Defaults] CompanyFileAddend).
inline constexpr uint8_t kCompanyFileAddend = 41;

inline std::string ScrambledCompanyText(const std::string& clear, uint8_t addend = kCompanyFileAddend) {
    std::string stored = clear;
    for (char& c : stored) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b <= 13) continue;
        unsigned char s = static_cast<unsigned char>(b + addend);
        if (s <= 13) throw std::invalid_argument("a byte that cannot be stored with this addend");
        c = static_cast<char>(s);
    }
    return stored;
}

// The clear text of a company file: one "domain,organisation,city,state,
// country" line per entry, each ended by CR LF, in the order given (the
// caller sorts them).
inline std::string CompanyFileText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace qvtest
