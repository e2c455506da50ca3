/*
 * Holds the protocol entries in one vector in which an entry's code is its index plus 13. A lookup
 * by code is therefore a range check and an index, done in GetProtocolEntry, on which the name and
 * help topic lookups build; a lookup by name scans from the front, so the first of two equal names
 * wins. LoadProtocolTable fills the vector once, and only FreeProtocolTable allows another load.
 */
#include "cartridge/engine/ProtocolTable.h"

#include <strings.h>

#include <cstdlib>
#include <vector>

#include "platform/ini/IniDocument.h"

namespace qvm {
namespace {

std::vector<ProtocolEntry> g_table;
// Kept apart from the vector because an empty table counts as loaded too, for instance after a
// missing file.
bool g_loaded = false;

struct HelpTopic {
    const char* name;
    int topic;
};

constexpr HelpTopic kHelpTopics[] = {
    {"BOOTP", 8004},   {"ECHO", 8007},  {"Finger", 8010}, {"FTP", 8011},    {"Gopher", 8012}, {"HTTP", 8013},
    {"HTTPS", 8029},   {"IMAP3", 8092}, {"IMAP4", 8014},  {"IRC", 8015},    {"Kerberos", 8016}, {"NFS", 8019},
    {"NNTP", 8020},    {"PING", 8025},  {"POP2", 8026},   {"POP3", 8027},   {"Rlogin", 8095}, {"RPC", 8087},
    {"RSH", 8086},     {"RWHOIS", 8028}, {"SMTP", 8030},  {"SPOP3", 8083},  {"Telnet", 8033}, {"Time", 8082},
    {"UUCP", 8084},    {"WHO", 8085},   {"WHOIS", 8035},
};

// The value's parts split at each ";".
std::vector<std::string> SplitParts(const std::string& value) {
    // Gives one part more than there are ";", empty ones included: "a;;b" gives "a", "" and "b".
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t semicolon = value.find(';', start);
        if (semicolon == std::string::npos) {
            parts.push_back(value.substr(start));
            return parts;
        }
        parts.push_back(value.substr(start, semicolon - start));
        start = semicolon + 1;
    }
}

std::string Cut(const std::string& text, size_t max) { return text.substr(0, max); }

}  // namespace

bool LoadProtocolTable(const std::string& path) {
    if (g_loaded) return false;
    g_loaded = true;
    qv::ini::Document doc;
    if (!qv::ini::LoadFile(path, &doc)) return true;
    for (const std::string& name : doc.KeyNames("protocols")) {
        // Cut before the split, so a ";" beyond the first 2047 characters does not count.
        std::string value = Cut(std::string(doc.Get("protocols", name).value_or("")), 2047);
        std::vector<std::string> parts = SplitParts(value);
        if (parts.size() < 5) continue;  // fewer than four ";": not an entry
        ProtocolEntry entry;
        // Taken from the table's size and not from the key's place, so a skipped value leaves no
        // gap: after two stored entries the next is 15.
        entry.MonitorType = kFirstProtocolType + static_cast<int32_t>(g_table.size());
        entry.Name = Cut(name, 127);
        entry.Description = Cut(parts[0], 255);
        entry.Text = Cut(parts[1], 2047);
        entry.Port = std::atoi(parts[2].c_str());
        entry.PortEditable = std::atoi(parts[3].c_str()) > 0;
        entry.ValidationOption = std::atoi(parts[4].c_str()) > 0;
        g_table.push_back(std::move(entry));
    }
    return true;
}

void FreeProtocolTable() {
    // Ends the life of every pointer that GetProtocolEntry or GetProtocolName gave out.
    g_table.clear();
    g_table.shrink_to_fit();
    g_loaded = false;
}

int GetProtocolCount() { return static_cast<int>(g_table.size()); }

bool IsProtocolType(int code) { return code >= kFirstProtocolType && code < kFirstProtocolType + GetProtocolCount(); }

bool IsProtocolName(const char* name) { return GetProtocolType(name) != -1; }

int GetProtocolType(const char* name) {
    if (!name) return -1;
    for (const auto& entry : g_table)
        if (entry.Name == name) return entry.MonitorType;
    return -1;
}

const char* GetProtocolName(int code) {
    const ProtocolEntry* entry = GetProtocolEntry(code);
    return entry ? entry->Name.c_str() : "";
}

const ProtocolEntry* GetProtocolEntry(int code) {
    if (!IsProtocolType(code)) return nullptr;
    return &g_table[static_cast<size_t>(code - kFirstProtocolType)];
}

int GetProtocolHelpTopic(int code) {
    const ProtocolEntry* entry = GetProtocolEntry(code);
    if (!entry) return 0;
    // Case is ignored here only, so an entry named "http" still gets topic 8013.
    for (const auto& help : kHelpTopics)
        if (::strcasecmp(help.name, entry->Name.c_str()) == 0) return help.topic;
    return 0;
}

}  // namespace qvm
