#include "report/TemplateLists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/ByteCoding.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "report/GraphSpec.h"
#include "zanthor/PathsAnalysis.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr std::string_view kHeaderOpen = "<QVHDR>";
constexpr std::string_view kHeaderClose = "</QVHDR>";
constexpr size_t kShortestStructuralHead = 10;

// The first place of needle in text at or after from, ASCII letters compared
// without regard to case; npos when there is none.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (size_t at = from; at + needle.size() <= text.size(); ++at)
        if (qv::text::StartsWithNoCase(text.substr(at), needle)) return at;
    return std::string_view::npos;
}

using qv::text::EndsWithNoCase;

// The text between the template's first header tags, when it has both.
std::optional<std::string> HeaderBlock(std::string_view text) {
    size_t open = FindNoCase(text, kHeaderOpen);
    if (open == std::string_view::npos) return std::nullopt;
    size_t begin = open + kHeaderOpen.size();
    size_t close = FindNoCase(text, kHeaderClose, begin);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(begin, close - begin));
}

bool LoadTemplate(const char* path, std::string* text) {
    if (!path || !*path) return false;
    return qv::fs::ReadFile(qv::fs::ResolvePath(path), text);
}

enum class TokenRole { kBeginSection, kEndSection, kEndRepeat, kGraph };

// A structural token of the template.
struct StructuralToken {
    TokenRole role;
    // Where a section begun by this token starts: the start of its line, or,
    // when a token opened on an earlier line closes on that line, the first
    // byte after it (so that the section read alone scans as it does here).
    size_t lineStart;
    size_t textStart;       // the first byte after the opening "%%"
    std::string_view text;  // the text between the "%%" pairs
    size_t after;           // the first byte after the closing "%%"

    // The text after the first "[", and where it starts in the file.
    std::string_view Argument() const {
        size_t bracket = text.find('[');
        return bracket == std::string_view::npos ? std::string_view() : text.substr(bracket + 1);
    }
    size_t ArgumentStart() const { return textStart + text.find('[') + 1; }
    std::string_view Head() const { return text.substr(0, text.find('[')); }
    bool HasArgument() const { return text.find('[') != std::string_view::npos; }
};

// Every structural token of the text, in file order. A section that is
// complete (its end token followed by a line break) is a unit of its own:
// the scan goes on after that line break, so that a stray "%%" on the end
// token's line cannot pair with one past the section. The writer copies
// sections one after another without the text between them, and each reads
// back as it read here.
std::vector<StructuralToken> StructuralTokens(std::string_view text) {
    std::vector<StructuralToken> tokens;
    size_t lineStart = 0;
    size_t lineScanned = 0;
    size_t at = 0;
    size_t previousOpen = 0;   // the opening "%%" of the token before
    size_t previousAfter = 0;  // where the scan resumed after it
    size_t entry = 0;          // where a fresh scan of the current line starts
    bool sectionOpen = false;
    for (;;) {
        size_t open = text.find("%%", at);
        if (open == std::string_view::npos) break;
        size_t close = text.find("%%", open + 2);
        if (close == std::string_view::npos) break;
        for (; lineScanned < open; ++lineScanned)
            if (text[lineScanned] == '\n') lineStart = lineScanned + 1;
        if (lineStart >= previousAfter)
            entry = lineStart;  // the line begins outside any token
        else if (previousOpen < lineStart)
            entry = previousAfter;  // the token before began on an earlier line
        previousOpen = open;
        previousAfter = close + 2;
        StructuralToken token{TokenRole::kGraph, entry, open + 2, text.substr(open + 2, close - open - 2), close + 2};
        at = close + 2;
        std::string_view head = token.Head();
        if (head.size() < kShortestStructuralHead) continue;
        if (EndsWithNoCase(head, "EndSection")) {
            token.role = TokenRole::kEndSection;
        } else if (EndsWithNoCase(head, "BeginSection")) {
            token.role = TokenRole::kBeginSection;
        } else if (EndsWithNoCase(head, "%EndRepeat")) {
            token.role = TokenRole::kEndRepeat;
        } else if (EndsWithNoCase(head, "Graph")) {
            token.role = TokenRole::kGraph;
        } else {
            continue;
        }
        tokens.push_back(token);
        if (token.role == TokenRole::kBeginSection) {
            sectionOpen = true;
        } else if (token.role == TokenRole::kEndSection) {
            size_t lineFeed = text.find('\n', token.after);
            if (sectionOpen && lineFeed != std::string_view::npos) {
                at = lineFeed + 1;
                previousAfter = at;
            }
            sectionOpen = false;
        }
    }
    return tokens;
}

// The type keyword (after the "[" up to the next ",") and the title (between
// the next "{" and "}") of a section-begin token.
struct SectionHead {
    std::string keyword;
    std::string title;
};

SectionHead ReadSectionHead(const StructuralToken& token) {
    SectionHead head;
    std::string_view argument = token.Argument();
    size_t comma = argument.find(',');
    head.keyword = std::string(argument.substr(0, comma));
    if (comma == std::string_view::npos) return head;
    size_t open = argument.find('{', comma + 1);
    if (open == std::string_view::npos) return head;
    size_t close = argument.find('}', open + 1);
    head.title = std::string(argument.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
    return head;
}

// The line break that ends a section-end token's line: the first byte after
// it, or npos when the file ends first.
size_t SectionEnd(std::string_view text, const StructuralToken& token) {
    size_t lineFeed = text.find('\n', token.after);
    return lineFeed == std::string_view::npos ? lineFeed : lineFeed + 1;
}

// The numbers of a repeat end marker's argument, up to its "]"; a number
// that does not read is left empty.
std::vector<std::optional<uint16_t>> RepeatNumbers(std::string_view argument) {
    argument = argument.substr(0, argument.find(']'));
    std::vector<std::optional<uint16_t>> numbers;
    for (;;) {
        size_t comma = argument.find(',');
        numbers.push_back(ParseRepeatNumber(argument.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        argument.remove_prefix(comma + 1);
    }
    return numbers;
}

// The graph description of a graph token, parsed as the template tools
// parse it.
GraphSpec ReadGraph(const StructuralToken& token) {
    std::string text(token.Argument());
    GraphSpec spec;
    ParseGraphSpec(text.data(), &spec, 0);
    return spec;
}

void SetRowCount(TemplateItem* item, uint16_t rows) {
    item->Parameter.Bytes[0] = static_cast<uint8_t>(rows);
    item->Parameter.Bytes[1] = static_cast<uint8_t>(rows >> 8);
}

uint16_t RowCount(const TemplateItem& item) { return DecodeFixed16(item.Parameter.Bytes); }

// A section-begin token or a parameter placed after the section start, or a
// text too long for the 16-bit fields of an item.
bool FitsU16(size_t value) { return value < 0xFFFF; }

bool ReadAt(int fd, char* out, size_t count, uint64_t offset) {
    while (count > 0) {
        ssize_t done = ::pread(fd, out, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        out += done;
        count -= static_cast<size_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    return true;
}

// Replaces the header block's text in the chunk of size bytes at the start
// of *buffer, growing the buffer when needed. Answers the new size, or 0
// when the chunk does not hold both tags.
size_t PlaceHeader(std::vector<char>* buffer, size_t size, std::string_view header) {
    std::string_view chunk(buffer->data(), size);
    size_t open = FindNoCase(chunk, kHeaderOpen);
    if (open == std::string_view::npos) return 0;
    size_t begin = open + kHeaderOpen.size();
    size_t close = FindNoCase(chunk, kHeaderClose, begin);
    if (close == std::string_view::npos) return 0;
    size_t newSize = size - (close - begin) + header.size();
    if (newSize > buffer->size()) buffer->resize(newSize);
    char* data = buffer->data();
    std::memmove(data + begin + header.size(), data + close, size - close);
    std::memcpy(data + begin, header.data(), header.size());
    return newSize;
}

std::string ItemPath(const TemplateItem& item) {
    return std::string(item.TemplatePath, ::strnlen(item.TemplatePath, sizeof item.TemplatePath));
}

}  // namespace

std::optional<uint16_t> ParseRepeatNumber(std::string_view text) {
    text = qv::text::Trim(text);
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

uint16_t GetSectionKind(const char* text) {
    if (!text) return SECTION_KIND_NONE;
    if (AsciiCompareNoCase(text, "NOEDITGRAPH") == 0) return SECTION_KIND_NOEDITGRAPH;
    if (AsciiCompareNoCase(text, "NOEDITTABLE") == 0) return SECTION_KIND_NOEDITTABLE;
    if (qv::text::StartsWithNoCase(text, "GRAPH")) return SECTION_KIND_GRAPH;
    if (qv::text::StartsWithNoCase(text, "TABLE")) return SECTION_KIND_TABLE;
    return SECTION_KIND_NONE;
}

bool ReadTemplateSections(const char* path, std::vector<SectionEntry>* entries,
                          std::optional<std::string>* header) {
    entries->clear();
    std::string text;
    if (!LoadTemplate(path, &text)) return false;
    if (auto block = HeaderBlock(text)) *header = std::move(block);

    std::optional<SectionEntry> open;
    for (const StructuralToken& token : StructuralTokens(text)) {
        if (Flavor::kStream && qv::text::StartsWithNoCase(token.text, kDebugSectionPrefix)) continue;
        switch (token.role) {
        case TokenRole::kBeginSection: {
            open.emplace();
            std::memset(&*open, 0, sizeof(SectionEntry));
            SectionHead head = ReadSectionHead(token);
            CopyCut(open->ElementName, sizeof open->ElementName, token.Head());
            open->SectionKind = GetSectionKind(head.keyword.c_str());
            size_t less = head.title.find('<');
            if (less != std::string::npos) {
                std::string_view name = std::string_view(head.title).substr(less + 1);
                CopyCut(open->TitleVariable, sizeof open->TitleVariable, name.substr(0, name.find('>')));
            }
            break;
        }
        case TokenRole::kEndRepeat:
            if (open) {
                auto numbers = RepeatNumbers(token.Argument());
                if (numbers.size() == 1) {
                    open->RowLimit = numbers[0].value_or(kDefaultRepeatRows);
                } else {
                    open->FirstRow = numbers[0].value_or(kDefaultRepeatFirstRow);
                    open->RowLimit = numbers[1].value_or(kDefaultRepeatRows);
                    if (numbers.size() > 2) open->ColumnCount = numbers[2].value_or(kDefaultRepeatColumns);
                }
            }
            break;
        case TokenRole::kGraph:
            if (open) {
                GraphSpec spec = ReadGraph(token);
                open->GraphType = spec.graphType;
                open->RowLimit = spec.lastRow;
                open->Graph3D = spec.graph3D;
            }
            break;
        case TokenRole::kEndSection:
            if (open && SectionEnd(text, token) != std::string_view::npos) {
                if (entries->size() >= 0xFFFF) return false;
                entries->push_back(*open);
            }
            open.reset();
            break;
        }
    }
#if !ZAN_FLAVOR_STREAM
    if (!entries->empty())
        (void)PathsAnalysis_HackContentList(entries->data(), static_cast<uint16_t>(entries->size()));
#endif
    return true;
}

bool ReadTemplateItems(const char* path, std::vector<TemplateItem>* items, std::optional<std::string>* header) {
    items->clear();
    std::string text;
    if (!LoadTemplate(path, &text)) return false;
    if (auto block = HeaderBlock(text)) *header = std::move(block);

    // The open section, with its parameter placed in the file until the
    // section's end shows that it fits the item's 16-bit fields.
    struct OpenItem {
        TemplateItem item;
        size_t parameterStart = 0;  // 0: no parameter
        size_t parameterLength = 0;
    };
    std::optional<OpenItem> open;
    for (const StructuralToken& token : StructuralTokens(text)) {
        switch (token.role) {
        case TokenRole::kBeginSection: {
            open.emplace();
            std::memset(&open->item, 0, sizeof(TemplateItem));
            SectionHead head = ReadSectionHead(token);
            if (token.lineStart > UINT32_MAX) return false;
            open->item.SectionStart = static_cast<uint32_t>(token.lineStart);
            open->item.SectionKind = GetSectionKind(head.keyword.c_str());
            CopyCut(open->item.Title, sizeof open->item.Title, head.title);
            open->item.Changed = 1;  // being read
            break;
        }
        case TokenRole::kEndRepeat:
            if (open && token.HasArgument()) {
                // The row count: the numbers after the first "," up to the
                // "]", or the single number of a one-number marker.
                std::string_view argument = token.Argument();
                argument = argument.substr(0, argument.find(']'));
                size_t comma = argument.find(',');
                size_t from = comma == std::string_view::npos ? 0 : comma + 1;
                open->parameterStart = token.ArgumentStart() + from;
                open->parameterLength = argument.size() - from;
                SetRowCount(&open->item, ParseRepeatNumber(argument.substr(from, argument.find(',', from) - from))
                                             .value_or(kDefaultRepeatRows));
            }
            break;
        case TokenRole::kGraph:
            if (open && token.HasArgument()) {
                std::string_view argument = token.Argument();
                open->parameterStart = token.ArgumentStart();
                open->parameterLength = argument.empty() ? 0 : argument.size() - 1;  // less the final "]"
                GraphSpecToImage(ReadGraph(token), &open->item.Parameter.Graph);
            }
            break;
        case TokenRole::kEndSection:
            if (open) {
                size_t end = SectionEnd(text, token);
                if (end != std::string_view::npos) {
                    TemplateItem& item = open->item;
                    size_t length = end - item.SectionStart;
                    if (!FitsU16(length) || items->size() >= 0xFFFF) return false;
                    item.SectionLength = static_cast<uint16_t>(length);
                    if (open->parameterStart) {
                        item.ParameterOffset = static_cast<uint16_t>(open->parameterStart - item.SectionStart);
                        item.ParameterLength = static_cast<uint16_t>(open->parameterLength);
                    }
                    item.Changed = 0;
                    CopyCut(item.TemplatePath, sizeof item.TemplatePath, path);
                    items->push_back(item);
                }
                open.reset();
            }
            break;
        }
    }
    return true;
}

bool ReadTemplateItemList(const char* path, const char* userPath, std::vector<TemplateItem>* items,
                          std::optional<std::string>* header) {
    if (!ReadTemplateItems(path, items, header)) return false;
    auto editable = [](const TemplateItem& item) {
        return item.SectionKind != SECTION_KIND_NOEDITGRAPH && item.SectionKind != SECTION_KIND_NOEDITTABLE;
    };
    if (!userPath) {
        for (TemplateItem& item : *items) item.Include = editable(item) ? 1 : 0;
        return true;
    }
    std::vector<TemplateItem> users;
    if (!ReadTemplateItems(userPath, &users, header)) {
        items->clear();
        return false;
    }
    for (TemplateItem& item : *items) {
        for (const TemplateItem& user : users) {
            if (editable(user) && user.SectionKind == item.SectionKind &&
                AsciiCompareNoCase(user.Title, item.Title) == 0) {
                item = user;
                item.Include = 1;
                break;
            }
        }
    }
    return true;
}

std::string TemplateItemParameterText(const TemplateItem& item) {
    switch (item.SectionKind) {
    case SECTION_KIND_TABLE:
    case SECTION_KIND_NOEDITTABLE:
        return std::to_string(RowCount(item));
    case SECTION_KIND_GRAPH:
    case SECTION_KIND_NOEDITGRAPH: {
        GraphSpec spec;
        GraphSpecFromImage(item.Parameter.Graph, &spec);
        return GraphSpecText(spec);
    }
    default:
        return std::string();
    }
}

bool CopyTemplateRange(const char* sourcePath, int outFd, uint64_t start, uint64_t length, const char* header,
                       std::vector<char>* buffer) {
    if (!sourcePath || !*sourcePath) return false;
    int fd = ::open(qv::fs::ResolvePath(sourcePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    uint64_t size = ok ? static_cast<uint64_t>(st.st_size) : 0;
    uint64_t end = length == kToEndOfFile ? size : start + length;
    ok = ok && start <= end && end <= size;
    if (buffer->size() < kTemplateTransferBufferSize) buffer->resize(kTemplateTransferBufferSize);
    bool headerPlaced = header == nullptr;
    for (uint64_t at = start; ok && at < end;) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(kTemplateChunkSize, end - at));
        if (!ReadAt(fd, buffer->data(), chunk, at)) {
            ok = false;
            break;
        }
        at += chunk;
        if (!headerPlaced) {
            if (size_t placed = PlaceHeader(buffer, chunk, header)) {
                chunk = placed;
                headerPlaced = true;
            }
        }
        ok = qv::fs::WriteAll(outFd, buffer->data(), chunk);
    }
    ::close(fd);
    return ok;
}

namespace {

// The list's text: the first item up to its section with the header
// placed, every included section (a changed one with its new parameter
// text) and the last item from the end of its section on.
bool WriteTemplateItems(int fd, const TemplateItem* items, uint16_t count, const char* header) {
    std::vector<char> buffer(kTemplateTransferBufferSize);
    auto copy = [&](const TemplateItem& item, uint64_t start, uint64_t length, const char* headerText = nullptr) {
        return CopyTemplateRange(ItemPath(item).c_str(), fd, start, length, headerText, &buffer);
    };

    const TemplateItem& first = items[0];
    if (!copy(first, 0, first.SectionStart, header)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        const TemplateItem& item = items[i];
        if (item.Include != 1) continue;
        const bool hasParameter = item.ParameterOffset != 0 || item.ParameterLength != 0;
        if (!item.Changed || !hasParameter) {
            if (!copy(item, item.SectionStart, item.SectionLength)) return false;
            continue;
        }
        uint32_t offset = item.ParameterOffset;
        uint32_t rest = offset + item.ParameterLength;
        if (rest > item.SectionLength) return false;
        std::string parameter = TemplateItemParameterText(item);
        if (!copy(item, item.SectionStart, offset) ||
            !qv::fs::WriteAll(fd, parameter.data(), parameter.size()) ||
            !copy(item, uint64_t{item.SectionStart} + rest, item.SectionLength - rest))
            return false;
    }
    const TemplateItem& last = items[count - 1];
    if (!copy(last, uint64_t{last.SectionStart} + last.SectionLength, kToEndOfFile)) return false;
    return true;
}

}  // namespace

bool WriteTemplateItemList(const char* path, const TemplateItem* items, uint16_t count, const char* header) {
    if (!path || !*path || !items || count == 0) return false;
    // The list goes to a temporary file beside the output, renamed over it
    // once whole.
    const std::string target = qv::fs::ResolvePath(path);
    const std::string temp = qv::fs::WriteTemporaryBeside(
        target, [&](int fd) { return WriteTemplateItems(fd, items, count, header); });
    if (temp.empty()) return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

ZAN_NAMESPACE_END
