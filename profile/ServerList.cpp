/*
 * Keeps lists of log sources in memory and converts them to and from the key lines of a profile
 * text. A list owns an array of pointers to separately allocated entries; Append is the one place
 * where the array grows and Entry the bounds-checked way to read it. The exported functions wrap
 * their work in qv::Guarded and answer null lists and bad indexes with neutral values. Reading
 * drops the old entries, finds the numbered path keys and builds an entry from each usable one;
 * writing numbers the entries afresh from their positions. The two engines differ in whether an
 * entry carries a protocol of its own.
 */
#include "profile/ServerList.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/ProfileText.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"
#include "profile/LogProtocol.h"
#include "qv/ExportGuard.h"

// The records are read in memory by the host: their layout is fixed.
#if ZAN_FLAVOR_STREAM
static_assert(sizeof(ServerInfo) == 256 + 300 + 64 + 64, "ServerInfo layout");
// Three 4-byte fields come before Items, so with 8-byte pointers it starts at 12, Corrupt at 20,
// and the record takes 16 + 300 + 8 = 324 bytes. That holds only for a packed record, since
// natural alignment would move Items to 16.
static_assert(offsetof(ServerList, Items) == 12 && offsetof(ServerList, Corrupt) == 12 + sizeof(void*),
              "ServerList layout");
static_assert(sizeof(ServerList) == 16 + 300 + sizeof(void*), "ServerList layout");
#else
// The web engine's entry has a 4-byte protocol besides the texts: 688 bytes against 684 in the
// streaming-media engine.
static_assert(sizeof(ServerInfo) == 4 + 256 + 300 + 64 + 64, "ServerInfo layout");
static_assert(sizeof(ServerList) == 16 + 300 + sizeof(void*), "ServerList layout");
#endif

namespace {

constexpr const char* kNoFile = SERVERLIST_NO_FILE;
constexpr const char* kLocalMachine = "LocalMachine";
#if !ZAN_FLAVOR_STREAM
// Characters of a joined cluster path, prefix included, stay below this.
constexpr size_t kJoinedPathLimit = 300;
#endif

// Copies a field out into a buffer of the field's size: at most size - 1
// characters (a field filled to the brim by the host is still read within
// its bounds) and a terminating zero.
template <size_t N>
void CopyOut(char* out, const char (&field)[N]) {
    // The caller's buffer must have room for the whole field, as no size is passed. Bytes behind
    // the terminating zero keep their old content.
    if (!out) return;
    size_t length = strnlen(field, N - 1);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

// Copies a text into a field, cut to the field's size minus one; null gives
// an empty text.
template <size_t N>
void CopyIn(char (&field)[N], const char* text) {
    QVUI_BufCopy(field, text ? text : "", N);
}

template <size_t N>
bool FieldEquals(const char (&a)[N], const char (&b)[N]) {
    // The last byte of a field is left out of the comparison, as it is when the field is copied
    // out, so a field without a terminator compares by the same text that a getter returns.
    return std::strncmp(a, b, N - 1) == 0;
}

template <size_t N>
size_t FieldLength(const char (&field)[N]) {
    return strnlen(field, N - 1);
}

void FreeEntries(ServerList* list) {
    // Releases the entries and the array but not the list record, whose protocol, cluster and
    // damage fields stay as they are. Clearing Items and Count afterwards makes a second call
    // harmless and lets Append start a new array.
    ServerInfo** items = list->Items;
    if (items) {
        for (uint32_t i = 0; i < list->Count; ++i) QVUI_MyFree(items[i]);
        QVUI_MyFree(items);
    }
    list->Items = nullptr;
    list->Count = 0;
}

// Appends an entry, growing the array by one. False (entry not taken, count
// unchanged) when the array cannot be grown.
bool Append(ServerList* list, ServerInfo* entry) {
    // The count is widened before the addition and the multiplication, so neither is done in 32
    // bits where size_t is wider.
    size_t bytes = (static_cast<size_t>(list->Count) + 1) * sizeof(ServerInfo*);
    // The result goes into a variable of its own: if growing fails, the list still points at its
    // old array and the entry remains the caller's to free.
    void* grown = list->Items ? QVUI_MyRealloc(list->Items, bytes) : QVUI_MyAlloc(bytes);
    if (!grown) return false;
    ServerInfo** items = static_cast<ServerInfo**>(grown);
    items[list->Count] = entry;
    list->Items = items;
    ++list->Count;
    return true;
}

// The protocol whose prefix a list shows: a cluster's first entry's, else the
// list's own (also for a cluster without entries).
int32_t DisplayProtocol(const ServerList* list) {
    return zan::EntryProtocol(list, list->Count > 0 ? list->Items[0] : nullptr);
}

// The streaming-media engine's list functions that need a list (or a
// buffer) answer a null one as the web engine's do; a debug build stops
// first, so that the engine's own mistakes show in its tests.
bool NeedsList(const void* list) {
#if ZAN_FLAVOR_STREAM
    assert(list && "a server list function was given no list or buffer");
#endif
    return list != nullptr;
}

// Null stands for three cases alike: no list, an index past the end, or an empty slot in the
// array. Loops over a list therefore check the result even when the index is below Count.
ServerInfo* Entry(const ServerList* list, uint32_t index) {
    if (!list || index >= list->Count || !list->Items) return nullptr;
    return list->Items[index];
}

}  // namespace

// --- Entries --------------------------------------------------------------------

ServerInfo* ServerInfo_New(const char* name, const char* path) {
    return qv::Guarded(nullptr, [&]() -> ServerInfo* {
        // Only Name and Path are filled in here. Username, Password and, in the web engine,
        // Protocol are left as QVUI_MyAlloc delivers them, so this code counts on zeroed memory,
        // as ServerList_New does for Count and Items.
        auto* entry = static_cast<ServerInfo*>(QVUI_MyAlloc(sizeof(ServerInfo)));
        if (!entry) return nullptr;
        CopyIn(entry->Name, name);
        CopyIn(entry->Path, path);
        return entry;
    });
}

void ServerInfo_Free(ServerInfo* entry) {
    qv::Guarded([&] { QVUI_MyFree(entry); });
}

// Copies field by field and stops at the end of each text, so leftovers behind a terminator in the
// source do not travel along. The test for equal pointers keeps memcpy from being given
// overlapping ranges.
void ServerInfo_Copy(ServerInfo* destination, const ServerInfo* source) {
    if (!destination || !source || destination == source) return;
    qv::Guarded([&] {
#if !ZAN_FLAVOR_STREAM
        destination->Protocol = source->Protocol;
#endif
        CopyOut(destination->Name, source->Name);
        CopyOut(destination->Path, source->Path);
        CopyOut(destination->Username, source->Username);
        CopyOut(destination->Password, source->Password);
    });
}

// The getters of an entry share this pattern: a null entry gives an empty text, a null buffer is
// ignored, and the buffer must be as large as the field.
void ServerInfo_GetName(const ServerInfo* entry, char* out) {
    qv::Guarded([&] {
        if (entry) CopyOut(out, entry->Name);
        else if (out) *out = '\0';
    });
}

void ServerInfo_SetName(ServerInfo* entry, const char* name) {
    qv::Guarded([&] { if (entry) CopyIn(entry->Name, name); });
}

void ServerInfo_GetPath(const ServerInfo* entry, char* out) {
    qv::Guarded([&] {
        if (entry) CopyOut(out, entry->Path);
        else if (out) *out = '\0';
    });
}

void ServerInfo_SetPath(ServerInfo* entry, const char* path) {
    qv::Guarded([&] { if (entry) CopyIn(entry->Path, path); });
}

void ServerInfo_GetUsername(const ServerInfo* entry, char* out) {
    qv::Guarded([&] {
        if (entry) CopyOut(out, entry->Username);
        else if (out) *out = '\0';
    });
}

void ServerInfo_SetUsername(ServerInfo* entry, const char* username) {
    qv::Guarded([&] { if (entry) CopyIn(entry->Username, username); });
}

void ServerInfo_GetPassword(const ServerInfo* entry, char* out) {
    qv::Guarded([&] {
        if (entry) CopyOut(out, entry->Password);
        else if (out) *out = '\0';
    });
}

void ServerInfo_SetPassword(ServerInfo* entry, const char* password) {
    qv::Guarded([&] { if (entry) CopyIn(entry->Password, password); });
}

#if !ZAN_FLAVOR_STREAM
int32_t ServerInfo_GetProtocol(const ServerInfo* entry) {
    return qv::Guarded(0, [&] { return entry ? entry->Protocol : 0; });
}

void ServerInfo_SetProtocol(ServerInfo* entry, int32_t protocol) {
    qv::Guarded([&] { if (entry) entry->Protocol = protocol; });
}
#endif

// In the web engine the entries' protocols are not compared, so two entries that differ in nothing
// else count as equal. Two null entries are unequal.
int32_t ServerInfo_IsEqual(const ServerInfo* a, const ServerInfo* b) {
    if (!a || !b) return 0;
    return qv::Guarded(0, [&] {
        return FieldEquals(a->Name, b->Name) && FieldEquals(a->Path, b->Path) &&
               FieldEquals(a->Username, b->Username) && FieldEquals(a->Password, b->Password);
    });
}

// --- Lists ------------------------------------------------------------------------

ServerList* ServerList_New(void) {
    return qv::Guarded(nullptr, [&] { return static_cast<ServerList*>(QVUI_MyAlloc(sizeof(ServerList))); });
}

// Meant for a record in the caller's own memory, whatever its bytes are. Entries the list already
// holds are forgotten, not freed; ServerList_FreeContents is the call that releases them.
void ServerList_Init(ServerList* list) {
    qv::Guarded([&] { if (list) std::memset(static_cast<void*>(list), 0, sizeof(ServerList)); });
}

ServerList* ServerList_NewWithOnePath(int32_t protocol, const char* path) {
    return qv::Guarded(nullptr, [&]() -> ServerList* {
        ServerList* list = ServerList_New();
        if (!list) return nullptr;
        // The protocol is set on the list only. The list is not a cluster, so EntryProtocol
        // answers with this value for its entry too.
        list->Protocol = protocol;
        ServerInfo* entry = ServerInfo_New(kLocalMachine, path);
        if (!entry || !Append(list, entry)) {
            // An entry that Append did not take does not belong to the list, so it has to be freed
            // separately before the list goes.
            ServerInfo_Free(entry);
            ServerList_Free(list);
            return nullptr;
        }
        return list;
    });
}

void ServerList_FreeContents(ServerList* list) {
    qv::Guarded([&] { if (list) FreeEntries(list); });
}

void ServerList_Free(ServerList* list) {
    if (!list) return;
    qv::Guarded([&] {
        FreeEntries(list);
        QVUI_MyFree(list);
    });
}

uint32_t ServerList_Count(const ServerList* list) {
    return qv::Guarded(0u, [&] { return NeedsList(list) ? list->Count : 0; });
}

int32_t ServerList_GetProtocol(const ServerList* list) {
    return qv::Guarded(0, [&] { return NeedsList(list) ? list->Protocol : 0; });
}

void ServerList_SetProtocol(ServerList* list, int32_t protocol) {
    qv::Guarded([&] { if (NeedsList(list)) list->Protocol = protocol; });
}

int32_t ServerList_GetIsCluster(const ServerList* list) {
    return qv::Guarded(0, [&] { return NeedsList(list) ? list->IsCluster : 0; });
}

void ServerList_SetIsCluster(ServerList* list, int32_t isCluster) {
    qv::Guarded([&] { if (NeedsList(list)) list->IsCluster = isCluster; });
}

// On success the list owns the entry and frees it later. The answer is the count after the call:
// an unchanged count tells the caller that the entry was not taken and is still theirs to free.
uint32_t ServerList_Add(ServerList* list, ServerInfo* entry) {
    if (!NeedsList(list)) return 0;
    return qv::Guarded(list->Count, [&] {
        if (entry) Append(list, entry);
        return list->Count;
    });
}

// Unlike ServerList_Add, a failure answers 0 even when the list has entries, so 0 is a clear sign
// that nothing was added. The texts are copied, and null ones become empty.
uint32_t ServerList_AddServer(ServerList* list, const char* name, const char* path, const char* username,
                              const char* password) {
    if (!NeedsList(list)) return 0;
    return qv::Guarded(0u, [&]() -> uint32_t {
        ServerInfo* entry = ServerInfo_New(name, path);
        if (!entry) return 0;
        CopyIn(entry->Username, username);
        CopyIn(entry->Password, password);
        if (!Append(list, entry)) {
            ServerInfo_Free(entry);
            return 0;
        }
        return list->Count;
    });
}

void ServerList_Delete(ServerList* list, uint32_t index) {
    if (!NeedsList(list) || !Entry(list, index)) return;
    qv::Guarded([&] {
        ServerInfo** items = list->Items;
        QVUI_MyFree(items[index]);
        // Closes the gap by moving the later pointers down one place: deleting index 0 of a, b, c
        // leaves b, c and a null slot. The array is not shrunk. Pointers to the other entries stay
        // valid, since the entries themselves do not move, but their indexes change.
        for (uint32_t i = index + 1; i < list->Count; ++i) items[i - 1] = items[i];
        --list->Count;
        items[list->Count] = nullptr;
    });
}

// The entry still belongs to the list: the caller must not free it, and it is gone once it is
// deleted or the list is refilled.
ServerInfo* ServerList_Get(const ServerList* list, uint32_t index) {
    return qv::Guarded(nullptr, [&] { return NeedsList(list) ? Entry(list, index) : nullptr; });
}

uint32_t ServerList_Copy(ServerList* destination, const ServerList* source) {
    if (!destination || !source) return 0;
    // Without this check a list copied onto itself would free its entries before reading them.
    if (destination == source) return destination->Count;
    return qv::Guarded(0u, [&]() -> uint32_t {
        // Corrupt and CorruptFile of the destination are left alone; they are not part of what is
        // copied.
        FreeEntries(destination);
        destination->Protocol = source->Protocol;
        destination->IsCluster = source->IsCluster;
        uint32_t copied = 0;
        for (uint32_t i = 0; i < source->Count; ++i) {
            const ServerInfo* from = Entry(source, i);
            if (!from) continue;
            auto* entry = static_cast<ServerInfo*>(QVUI_MyAlloc(sizeof(ServerInfo)));
            // An entry that cannot be allocated or appended is skipped and the copy goes on, so an
            // answer below the source's Count means an incomplete copy.
            if (!entry) continue;
            ServerInfo_Copy(entry, from);
            if (!Append(destination, entry)) {
                ServerInfo_Free(entry);
                continue;
            }
            ++copied;
        }
        return copied;
    });
}

#if !ZAN_FLAVOR_STREAM
void ServerList_CopyItem(ServerList* list, int32_t protocol, const char* name, const char* path,
                         const char* username, const char* password, uint32_t index) {
    qv::Guarded([&] { zan::SetServerItem(list, protocol, name, path, username, password, index); });
}
#endif

void ServerList_GetDisplayName(const ServerList* list, char* out) {
    if (!NeedsList(out)) return;
    *out = '\0';
    if (!NeedsList(list)) return;
    qv::Guarded([&] {
        std::string name = zan::GetProtocolPrefix(DisplayProtocol(list));
        if (const ServerInfo* first = Entry(list, 0))
            name.append(first->Path, FieldLength(first->Path));
        else
            name += kNoFile;
        QVUI_BufCopy(out, name.c_str(), SERVERLIST_DISPLAY_NAME_SIZE);
    });
}

// An index without an entry answers with kNoFile rather than an empty text, and so does a null
// list; ServerList_GetServerName gives an empty text in both cases.
void ServerList_GetPath(const ServerList* list, uint32_t index, char* out) {
    if (!NeedsList(out)) return;
    NeedsList(list);  // a null list answers as an index out of range
    qv::Guarded([&] {
        if (const ServerInfo* entry = Entry(list, index))
            CopyOut(out, entry->Path);
        else
            std::strcpy(out, kNoFile);
    });
}

void ServerList_GetServerName(const ServerList* list, uint32_t index, char* out) {
    if (!NeedsList(out)) return;
    if (!NeedsList(list)) {
        *out = '\0';
        return;
    }
    qv::Guarded([&] {
        if (const ServerInfo* entry = Entry(list, index))
            CopyOut(out, entry->Name);
        else
            *out = '\0';
    });
}

// The damage flag and damaged file name take no part. Order matters, as entries are compared
// position by position, and an empty slot makes the lists unequal even when both have it.
int32_t ServerList_IsEqual(const ServerList* a, const ServerList* b) {
    if (!a || !b) return 0;
    if (a == b) return 1;
    return qv::Guarded(0, [&] {
        if (a->Protocol != b->Protocol || a->IsCluster != b->IsCluster || a->Count != b->Count) return 0;
        for (uint32_t i = 0; i < a->Count; ++i)
            if (!ServerInfo_IsEqual(Entry(a, i), Entry(b, i))) return 0;
        return 1;
    });
}

void ServerList_SetCorruptFlag(ServerList* list, int32_t flag) {
    qv::Guarded([&] { if (NeedsList(list)) list->Corrupt = flag; });
}

int32_t ServerList_IsCorrupt(const ServerList* list) {
    return qv::Guarded(0, [&] { return NeedsList(list) ? list->Corrupt : 0; });
}

void ServerList_SetCorruptFile(ServerList* list, const char* path) {
    qv::Guarded([&] {
        if (!NeedsList(list)) return;
        // The answer is dropped on purpose: the call is there for the assertion in a
        // streaming-media debug build. Elsewhere a null path simply stores an empty text.
        NeedsList(path);
        CopyIn(list->CorruptFile, path);
    });
}

void ServerList_GetCorruptFile(const ServerList* list, char* out) {
    qv::Guarded([&] {
        if (!NeedsList(out)) return;
        if (NeedsList(list)) CopyOut(out, list->CorruptFile);
        else *out = '\0';
    });
}

#if !ZAN_FLAVOR_STREAM
// Gives the first match, comparing case exactly. A name longer than the field can hold finds
// nothing, since stored names were cut when they were set.
int32_t ServerList_FindServerOffset(const ServerList* list, const char* name) {
    if (!list || !name) return -1;
    return qv::Guarded(-1, [&] {
        for (uint32_t i = 0; i < list->Count; ++i) {
            const ServerInfo* entry = Entry(list, i);
            if (entry && std::string_view(entry->Name, FieldLength(entry->Name)) == name)
                return static_cast<int32_t>(i);
        }
        return -1;
    });
}

void ConvertClusterToLogFilePath(const ServerList* list, char* out, uint32_t size) {
    // With an empty list or a size of 0 the buffer is not touched, so the caller keeps whatever it
    // held.
    if (!list || !out || list->Count == 0 || size == 0) return;
    qv::Guarded([&] {
        std::memset(out, 0, size);
        QVUI_BufCopy(out, zan::GetProtocolPrefix(LOG_PROTOCOL_FILE), size);
        size_t built = std::strlen(out);
        // built is the write position, separators included. running adds up the prefix and the
        // path lengths without separators, and counts paths that were left out as well. After 8 +
        // 200 characters, a path of 100 brings it to 308: that path is left out and the loop ends.
        // A path that fails only on the buffer's size does not stop later, shorter ones from being
        // tried.
        size_t running = std::strlen(zan::GetProtocolPrefix(LOG_PROTOCOL_FILE));
        bool appended = false;
        for (uint32_t i = 0; i < list->Count && running + 1 < kJoinedPathLimit; ++i) {
            const ServerInfo* entry = Entry(list, i);
            if (!entry) continue;
            size_t length = FieldLength(entry->Path);
            running += length;
            // The path, its "|" and the terminating zero must fit.
            if (running < kJoinedPathLimit - 1 && built + length + 1 < size) {
                // With a size of 14, a prefix of 8 and a path of 4, the test is 8 + 4 + 1 = 13 <
                // 14, so the path goes in; with a size of 12 only the prefix remains.
                std::memcpy(out + built, entry->Path, length);
                built += length;
                out[built++] = '|';
                appended = true;
            }
        }
        // A separator follows each path that was copied; the last one is turned into the
        // terminating zero.
        if (appended) out[--built] = '\0';
    });
}

int32_t IsTotalServerPathTooLarge(const ServerList* list, uint32_t start, uint32_t limit) {
    return qv::Guarded(1, [&] {
        // Summed in 64 bits, so a start close to the 32-bit maximum cannot wrap round to a small
        // total. Reaching the limit already counts as too large: 5 + 10 + 20 = 35 is too large for
        // 35 but not for 36. A limit of 0 is met by any total, so the paths need not be measured.
        uint64_t total = start;
        if (list && limit != 0)
            for (uint32_t i = 0; i < list->Count; ++i)
                if (const ServerInfo* entry = Entry(list, i)) total += FieldLength(entry->Path);
        return total >= limit ? 1 : 0;
    });
}
#endif

// --- Profile text -------------------------------------------------------------------

ZAN_NAMESPACE_BEGIN

int32_t EntryProtocol(const ServerList* list, const ServerInfo* entry) {
    if (!list) return 0;
#if !ZAN_FLAVOR_STREAM
    // A cluster asked without an entry falls through to the list's own protocol, which is what an
    // empty cluster shows as its prefix.
    if (list->IsCluster && entry) return entry->Protocol;
#else
    (void)entry;
#endif
    return list->Protocol;
}

void SetServerItem(ServerList* list, int32_t protocol, const char* name, const char* path, const char* username,
                   const char* password, uint32_t index) {
    ServerInfo* entry = Entry(list, index);
    if (!entry) return;
#if !ZAN_FLAVOR_STREAM
    entry->Protocol = protocol;
#else
    (void)protocol;
#endif
    CopyIn(entry->Name, name);
    CopyIn(entry->Path, path);
    CopyIn(entry->Username, username);
    CopyIn(entry->Password, password);
}

namespace {

constexpr const char* kProfileSection = "Profile";

// The key for entry i: the bare name for the first, name + (i + 1) after.
std::string NumberedKey(const char* name, int index) {
    std::string key = name;
    if (index > 0) key += std::to_string(index + 1);
    return key;
}

// The entries whose path key ("LogFilePath=", "LogFilePath2=", ...) the text
// holds anywhere, found in one pass: looking each of the possible keys up in
// the whole text would cost the text's length thousands of times over. An
// entry marked here may still read as empty (its key outside the section).
std::vector<bool> NamedPathKeys(const char* text) {
    constexpr std::string_view kPathKey = "LogFilePath";
    std::vector<bool> named(kMaxProfileServers, false);
    const std::string_view all(text);
    // The search resumes one character further on, not behind the key, so in
    // "LogFilePathLogFilePath5=" the second occurrence is found too.
    for (size_t at = all.find(kPathKey); at != std::string_view::npos; at = all.find(kPathKey, at + 1)) {
        size_t end = at + kPathKey.size();
        size_t number = 0, digits = 0;
        // Six digits are enough for the largest number and keep the value from overflowing. If a
        // seventh digit follows, the character at end is not "=" and the key is passed over.
        while (end < all.size() && all[end] >= '0' && all[end] <= '9' && digits < 6) {
            number = number * 10 + static_cast<size_t>(all[end] - '0');
            ++end;
            ++digits;
        }
        // Marks are only candidates. "LogFilePath02=" marks number 2, but the reader then asks for
        // "LogFilePath2" and gets nothing; "LogFilePath1=" is not marked, as the first entry's key
        // has no number.
        if (end >= all.size() || all[end] != '=') continue;
        if (digits == 0)
            named[0] = true;
        else if (number >= 2 && number <= static_cast<size_t>(kMaxProfileServers))
            named[number - 1] = true;
    }
    return named;
}

// "Key=" and the enciphered credential (nothing when it is empty), CR LF.
// False when the credential cannot be enciphered (the key is then written
// empty, never in clear).
bool AppendCredential(std::string& out, const std::string& key, const char* field, size_t fieldSize) {
    out += key;
    out += '=';
    bool ok = true;
    // An empty credential is not enciphered at all, so its key line ends right after the equals
    // sign and reads back as empty.
    size_t length = strnlen(field, fieldSize - 1);
    if (length > 0) {
        std::vector<char> stored(QVUI_EncryptedSize(length));
        if (QVUI_Encrypt(field, static_cast<int>(length), stored.data(), stored.size()) > 0) {
            out += stored.data();
        } else {
            // The trace names the key, not the credential.
            qvTrace("server list: cannot encipher %s", key.c_str());
            ok = false;
        }
    }
    out += "\r\n";
    return ok;
}

// Reads and deciphers a credential key into the field.
template <size_t N>
void ReadCredential(const char* key, const char* text, char (&field)[N]) {
    char stored[1024];
    ProfileText_GetString(kProfileSection, key, "", stored, sizeof stored, text);
    field[0] = '\0';
    if (!stored[0]) return;
    // Goes in as the size of the field and comes back as the length of the deciphered text.
    int length = static_cast<int>(N);
    if (!QVUI_Decrypt(stored, field, &length, 0)) {
        qvTrace("server list: %s does not decipher; read as empty", key);
        // Clears whatever a failed attempt may have put into the field, so that no partial text
        // passes for a credential.
        field[0] = '\0';
        return;
    }
    // A text that fills the field gives up its last character to the terminating zero: with 64
    // bytes and a length of 64, the zero goes to index 63.
    field[length < static_cast<int>(N) ? length : N - 1] = '\0';
}

}  // namespace

bool IsWebLogServer(const ServerInfo* entry) {
    return entry && std::strncmp(entry->Name, kWebLogServerName, sizeof entry->Name) == 0;
}

size_t ServerList_ProfileTextSize(const ServerList* list) {
    return list ? static_cast<size_t>(list->Count) * kServerProfileTextPerEntry : 0;
}

// Appends key lines only; the section heading has to be in the text already for the reader to find
// them.
bool ServerList_WriteProfileText(const ServerList* list, std::string& out) {
    if (!list) return true;
    bool ok = true;
    out += "IsServerCluster=";
    out += list->IsCluster ? '1' : '0';
    out += "\r\n";
    int written = 0;
    for (uint32_t i = 0; i < list->Count; ++i) {
        const ServerInfo* entry = Entry(list, i);
        if (!entry) continue;
        int index = static_cast<int>(i);
        if constexpr (Flavor::kStream) {
            // The web-log source is stored as WebLogPath alone, and the
            // entries written are numbered without gaps.
            if (IsWebLogServer(entry)) continue;
            // Counts the entries written so far, so leaving out the web-log source does not leave
            // a hole in the numbers.
            index = written;
        }
        ++written;
        out += NumberedKey("ServerName", index);
        out += '=';
        out.append(entry->Name, FieldLength(entry->Name));
        out += "\r\n";
        out += NumberedKey("LogFilePath", index);
        out += '=';
        out += GetProtocolPrefix(EntryProtocol(list, entry));
        out.append(entry->Path, FieldLength(entry->Path));
        out += "\r\n";
        // The call stands on the right of &=, so it runs even after an earlier failure and the key
        // lines stay complete.
        ok &= AppendCredential(out, NumberedKey("LogFileUsername", index), entry->Username, sizeof entry->Username);
        ok &= AppendCredential(out, NumberedKey("LogFilePassword", index), entry->Password, sizeof entry->Password);
    }
    return ok;
}

void ServerList_ReadProfileText(ServerList* list, const char* text) {
    if (!list || !text) return;
    FreeEntries(list);
    list->IsCluster = ProfileText_GetInt(kProfileSection, "IsServerCluster", 0, text);
    // Without an unnumbered path key nothing below sets a plain list's protocol, so the value from
    // before the read must not survive. A cluster is not reset here.
    if (!list->IsCluster) list->Protocol = LOG_PROTOCOL_FILE;

    const std::vector<bool> named = NamedPathKeys(text);
    for (int i = 0; i < kMaxProfileServers; ++i) {
        if (!named[static_cast<size_t>(i)]) continue;
        // Prefix and path share this buffer, so a path near the field's full length is cut earlier
        // when it carries a prefix.
        char value[SERVERINFO_PATH_SIZE];
        ProfileText_GetString(kProfileSection, NumberedKey("LogFilePath", i).c_str(), "", value, sizeof value, text);
        // Also drops candidates that NamedPathKeys marked but that are not real keys of the
        // section.
        if (!value[0]) continue;
        ServerInfo* entry = ServerInfo_New("", "");
        if (!entry) continue;
        const int32_t protocol = DetectProtocol(value);
#if ZAN_FLAVOR_STREAM
        // One protocol for the whole list, from the unnumbered key.
        if (i == 0) list->Protocol = protocol;
#else
        if (list->IsCluster) {
            entry->Protocol = protocol;
        } else if (i == 0) {
            // Later entries of a plain list keep the protocol they were created with, even if
            // their path has a prefix of another kind.
            entry->Protocol = protocol;
            list->Protocol = protocol;
        }
#endif
        // The prefix is stripped here because the writer puts one in front again; a stored prefix
        // would double with each round trip.
        CopyIn(entry->Path, SkipProtocolPrefix(value));
        ProfileText_GetString(kProfileSection, NumberedKey("ServerName", i).c_str(), "", entry->Name,
                              sizeof entry->Name, text);
        ReadCredential(NumberedKey("LogFileUsername", i).c_str(), text, entry->Username);
        ReadCredential(NumberedKey("LogFilePassword", i).c_str(), text, entry->Password);
        if (!Append(list, entry)) ServerInfo_Free(entry);
    }
}

ZAN_NAMESPACE_END
