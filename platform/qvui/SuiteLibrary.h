// The suite's utility library as the engines use it: bounded copies,
// enciphered credentials, path and URL splitting, trailing separators, path
// comparison, memory blocks, and IPv4 address ranges and subnets.
//
// Output buffers whose size is not passed hold at least QVUI_MAX_PATH
// characters; results are cut to fit and always NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t QVUI_MAX_PATH = 260;
inline constexpr size_t QVUI_MAX_SCHEME = 16;

// Copies at most size-1 characters of source and terminates. A null source
// gives an empty text; size 0 writes nothing.
void QVUI_BufCopy(char* destination, const char* source, size_t size);

// --- Credentials -----------------------------------------------------------
// Enciphers length characters of text into out (room outSize) as a
// NUL-terminated stored form. Returns its length, or 0 when text is empty,
// out is too small or no key is available.
int QVUI_Encrypt(const char* text, int length, char* out, size_t outSize);
// Room needed by QVUI_Encrypt for a text of that length, NUL included.
size_t QVUI_EncryptedSize(size_t length);
// Deciphers a stored form. *length holds the room of out on entry and the
// clear text's length on return. Returns non-zero on success; on failure out
// is empty. The last argument is reserved (0).
int QVUI_Decrypt(const char* enciphered, char* out, int* length, int reserved);
// Reads an INI value and deciphers it into out (room size). A value still in
// clear text is returned as it is and rewritten in the stored form. Returns
// non-zero when a value was found and read.
int QVUI_ReadEncrypt(const char* section, const char* key, const char* file, char* out, size_t size);
// Enciphers text and writes it as an INI value; an empty text is written
// empty. Returns non-zero on success.
int QVUI_WriteEncrypt(const char* section, const char* key, const char* file, const char* text);
// Non-zero when text is in the current stored form and authenticates.
int QVUI_IsOurTwoFish(const char* text);

// --- Paths and URLs --------------------------------------------------------
// Splits a path into drive ("C:" or empty), folder (with its separators),
// name without extension and extension without the dot. Any output may be null.
void QVUI_ParsePath(const char* path, char* drive, char* folder, char* name, char* extension);
// Splits a URL into scheme (room QVUI_MAX_SCHEME, without "://"), host
// (without port), path (from the first '/' after the host) and port text.
// Parts that are absent are empty; any output but scheme may be null.
void QVUI_ParseURL(const char* url, char* scheme, char* host, char* path, char* port);
// Builds scheme + "://" + host + path into out (room size).
void QVUI_BuildURL(char* out, size_t size, const char* scheme, const char* host, const char* path);
// Add a trailing separator unless one is there ('/' for EnsureEndSlash on
// this platform, '\' for EnsureEndBackslash); remove one trailing separator.
// The path buffer has room for QVUI_MAX_PATH characters.
void QVUI_EnsureEndSlash(char* path);
void QVUI_EnsureEndBackslash(char* path);
void QVUI_StripEndSlash(char* path);
// 0 when the two texts name the same path: case ignored, '\' and '/' equal.
int QVUI_stricmpf(const char* a, const char* b);

// --- Memory blocks ---------------------------------------------------------
void* QVUI_MyAlloc(size_t size);               // zero-filled, or null
void* QVUI_MyRealloc(void* block, size_t size);  // or null (block kept)
void QVUI_MyFree(void* block);

// --- IPv4 address ranges and subnets ----------------------------------------
// A node is two 32-bit values. A range holds its low and high address in
// network byte order; a subnet its network address and mask in network byte
// order. Range text: "a.b.c.d-e.f.g.h"; subnet text: "a.b.c.d/nn" or
// "a.b.c.d/m.m.m.m".
struct QVUI_AddressNode {
    uint32_t first;
    uint32_t second;
};
int QVUI_IsAddressRangeString(const char* text);
int QVUI_IsSubnetString(const char* text);
int QVUI_ParseAddressRangeString(const char* text, QVUI_AddressNode* node);
int QVUI_ParseSubnetString(const char* text, QVUI_AddressNode* node);
int QVUI_AddressRangeToString(char* out, size_t size, const QVUI_AddressNode* node);
int QVUI_SubnetToString(char* out, size_t size, const QVUI_AddressNode* node);
int QVUI_IsAddressInSubnet(uint32_t address, const QVUI_AddressNode* node);
int QVUI_IsAddressStringInSubnet(const char* text, const QVUI_AddressNode* node);
int QVUI_IsAddressStringInAddressRange(const char* text, const QVUI_AddressNode* node);
