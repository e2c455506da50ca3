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

// --- Registration and the install folder ------------------------------------
// The suite library keeps a use count of the libraries registered with it.
// Answers the new count.
int QVUI_Register(int reserved);
int QVUI_Unregister();
// Where the system asks for the folder of a module, this platform has no
// module handles: a library sets its install folder once when it is attached
// (each library links its own copy of the suite library, so the setting is
// the library's own).
void QVUI_SetLocalDirectory(const char* folder);
// The install folder, ending with a separator, into buffer (QVUI_MAX_PATH);
// empty before it was set. The module argument is not used. Returns buffer.
char* QVUI_GetLocalDirectory(void* module, char* buffer);

// --- Files -------------------------------------------------------------------
// folder joined with name into buffer (QVUI_MAX_PATH): a separator is added
// when folder lacks one; '\' in either part is written '/'. Returns buffer.
char* QVUI_ConstructFullFilename(const char* folder, const char* name, char* buffer);
// Non-zero when path names an existing file (any case of its name). The work
// buffer, when given (QVUI_MAX_PATH), receives the path found on disk.
int QVUI_FindFile(const char* path, char* work);
// The number of files of folder whose names match the wildcard pattern
// ('*' and '?', without regard to case).
int QVUI_CountFiles(const char* folder, const char* pattern);
// The folder part of path with its trailing separator, and the name part,
// into buffer (QVUI_MAX_PATH). Return buffer.
char* QVUI_IsolateDirectory(const char* path, char* buffer);
char* QVUI_IsolateFilename(const char* path, char* buffer);
// Copies a file (the copy is written through a temporary file and a rename).
// Non-zero on success.
int QVUI_MyCopyFile(const char* from, const char* to);

// --- INI ---------------------------------------------------------------------
// Writes value as a signed decimal number. Non-zero on success.
int QVUI_WritePrivateProfileInt(const char* section, const char* key, int value, const char* file);

// --- Texts of a library's string table -----------------------------------------
struct QVUI_StringEntry {
    unsigned id;
    const char* text;
};
// The string table of this library (a static array that outlives every use).
void QVUI_SetStringTable(const QVUI_StringEntry* table, size_t count);
// The text of id copied into a buffer of the calling thread's slot (0 to 7;
// other slots use slot 0), valid until that slot's next call; "" for an id
// the table lacks. The module argument is not used.
const char* QVUI_GetString(unsigned id, void* module, int slot);

// --- Dates and times ----------------------------------------------------------
// Dates are written and read in the system's short form: the day order of
// [intl] iDate (0 month-day-year, 1 day-month-year, 2 year-month-day) with the
// separator sDate ("/" by default), four-digit years; times as hours and
// minutes on the 24-hour clock with the separator sTime (":" by default),
// seconds optional when read.
//
// Writes the local date and time of a time (seconds since 1970) into date and
// time (each at least 16 characters; either may be null).
void QVUI_BuildDateTimeString(long time, char* date, char* timeText);
// The time (seconds since 1970) of a local date and time text; -1 when either
// is not valid.
long QVUI_Parse_DateTimeString(const char* date, const char* timeText);
// Non-zero when the text is a valid date / time in the forms above.
int QVUI_VerifyItsADate(const char* text);
int QVUI_VerifyItsATime(const char* text);
