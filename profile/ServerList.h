// Lists of log sources (ServerList) and their entries (ServerInfo): a
// profile's log sources, and the engine's transfer list that the
// registration creates once per process.
//
// The records and their exported functions are declared in
// include/zanthor/ServerList.h; this header adds what the engine uses of
// them inside: the server keys of the profile file.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

// Room the profile writer sets aside for the server keys of one entry.
inline constexpr size_t kServerProfileTextPerEntry = 1324;
// Highest number of LogFilePath keys the reader looks for (LogFilePath,
// LogFilePath2 .. LogFilePath2048; the streaming-media engine up to
// LogFilePath256).
inline constexpr int kMaxProfileServers = Flavor::kStream ? 256 : 2048;
// Name of the entry that the streaming-media engine makes of a profile's
// web-log source at every load; the server keys never store it.
inline constexpr const char* kWebLogServerName = "Pendravoll";

// True for an entry named kWebLogServerName (exact case).
bool IsWebLogServer(const ServerInfo* entry);

// The protocol of an entry of the list: in a web engine cluster the entry's
// own, else the list's (the streaming-media engine's entries have none). 0
// for a null list.
int32_t EntryProtocol(const ServerList* list, const ServerInfo* entry);

// Overwrites the texts of entry index, and in the web engine its protocol;
// nothing when index is out of range or the list is null.
void SetServerItem(ServerList* list, int32_t protocol, const char* name, const char* path, const char* username,
                   const char* password, uint32_t index);

// The room the server keys of the list take in a profile text: Count × 1324
// (0 for a null list).
size_t ServerList_ProfileTextSize(const ServerList* list);

// Appends the server keys of the list to a profile text being built, each
// line ending with CR LF (the streaming-media engine leaves out entries named
// kWebLogServerName and numbers the others without gaps):
//   IsServerCluster=0|1
//   ServerName<n>=<name>
//   LogFilePath<n>=<prefix><path>   (the entry's protocol in a cluster, else the list's)
//   LogFileUsername<n>=<enciphered user name, or nothing when empty>
//   LogFilePassword<n>=<enciphered password, or nothing when empty>
// where <n> is empty for the first entry and 2, 3, ... for the others. A
// credential that cannot be enciphered is written empty (never in clear),
// traced, and the answer is false: the caller must not store the text, or
// the credential would be lost. A null list appends nothing.
bool ServerList_WriteProfileText(const ServerList* list, std::string& out);

// Replaces the list's entries by those of a profile text (keys after the
// first "Profile"; see ProfileText_GetString): IsServerCluster, then every
// non-empty LogFilePath key up to LogFilePath2048 (gaps in the numbering are
// allowed, the entries are renumbered from 1 on the next write) with its
// ServerName, LogFileUsername and LogFilePassword (the streaming-media engine
// reads up to LogFilePath256, and only LogFilePath sets the list's
// protocol). In a web engine cluster each entry
// takes the protocol of its path's prefix; in a plain list only LogFilePath
// itself sets its entry's and the list's protocol (0 when it is missing).
// Credentials are deciphered; one that does not decipher reads as empty. An
// entry that cannot be allocated is skipped. Null arguments do nothing.
void ServerList_ReadProfileText(ServerList* list, const char* text);

ZAN_NAMESPACE_END
