#include "stream/TemplateTokens.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "analysis/StreamReportTables.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/FileUtilities.h"
#include "foundation/StringHelpers.h"
#include "platform/fs/Path.h"
#include "stream/GeneralTokens.h"
#include "stream/StyleTokens.h"
#include "stream/TableTokens.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kMarkerTexts[] = {
    "%%Keep%%",        "%%BookMark%%",       "%%Remove%%",          "%%BookMarkLine%%",   "%%RemoveLine%%",
    "%%BookMarkColumn%%", "%%RemoveColumn%%", "%%BookMarkChapter%%", "%%RemoveChapter%%", "%%TopOfFile%%",
};

// The pre-scan's blocks.
constexpr size_t kScanBlockSize = 10240;

// The first table whose name the token begins with, or -1.
int TableOfToken(std::string_view token) {
    for (uint32_t table = 0; table < StreamTable::kCount; ++table) {
        std::string_view name = StreamTableName(table);
        if (!name.empty() && AsciiStartsWithNoCase(token, name)) return static_cast<int>(table);
    }
    return -1;
}

// Marks the tables of the complete tokens of block; answers how many bytes
// of it are consumed (up to the closing pair of its last complete token, or
// all of it when it holds none).
size_t ScanBlock(std::string_view block, StreamTableList* list) {
    size_t consumed = 0;
    size_t at = 0;
    for (;;) {
        size_t open = block.find("%%", at);
        if (open == std::string_view::npos) break;
        size_t close = block.find("%%", open + 2);
        if (close == std::string_view::npos) break;
        std::string token(block.substr(open + 2, close - open - 2));
        int table = TableOfToken(token);
        if (table >= 0) {
            StreamTableState& entry = (*list)[static_cast<size_t>(table)];
            entry.enabled = 1;
            uint16_t row = static_cast<uint16_t>(ParseTokenRowIndex(token.c_str()));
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

int TemplateMarkerCode(const char* value) {
    if (!value) return -1;
    for (int code = 0; code < static_cast<int>(std::size(kMarkerTexts)); ++code)
        if (AsciiCompareNoCase(value, kMarkerTexts[code]) == 0) return code;
    return -1;
}

uint32_t WriteTextToFile(int fd, const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    if (length == 0) return 0;
    if (!qv::fs::WriteAll(fd, text, length)) return kShortWrite;
    return static_cast<uint32_t>(length) & 0xFFFF;
}

uint32_t EvaluateTemplateToken(ReportRun* run, int outputFd, const char* token, AnalysisContext* context,
                               int* markerFlag, int* markerCode, void* statusCallback) {
    // Only the start is cleared: the families write their value (an empty
    // one at least) in every case, and a report evaluates thousands of
    // tokens.
    char value[kTokenValueSize];
    value[0] = '\0';
    value[kTokenValueSize - 1] = '\0';
    int flag = 0;
    int* raised = markerFlag ? markerFlag : &flag;
    GetReportTokenValue(run, context, token, value, kTokenValueSize, raised, statusCallback);
    value[kTokenValueSize - 1] = '\0';
    return PlaceTokenValue(outputFd, value, *raised, markerCode);
}

uint32_t PlaceTokenValue(int fd, const char* value, int markerFlag, int* markerCode) {
    if (markerFlag != 1) return WriteTextToFile(fd, value);
    int code = TemplateMarkerCode(value);
    if (code >= 0 && markerCode) *markerCode = code;
    return 0;
}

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
    for (int64_t at = 0; size > 0 && at < size;) {
        size_t count = static_cast<size_t>(std::min<int64_t>(kScanBlockSize, size - at));
        if (!ReadBlock(fd, block.data(), count, at)) break;
        at += static_cast<int64_t>(ScanBlock(std::string_view(block.data(), count), &list));
    }
    ::close(fd);
}

int GetReportTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                        int* markerFlag, void* statusCallback) {
    if (!context) return 0;
    // The token families, in the order they are asked; the first that
    // knows the token answers it.
    using Family = int (*)(ReportRun*, AnalysisContext*, const char*, char*, uint32_t, int*, void*);
    static constexpr Family kFamilies[] = {GetGeneralTokenValue, GetTableTokenValue, GetStyleTokenValue};
    for (Family family : kFamilies)
        if (int answered = family(run, context, token, value, size, markerFlag, statusCallback)) return answered;
    return 0;
}

ZAN_NAMESPACE_END
