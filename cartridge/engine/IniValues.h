// Values of the cartridge's INI files: integers written as unsigned decimal
// text, 64-bit values as "high;low", texts cut to their field's width.
//
// Each operation comes in two forms: on a file by name (one read or write of
// the file per call, for single keys) and on a qv::ini::Document (for the
// readers and writers of whole profiles, which read a file once and write it
// once). Both forms follow the system's rules: a missing key gives the
// default, and an empty integer value too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini/IniDocument.h"

namespace qvm {

using qv::ini::Document;

// The text the system's "%Lu" writes for an integer: its unsigned 32-bit
// decimal form (-1 is written as 4294967295).
std::string UIntText(uint32_t value);
// "high;low" of a 64-bit value, both halves unsigned decimal.
std::string UInt64Text(uint64_t value);
// A stored 64-bit value: "high;low", or one number taken whole. Blanks around
// the numbers are allowed; anything else (no digits, a sign, other
// characters, a half above 4294967295, a number above 2^64 - 1) is not a
// value.
std::optional<uint64_t> ParseUInt64(std::string_view text);

// 1 when a is greater, -1 when it is smaller, 0 when they are equal.
int CompareUInt64(uint64_t a, uint64_t b);

// --- On a file --------------------------------------------------------------
// Non-zero when written.
int WriteProfileUInt(const char* section, const char* key, uint32_t value, const char* file);
int WriteProfileUInt64(const char* section, const char* key, uint64_t value, const char* file);
// Reads a 64-bit value into *result; a missing key or a value that does not
// parse gives the default (0 without one). Returns 1.
int ReadProfileUInt64(const char* section, const char* key, const uint64_t* defaultValue, uint64_t* result,
                      const char* file);

// --- On a document ------------------------------------------------------------
void SetUInt(Document& doc, std::string_view section, std::string_view key, uint32_t value);
void SetUInt64(Document& doc, std::string_view section, std::string_view key, uint64_t value);
void SetText(Document& doc, std::string_view section, std::string_view key, std::string_view value);
// GetPrivateProfileInt: the signed reading of the value (4294967295 reads as
// -1); the default when the key is missing or empty.
int GetInt(const Document& doc, std::string_view section, std::string_view key, int defaultValue);
// GetPrivateProfileString into a buffer of maxLength + 1 characters: the
// value (or the default when the key is missing) cut to maxLength characters.
std::string GetText(const Document& doc, std::string_view section, std::string_view key,
                    std::string_view defaultValue, size_t maxLength);
uint64_t GetUInt64(const Document& doc, std::string_view section, std::string_view key, uint64_t defaultValue);

// Cuts a text to at most maxLength characters.
std::string Cut(std::string_view text, size_t maxLength);

}  // namespace qvm
