#include "streamanalysis/StreamTemplatePrescan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/StreamReportTables.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/FileUtilities.h"
#include "foundation/StringHelpers.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The pre-scan's blocks.
constexpr size_t kScanBlockSize = 10240;

// The table names by their first few letters (lower case): a template
// holds thousands of tokens, and most table names begin alike, so a token
// is compared only with the names whose beginning hashes as its own does.
// Each chain is in number order: the first name that fits wins.
class TableNamesByStart {
public:
    TableNamesByStart() {
        first_.fill(-1);
        for (uint32_t table = 0; table < StreamTable::kCount; ++table) {
            const char* name = StreamTableName(table);
            names_[table] = name ? std::string_view(name) : std::string_view();
            if (!names_[table].empty()) keyLength_ = std::min(keyLength_, names_[table].size());
        }
        for (uint32_t table = StreamTable::kCount; table-- > 0;) {
            next_[table] = -1;
            if (names_[table].empty()) continue;
            int16_t& head = first_[Bucket(names_[table])];
            next_[table] = head;
            head = static_cast<int16_t>(table);
        }
    }

    // The first table whose name the token begins with (any case), or -1.
    int TableOfToken(std::string_view token) const {
        // Every name is at least keyLength_ long: a shorter token begins
        // with none of them.
        if (token.size() < keyLength_) return -1;
        for (int table = first_[Bucket(token)]; table >= 0; table = next_[table])
            if (qv::text::StartsWithNoCase(token, names_[table])) return table;
        return -1;
    }

private:
    // The chain of the first keyLength_ characters of text (at least that
    // many), made lower case.
    size_t Bucket(std::string_view text) const {
        uint32_t hash = 0;
        for (size_t i = 0; i < keyLength_; ++i)
            hash = hash * 31u + static_cast<unsigned char>(qv::text::AsciiLower(text[i]));
        return (hash ^ (hash >> 8)) & (kBuckets - 1);
    }

    static constexpr size_t kBuckets = 256;
    static constexpr size_t kLongestKey = 8;
    size_t keyLength_ = kLongestKey;
    std::array<int16_t, kBuckets> first_;
    std::array<int16_t, StreamTable::kCount> next_;
    std::array<std::string_view, StreamTable::kCount> names_;
};

// Marks the tables of the complete tokens of block; answers how many bytes
// of it are consumed (up to the closing pair of its last complete token, or
// all of it when it holds none).
size_t ScanBlock(std::string_view block, const TableNamesByStart& names, StreamTableList* list) {
    size_t consumed = 0;
    size_t at = 0;
    for (;;) {
        size_t open = block.find("%%", at);
        if (open == std::string_view::npos) break;
        size_t close = block.find("%%", open + 2);
        if (close == std::string_view::npos) break;
        std::string_view token = block.substr(open + 2, close - open - 2);
        int table = names.TableOfToken(token);
        if (table >= 0) {
            StreamTableState& entry = (*list)[static_cast<size_t>(table)];
            entry.enabled = 1;
            uint16_t row = static_cast<uint16_t>(ParseTokenRowIndex(std::string(token).c_str()));
            entry.highestRow = std::max(entry.highestRow, row);
        }
        at = close + 2;
        consumed = at;
    }
    return consumed == 0 ? block.size() : consumed;
}

// Reads count bytes at offset; false on an error or a short read.
bool ReadBlock(int fd, char* out, size_t count, int64_t offset) {
    uint32_t read = 0;
    return ReadFileChecked(fd, out, static_cast<uint32_t>(count), &read, &offset) && read == count;
}

}  // namespace

void PrescanTemplateTables(const char* templatePath) {
    StreamTableList& list = TheStreamTables();
    StreamTableList_Reset(&list);
    struct FinalRule {
        StreamTableList& list;
        // Whatever the template holds, the old paths table stays off.
        ~FinalRule() { list[StreamTable::ObsoleteTopPaths] = StreamTableState{0, 1, 0, 0}; }
    } finalRule{list};
    if (!templatePath || !*templatePath) return;
    int fd = ::open(qv::fs::ResolvePath(templatePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int64_t size = GetFileSize64(fd);
    std::vector<char> block(kScanBlockSize);
    const TableNamesByStart names;
    for (int64_t at = 0; size > 0 && at < size;) {
        size_t count = static_cast<size_t>(std::min<int64_t>(kScanBlockSize, size - at));
        if (!ReadBlock(fd, block.data(), count, at)) break;
        at += static_cast<int64_t>(ScanBlock(std::string_view(block.data(), count), names, &list));
    }
    ::close(fd);
}

ZAN_NAMESPACE_END
