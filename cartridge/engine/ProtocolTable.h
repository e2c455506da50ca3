// The IP protocols the cartridge can monitor, listed in the data file
// "qvm_alrt/rivid.ini", section [protocols]: one key per protocol, in the
// order the protocols are numbered. Each entry is a monitor type whose code
// follows the built-in types: the first entry is type 13, the next 14, ...
// The value has five parts separated by ";": description; help text shown in
// the wizard; default port; a number > 0 when the user may change the port; a
// number > 0 when protocol validation is offered. A value with fewer than
// four ";" is not an entry (and takes no number).
//
// The table is loaded once when the library is attached, before any other
// thread exists, and freed when it is detached; lookups are read-only and run
// on any thread. Names compare with case, except for help topics.
#pragma once

#include <cstdint>
#include <string>

namespace qvm {

inline constexpr int kFirstProtocolType = 13;

struct ProtocolEntry {
    int32_t MonitorType = 0;   // 13 + the entry's position
    std::string Name;          // the key, at most 127 characters
    std::string Description;   // at most 255 characters
    std::string Text;          // at most 2047 characters
    int32_t Port = 0;          // the number the third part starts with, 0 when none
    bool PortEditable = false;
    bool ValidationOption = false;
};

// Loads the table from path; a missing file or section gives an empty table.
// Every key is loaded, however long the list. A table already loaded is kept
// (answers false then).
bool LoadProtocolTable(const std::string& path);
// Frees the table; the count is 0 afterwards.
void FreeProtocolTable();

int GetProtocolCount();
// 13 <= code < 13 + count.
bool IsProtocolType(int code);
// An entry's name equals name exactly.
bool IsProtocolName(const char* name);
// The type of the first entry named exactly name; -1 when there is none.
int GetProtocolType(const char* name);
// The name of the entry of that code; "" for a code outside the table. The
// text lives while the table is loaded.
const char* GetProtocolName(int code);
// The entry of that code, or null.
const ProtocolEntry* GetProtocolEntry(int code);
// The help topic of the entry's name (ignoring case); 0 for a name the help
// file has no topic for and for a code outside the table.
int GetProtocolHelpTopic(int code);

}  // namespace qvm
