// The directive index of a W3C log (logsource/W3CDirectiveIndex.h).
// Streaming-media engine only.
#if ZAN_FLAVOR_STREAM
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "logsource/W3CDirectiveIndex.h"
#include "logsource/W3CReader.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kIndexBlock = 65536;
// The longest directive text kept (a field list of 150 long names fits).
constexpr uint32_t kLongestDirective = 8192;

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

// The text of the directive whose name (of nameLength bytes) begins at
// offset, up to its line end.
bool ReadDirectiveText(LogFile* logFile, uint64_t offset, size_t nameLength, std::string* text) {
    // A directive is read once per index, not per line: its buffer is the
    // call's own.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kLongestDirective + 1]);
    if (!buffer) return false;
    char* const line = buffer.get();
    uint32_t got = 0;
    if (!LogFile_ReadAt(logFile, offset, line, kLongestDirective, &got)) return false;
    size_t end = nameLength;
    while (end < got && !IsLineEndByte(line[end])) ++end;
    text->assign(line + std::min<size_t>(nameLength, got), end > nameLength ? end - nameLength : 0);
    return true;
}

// Looks through the log from the index's end on, a block at a time, until
// the index reaches `until` or the log's size, or (with untilFields) holds
// a field list.
bool Extend(LogFile* logFile, W3CDirectiveIndex* index, uint64_t until, bool untilFields = false) {
    std::unique_ptr<char[]> buffer;  // made when there is a block to read
    const uint64_t size = logFile->size;
    const auto hasFields = [index] {
        return std::any_of(index->directives.begin(), index->directives.end(),
                           [](const W3CDirective& d) { return d.fields; });
    };
    while (index->indexedEnd < size && (index->indexedEnd < until || (untilFields && !hasFields()))) {
        if (!buffer) {
            buffer.reset(new (std::nothrow) char[kIndexBlock]);
            if (!buffer) return false;
        }
        char* const block = buffer.get();
        const uint64_t at = index->indexedEnd;
        const uint32_t want = size - at < kIndexBlock ? static_cast<uint32_t>(size - at) : kIndexBlock;
        uint32_t got = 0;
        if (!LogFile_ReadAt(logFile, at, block, want, &got) || got == 0) return false;
        // Directives are rare: the search jumps from one '#' to the next.
        for (uint32_t i = 0; i < got;) {
            const void* hit = std::memchr(block + i, '#', got - i);
            if (!hit) break;
            const uint32_t h = static_cast<uint32_t>(static_cast<const char*>(hit) - block);
            const bool lineStart = h == 0 ? index->atLineStart : IsLineEndByte(block[h - 1]);
            i = h + 1;
            if (!lineStart) continue;
            // The directive's name may run past the block: its line is read
            // on its own.
            char name[9] = {};
            uint32_t have = 0;
            if (!LogFile_ReadAt(logFile, at + h, name, sizeof name, &have)) return false;
            W3CDirective directive;
            directive.offset = at + h;
            size_t nameLength = 0;
            if (have >= 9 && std::memcmp(name, "#Fields: ", 9) == 0) {
                directive.fields = true;
                nameLength = 9;
            } else if (have >= 7 && std::memcmp(name, "#Date: ", 7) == 0) {
                nameLength = 7;
            } else {
                continue;
            }
            if (!ReadDirectiveText(logFile, directive.offset, nameLength, &directive.text)) return false;
            index->directives.push_back(std::move(directive));
        }
        index->atLineStart = IsLineEndByte(block[got - 1]);
        index->indexedEnd = at + got;
    }
    return true;
}

// The last directive of the kind that begins before offset, or null.
const W3CDirective* LastBefore(const W3CDirectiveIndex& index, uint64_t offset, bool fields) {
    auto end = std::lower_bound(index.directives.begin(), index.directives.end(), offset,
                                [](const W3CDirective& d, uint64_t at) { return d.offset < at; });
    for (auto it = end; it != index.directives.begin();) {
        --it;
        if (it->fields == fields) return &*it;
    }
    return nullptr;
}

const W3CDirective* FirstFields(const W3CDirectiveIndex& index) {
    for (const W3CDirective& d : index.directives)
        if (d.fields) return &d;
    return nullptr;
}

}  // namespace

bool W3C_UseDirectivesAt(LogFile* logFile, uint64_t offset) {
    if (!logFile || !LogFile_IsOpen(logFile)) return false;
    if (!logFile->w3cDirectives) {
        logFile->w3cDirectives = new (std::nothrow) W3CDirectiveIndex;
        if (!logFile->w3cDirectives) return false;
    }
    // The index reaches as far as the reading has come (a sequential read
    // asks once, at its first line); before the first field list the log's
    // first list is in force, looked for as far as it takes.
    W3CDirectiveIndex& index = *logFile->w3cDirectives;
    if (!Extend(logFile, &index, offset, true)) return false;
    W3CFieldMap* map = logFile->w3cFieldMap;
    if (!map) {
        map = new (std::nothrow) W3CFieldMap;
        if (!map) return false;
        W3CFieldMap_Init(map);
        LogFile_SetW3CFieldMap(logFile, map);
    }
    const W3CDirective* fields = LastBefore(index, offset, true);
    if (!fields) fields = FirstFields(index);
    if (fields) {
        const uint32_t reported = map->errorReported;
        // The list replaces the columns only; the date stays.
        char date[sizeof map->directiveDate];
        std::memcpy(date, map->directiveDate, sizeof date);
        W3CFieldMap_Parse(map, fields->text.data(), fields->text.size());
        std::memcpy(map->directiveDate, date, sizeof date);
        map->errorReported |= reported;
    }
    if (const W3CDirective* date = LastBefore(index, offset, false)) {
        size_t i = 0;
        const std::string& text = date->text;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        const size_t length = std::min(i - start, sizeof map->directiveDate - 1);
        std::memcpy(map->directiveDate, text.data() + start, length);
        map->directiveDate[length] = '\0';
    } else {
        map->directiveDate[0] = '\0';
    }
    return true;
}

void W3C_FreeDirectiveIndex(LogFile* logFile) {
    if (!logFile) return;
    delete logFile->w3cDirectives;
    logFile->w3cDirectives = nullptr;
}

ZAN_NAMESPACE_END

#endif  // ZAN_FLAVOR_STREAM
