/*
 * Converts filter criteria between text and their stored forms: a fixed array for status codes,
 * and singly linked lists for client address ranges, subnets and entry pages. The templates in the
 * unnamed namespace do the list work for any node type, and the functions after it pick the node
 * type, parser or formatter. FilterString splits and joins word lists, while status codes are
 * scanned here directly. Address words start in the Users list and are moved from there into the
 * range and subnet lists. Nodes come from malloc or calloc and go back through free.
 */
#include "profile/FilterCriteria.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qvui/SuiteLibrary.h"
#include "profile/FilterString.h"
#include "qv/ExportGuard.h"
#include "zanthor/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The closing NUL is no separator, so the loops that skip separators stop at the end of the text.
// A tab is none either and stays part of its word.
bool IsCodeSeparator(char c) { return c == ' ' || c == ','; }

// The decimal value of the first 19 characters of a word: an optional sign
// and digits; anything else ends the number (no digits give 0). False for a
// value outside the 32-bit range, which no code can have.
bool CodeValue(const char* word, size_t length, int32_t* code) {
    length = std::min<size_t>(length, 19);
    size_t i = 0;
    bool negative = false;
    if (i < length && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    int64_t value = 0;
    for (; i < length && word[i] >= '0' && word[i] <= '9'; ++i) {
        value = value * 10 + (word[i] - '0');
        // One more than INT32_MAX may pass because -2147483648 needs it. Checking after each digit
        // also keeps value far below the 64-bit limit.
        if (value > INT32_MAX + int64_t{1}) return false;
    }
    if (negative) value = -value;
    // With the sign applied, 2147483648 is refused here, although it passed the loop, and
    // -2147483648 is kept.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *code = static_cast<int32_t>(value);
    return true;
}

template <typename Node>
void FreeNodes(Node* list) {
    while (list) {
        // Next has to be read before the node is freed, as the node's memory may not be touched
        // afterwards.
        Node* next = list->Next;
        std::free(list);
        list = next;
    }
}

template <typename Node>
bool CopyNodes(const Node* list, Node** out) {
    *out = nullptr;
    Node** tail = out;
    for (const Node* node = list; node; node = node->Next) {
        auto* copy = static_cast<Node*>(std::malloc(sizeof(Node)));
        if (!copy) return false;
        std::memcpy(copy, node, sizeof(Node));
        // The byte copy brought the source's Next along. If the next malloc failed, the copy would
        // otherwise run on into the source's nodes and both lists would free them.
        copy->Next = nullptr;
        *tail = copy;
        tail = &copy->Next;
    }
    return true;
}

// Gives the address of the null pointer that ends the list. For an empty list that is list itself,
// so appending needs no special case for the first node.
template <typename Node>
Node** TailOf(Node** list) {
    while (*list) list = &(*list)->Next;
    return list;
}

// Appends one node holding a parsed address pair. False when memory is short.
template <typename Node>
bool AppendPair(Node*** tail, const QVUI_AddressNode& pair) {
    // calloc leaves Next null, so the list is properly ended as soon as the node is linked in.
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node) return false;
    std::memcpy(node, &pair, sizeof pair);  // both node kinds start with the two values
    **tail = node;
    *tail = &node->Next;
    return true;
}

template <typename Node>
bool AppendParsed(const char* text, Node** list, int (*parse)(const char*, QVUI_AddressNode*)) {
    // Absent or empty text adds nothing and counts as success, so callers can pass the value of a
    // missing key straight in.
    if (!text || !*text) return true;
    FilterString* words = nullptr;
    bool ok = FilterStringToStruct(text, &words, 1) != 0;
    FilterStringList owner(words);
    // New nodes go behind those already in the list. After a failure the ones added so far stay
    // there and still belong to the caller.
    Node** tail = TailOf(list);
    for (FilterString* word = words; ok && word; word = word->Next) {
        QVUI_AddressNode pair{};
        if (parse(word->Text, &pair)) ok = AppendPair(&tail, pair);
    }
    return ok;
}

template <typename Node>
std::string PairsToText(const Node* list, size_t room, size_t minimumRoom,
                        int (*format)(char*, size_t, const QVUI_AddressNode*)) {
    std::string text;
    // The room is checked before a node is written, so a node is left out whole and not cut. With
    // room 40 and minimumRoom 32, a first range of 17 characters leaves 23 and the loop stops.
    for (const Node* node = list; node && room > minimumRoom; node = node->Next) {
        if (!text.empty()) {
            text += ' ';
            --room;
        }
        QVUI_AddressNode pair{};
        std::memcpy(&pair, node, sizeof pair);
        char piece[64];
        int written = format(piece, std::min(room, sizeof piece), &pair);
        text.append(piece, static_cast<size_t>(written));
        room -= static_cast<size_t>(written);
    }
    return text;
}

// Builds one entry page's text as it was typed: the directory, a "/" when a
// name or extension follows a directory other than "/", the name, "." and the
// extension.
std::string EntryPageText(const EntryPageFilter& page) {
    std::string text;
    // strnlen keeps the read inside the array even when a field is filled to its last byte and has
    // no NUL.
    auto dir = std::string(page.Dir, strnlen(page.Dir, sizeof page.Dir));
    auto name = std::string(page.Name, strnlen(page.Name, sizeof page.Name));
    auto ext = std::string(page.Ext, strnlen(page.Ext, sizeof page.Ext));
    text = dir;
    // Dir "/docs" with Ext "htaccess" and no Name gives "/docs/.htaccess". Dir "/" already is the
    // slash, and an empty Dir gets none, so "start.asp" keeps its form.
    if ((!name.empty() || !ext.empty()) && !dir.empty() && dir != "/") text += '/';
    text += name;
    if (!ext.empty()) text += "." + ext;
    if (text.size() > 399) text.resize(399);
    return text;
}

}  // namespace

void FreeAddressRanges(AddressRangeNode* list) { FreeNodes(list); }
void FreeSubnets(SubnetNode* list) { FreeNodes(list); }

bool CopyAddressRanges(const AddressRangeNode* list, AddressRangeNode** out) { return CopyNodes(list, out); }
bool CopySubnets(const SubnetNode* list, SubnetNode** out) { return CopyNodes(list, out); }
bool CopyEntryPages(const EntryPageFilter* list, EntryPageFilter** out) { return CopyNodes(list, out); }

bool AppendAddressRanges(const char* text, AddressRangeNode** list) {
    return AppendParsed(text, list, QVUI_ParseAddressRangeString);
}

bool AppendSubnets(const char* text, SubnetNode** list) { return AppendParsed(text, list, QVUI_ParseSubnetString); }

std::string AddressRangesToText(const AddressRangeNode* list, size_t room) {
    return PairsToText(list, room, 32, QVUI_AddressRangeToString);
}

std::string SubnetsToText(const SubnetNode* list, size_t room) {
    // An address with a prefix length takes at most 18 characters and a NUL, which more than 20
    // bytes hold together with the blank.
    return PairsToText(list, room, 20, QVUI_SubnetToString);
}

ZAN_NAMESPACE_END

using namespace zan;

void ReturnCodeStringToStruct(char* text, ProfileFilter* filter) {
    if (!filter) return;
    qv::Guarded([&] {
        // Cleared before text is looked at, so null text gives an empty list too, and each unused
        // slot is 0, the value that ends the list.
        std::memset(filter->ReturnCodes, 0, sizeof filter->ReturnCodes);
        if (!text) return;
        const char* p = text;
        while (IsCodeSeparator(*p)) ++p;
        // A star anywhere, even inside a word such as "20*", makes the whole text mean every code,
        // and numbers beside it are ignored.
        if (std::strchr(p, '*')) {
            filter->ReturnCodes[0] = -1;
            return;
        }
        int count = 0;
        // One slot is held back so that a 0 follows the last code even when the list is full.
        while (*p && count < FILTER_RETURN_CODES - 1) {
            while (IsCodeSeparator(*p)) ++p;
            if (!*p) break;
            const char* end = p;
            while (*end && !IsCodeSeparator(*end)) ++end;
            // A number out of range is no code: the word is passed over. A
            // word that is no number reads as 0, which ends the list: nothing
            // is kept behind it.
            int32_t code = 0;
            if (CodeValue(p, static_cast<size_t>(end - p), &code)) {
                if (code == 0) break;
                filter->ReturnCodes[count++] = code;
            }
            // Moves on after a refused word as well; without this the loop would read the same
            // word forever.
            p = end;
        }
    });
}

void ReturnCodeStructToString(ProfileFilter* filter, char* out, unsigned size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (!filter) return;
    qv::Guarded([&] {
        if (filter->ReturnCodes[0] == -1) {
            QVUI_BufCopy(out, "*", size);
            return;
        }
        size_t length = 0;
        for (int i = 0; i < FILTER_RETURN_CODES && filter->ReturnCodes[i] != 0; ++i) {
            char piece[16];
            // The longest piece, "-2147483648 ", has 12 characters, so it fits with its NUL.
            int pieceLength = std::snprintf(piece, sizeof piece, "%d ", filter->ReturnCodes[i]);
            // The test for less than 3 comes first because size is unsigned and size - 2 would
            // wrap round for size 1. With size 10 the limit is 8: a first "200 " reaches 4 and is
            // kept, a second such piece reaches 8 and ends the loop.
            if (size < 3 || length + static_cast<size_t>(pieceLength) >= size - 2) break;
            // The NUL is copied too, so out is finished text whenever the loop stops.
            std::memcpy(out + length, piece, static_cast<size_t>(pieceLength) + 1);
            length += static_cast<size_t>(pieceLength);
        }
        if (length > 0 && out[length - 1] == ' ') out[length - 1] = '\0';
    });
}

// Moves the words that parse as ranges or subnets out of *users to the ends of the other two
// lists. The remaining words keep their order.
void AddressFilterStringToStruct(FilterString** users, AddressRangeNode** ranges, SubnetNode** subnets) {
    if (!users || !ranges || !subnets) return;
    qv::Guarded([&] {
        AddressRangeNode** rangeTail = TailOf(ranges);
        SubnetNode** subnetTail = TailOf(subnets);
        // link is the address of the pointer that leads to the current node, so the first node is
        // unlinked in the same way as a later one.
        FilterString** link = users;
        while (*link) {
            FilterString* node = *link;
            QVUI_AddressNode pair{};
            bool moved = false;
            if (node->Text && QVUI_IsAddressRangeString(node->Text)) {
                // A word recognized as a range that does not parse is not tried as a subnet; it
                // stays in *users.
                if (QVUI_ParseAddressRangeString(node->Text, &pair)) {
                    // The word is unlinked only after its pair was appended, so when memory is
                    // short it is still in *users.
                    if (!AppendPair(&rangeTail, pair)) return;
                    moved = true;
                }
            } else if (node->Text && QVUI_IsSubnetString(node->Text) && QVUI_ParseSubnetString(node->Text, &pair)) {
                if (!AppendPair(&subnetTail, pair)) return;
                moved = true;
            }
            if (moved) {
                *link = node->Next;
                // Safe to free only now that *link has taken over its Next. link itself stays put,
                // since it already leads to the next unread node.
                FreeOneFilterString(node);
            } else {
                link = &node->Next;
            }
        }
    });
}

void UpdateAddressFilters(FilterString** users, AddressRangeNode** ranges, SubnetNode** subnets) {
    if (!users || !ranges || !subnets || !*users) return;
    qv::Guarded([&] {
        // The call below appends, so old nodes would otherwise remain beside the new ones. If
        // *users holds words but no address, both lists end up empty.
        FreeAddressRanges(*ranges);
        FreeSubnets(*subnets);
        *ranges = nullptr;
        *subnets = nullptr;
        AddressFilterStringToStruct(users, ranges, subnets);
    });
}

void AddressFiltersStructsToString(FilterString* users, AddressRangeNode* ranges, SubnetNode* subnets, char* out,
                                   int size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    qv::Guarded([&] {
        size_t room = static_cast<size_t>(size);
        std::string text;
        std::string userText = FilterStringsToText(users, static_cast<unsigned>(std::min<size_t>(room - 1, 400)));
        // A lone "*" is left out, so ranges and subnets are not shown behind a star.
        if (userText != "*") text = userText;
        auto addPart = [&text](const std::string& part) {
            if (part.empty()) return;
            if (!text.empty()) text += ' ';
            text += part;
        };
        // Counts the blank that addPart puts in front: 4 characters of users and a size of 100
        // leave 95 bytes for the ranges.
        size_t used = text.size() + (text.empty() ? 0 : 1);
        addPart(AddressRangesToText(ranges, room > used ? room - used : 0));
        used = text.size() + (text.empty() ? 0 : 1);
        addPart(SubnetsToText(subnets, room > used + 1 ? room - used - 1 : 0));
        QVUI_BufCopy(out, text.c_str(), room);
    });
}

EntryPageFilter* EntryPageFilter_New(const char* text) {
    if (!text || !*text) return nullptr;
    return qv::Guarded(nullptr, [&]() -> EntryPageFilter* {
        FilterString* words = nullptr;
        FilterStringToStruct(text, &words, 1);
        FilterStringList owner(words);
        EntryPageFilter* list = nullptr;
        EntryPageFilter** tail = &list;
        for (FilterString* word = words; word; word = word->Next) {
            // calloc leaves the page's texts empty and its Next null. If it fails, the pages built
            // so far are returned.
            auto* page = static_cast<EntryPageFilter*>(std::calloc(1, sizeof(EntryPageFilter)));
            if (!page) break;
            SplitURLPath(word->Text, page->Dir, sizeof page->Dir, page->Name, sizeof page->Name, page->Ext,
                         sizeof page->Ext);
            *tail = page;
            tail = &page->Next;
        }
        return list;
    });
}

void EntryPageFilter_Free(EntryPageFilter* list) {
    qv::Guarded([&] { FreeNodes(list); });
}

void EntryPageFilter_ToString(EntryPageFilter* list, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    qv::Guarded([&] {
        FilterString* words = nullptr;
        FilterString** tail = &words;
        for (EntryPageFilter* page = list; page; page = page->Next) {
            std::string text = EntryPageText(*page);
            // Each page becomes one word, so FilterStructToString does the joining and puts quotes
            // round a text with a blank, such as "/a b/c.htm".
            FilterString* node = NewFilterString(text.data(), text.size());
            if (!node) break;
            *tail = node;
            tail = &node->Next;
        }
        FilterStringList owner(words);
        FilterStructToString(words, out, static_cast<unsigned>(size));
    });
}
