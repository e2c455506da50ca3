// quorvane template: the section and item lists of a report template, as the
// host's editor of report contents reads and writes them.
//
//   template sections FILE [--stream]
//       every section of the content list: include flag, element name, kind,
//       graph type, first row, row limit and columns; with --stream the
//       streaming engine's list (its 274-byte entries, each with its offset
//       in the block, the three repeat values and the 3-D flag)
//   template items FILE [--user FILE2]
//       every item with where its section and parameter lie in the file and
//       the parameter's text; with --user, merged with the user's template
//   template set FILE ITEM PARAM... -o OUT
//       writes FILE's sections to OUT with one item's parameter changed. ITEM
//       is the item's number or its title (without regard to case). A table's
//       PARAM is its row count; a graph takes one or more of type=KEYWORD,
//       title=, xtitle=, ytitle=, kind=WORD, rows=FIRST-LAST, 3d=0|1,
//       timeline=0|1, total=0|1, options=HEX
//   template trim PROFILE --template NAME [--tables LIST] -o OUT
//   template lang FILE --lang NAME
//   template prescan FILE --stream
//       the template tools: a template trimmed to a run's content list (with
//       --stream by the streaming engine's run set-up), a template's
//       language strings replaced, and the tables the streaming engine's
//       pre-scan marks used with their highest rows
//       (host/TemplateToolCommands.h)
//
// Exit status: 0 success; 1 when the engine or a file cannot be used; 2 usage
// error or a parameter that does not fit the item.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/TemplateToolCommands.h"
#include "host/SharedOptions.h"
#include "platform/text/Ascii.h"

namespace quorvane {
namespace {

constexpr const char* kName = "template";
constexpr const char* kUsage =
    "sections FILE [--stream] | items FILE [--user FILE2] | set FILE ITEM PARAM... -o OUT | trim [--app DIR] PROFILE --template "
    "NAME [--tables all|LIST] -o OUT [--from TIME --to TIME] [--stream] | lang [--app DIR] FILE --lang NAME | prescan FILE --stream";

constexpr const char* kGraphTypes[] = {"STACKEDBAR", "BAR",     "ZBAR",           "PIE",        "AREA",
                                       "LINE",       "SIDEBAR", "SIDESTACKEDBAR", "CLUSTERBAR", "SIDECLUSTERBAR"};
constexpr const char* kValueKinds[] = {"Hits", "Percent", "Users", "Bytes", "Visits", "Value"};

const char* KindName(uint16_t kind) {
    switch (kind) {
    case SECTION_KIND_GRAPH: return "GRAPH";
    case SECTION_KIND_TABLE: return "TABLE";
    case SECTION_KIND_NOEDITGRAPH: return "NOEDITGRAPH";
    case SECTION_KIND_NOEDITTABLE: return "NOEDITTABLE";
    default: return "none";
    }
}

bool IsGraph(uint16_t kind) { return kind == SECTION_KIND_GRAPH || kind == SECTION_KIND_NOEDITGRAPH; }
bool IsTable(uint16_t kind) { return kind == SECTION_KIND_TABLE || kind == SECTION_KIND_NOEDITTABLE; }

const char* GraphTypeName(unsigned type) { return type < 10 ? kGraphTypes[type] : "?"; }
const char* ValueKindName(unsigned kind) { return kind < 6 ? kValueKinds[kind] : "?"; }

// The engine's template exports; the library is opened once per command.
struct Engine {
    explicit Engine(bool stream = false) : library(stream ? kStreamEngine : kWebEngine) {}
    EngineLibrary library;
    bool Ok() {
        if (library.ok()) return true;
        std::fprintf(stderr, "quorvane template: cannot use the %s engine: %s\n", library.name(),
                     library.error().c_str());
        return false;
    }
};

// The text of a file, or "" when it cannot be read.
std::string FileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[8192];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

// The streaming engine's section list, read from its block by byte offset as
// a host reads it: entries 274 bytes apart, the graph type at byte 262, the
// repeat values at 264, 266 and 268, the 3-D flag at 270.
int StreamSections(const std::string& path) {
    Engine engine(true);
    if (!engine.Ok()) return 1;
    uint16_t count = 0;
    ContentListEntry* list = nullptr;
    std::vector<char> header(TEMPLATE_HEADER_TEXT_SIZE, '\0');
    if (!engine.library->ZAN_ReadTemplateSectionList(path.c_str(), &count, &list, header.data())) {
        std::fprintf(stderr, "quorvane template: cannot read the template %s\n", path.c_str());
        return 1;
    }
    const auto* block = reinterpret_cast<const uint8_t*>(list);
    auto u16 = [&](size_t at) { return static_cast<unsigned>(block[at] | block[at + 1] << 8); };
    auto i32 = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16);
    };
    auto text = [&](size_t at) {
        const char* field = reinterpret_cast<const char*>(block + at);
        return std::string(field, ::strnlen(field, CONTENT_LIST_TEXT_SIZE));
    };
    std::printf("template %s: %u section%s (streaming engine, entries %zu bytes apart)\n", path.c_str(), count,
                count == 1 ? "" : "s", sizeof(StreamContentListEntry));
    if (header[0]) std::printf("header: %s\n", Quoted(header.data()).c_str());
    if (count)
        std::printf("  #  offset  include  %-32s %-12s %-15s %5s %5s %5s %3s  title variable\n", "element", "kind",
                    "graph type", "rep1", "rep2", "rep3", "3D");
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = size_t{i} * sizeof(StreamContentListEntry);
        std::string title = text(at + offsetof(StreamContentListEntry, TitleVariable));
        std::printf("%3u  %6zu  %-7d  %-32s %-12s %-15u %5u %5u %5u %3d  %s\n", i, at, i32(at),
                    text(at + offsetof(StreamContentListEntry, ElementName)).c_str(),
                    KindName(static_cast<uint16_t>(u16(at + offsetof(StreamContentListEntry, SectionKind)))),
                    u16(at + offsetof(StreamContentListEntry, GraphType)),
                    u16(at + offsetof(StreamContentListEntry, FirstRow)),
                    u16(at + offsetof(StreamContentListEntry, RowLimit)),
                    u16(at + offsetof(StreamContentListEntry, ColumnCount)),
                    i32(at + offsetof(StreamContentListEntry, Graph3D)), title.empty() ? "-" : title.c_str());
    }
    std::free(list);
    return 0;
}

int Sections(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, std::vector<std::string>(args.begin() + 1, args.end()), &line) ||
        !line.GivesOnly({"--stream"}) || line.arguments().size() != 1)
        return UsageError(kName);
    if (line.Has("--stream")) return StreamSections(line.arguments()[0]);
    if (args.size() != 2) return UsageError(kName);
    Engine engine;
    if (!engine.Ok()) return 1;
    uint16_t count = 0;
    ContentListEntry* list = nullptr;
    std::vector<char> header(TEMPLATE_HEADER_TEXT_SIZE, '\0');
    if (!engine.library->ZAN_ReadTemplateSectionList(args[1].c_str(), &count, &list, header.data())) {
        std::fprintf(stderr, "quorvane template: cannot read the template %s\n", args[1].c_str());
        return 1;
    }
    std::printf("template %s: %u section%s\n", args[1].c_str(), count, count == 1 ? "" : "s");
    if (header[0]) std::printf("header: %s\n", Quoted(header.data()).c_str());
    if (count)
        std::printf("  #  include  %-32s %-12s %-15s %5s %5s %5s  title variable\n", "element", "kind", "graph", "first",
                    "rows", "cols");
    for (uint16_t i = 0; i < count; ++i) {
        const ContentListEntry& e = list[i];
        std::string graph = IsGraph(e.SectionKind)
                                ? std::string(GraphTypeName(e.GraphType)) + (e.Graph3D ? " 3D" : " 2D")
                                : std::string("-");
        std::printf("%3u  %-7d  %-32s %-12s %-15s %5u %5u %5u  %s%s\n", i, e.Include, e.ElementName,
                    KindName(e.SectionKind), graph.c_str(), e.FirstRow, e.RowLimit, e.ColumnCount,
                    e.TitleVariable[0] ? e.TitleVariable : "-", e.RowLimitMoved ? "  (row limit moved)" : "");
    }
    std::free(list);
    return 0;
}

// Reads the item list; false (after a message) when it cannot be read.
bool ReadItems(Engine& engine, const std::string& path, const char* user, uint16_t* count, TemplateItem** list,
               std::vector<char>* header) {
    header->assign(TEMPLATE_HEADER_TEXT_SIZE, '\0');
    if (engine.library->ZAN_ReadTemplateItemList(path.c_str(), user, count, list, header->data())) return true;
    std::fprintf(stderr, "quorvane template: cannot read the template %s%s%s\n", path.c_str(),
                 user ? " or the user's template " : "", user ? user : "");
    return false;
}

std::string ParameterText(const TemplateItem& item) {
    std::string text = FileText(item.TemplatePath);
    size_t at = size_t{item.SectionStart} + item.ParameterOffset;
    if (item.ParameterLength == 0 || at > text.size()) return std::string();
    return text.substr(at, item.ParameterLength);
}

std::string ParameterSummary(const TemplateItem& item) {
    if (IsTable(item.SectionKind)) return "rows " + std::to_string(item.Parameter.RowCount);
    if (!IsGraph(item.SectionKind)) return "-";
    const GraphSpecImage& g = item.Parameter.Graph;
    char text[512];
    std::snprintf(text, sizeof text, "%s%s %s of %s, rows %u-%u%s%s", GraphTypeName(g.GraphType),
                  g.Graph3D ? " 3D" : " 2D", g.Timeline ? "timeline" : "items", ValueKindName(g.ValueKind),
                  g.FirstRow, g.LastRow, g.Total ? ", total" : "", g.Options ? ", options" : "");
    return text;
}

int Items(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, std::vector<std::string>(args.begin() + 1, args.end()), &line) ||
        !line.GivesOnly({"--user"}))
        return UsageError(kName);
    const std::string userFile = line.Value("--user");
    const char* user = line.Has("--user") ? userFile.c_str() : nullptr;
    // FILE, the one argument (an empty word before it is passed over).
    std::string path;
    for (const std::string& argument : line.arguments()) {
        if (!path.empty()) return UsageError(kName);
        path = argument;
    }
    if (path.empty()) return UsageError(kName);
    Engine engine;
    if (!engine.Ok()) return 1;
    uint16_t count = 0;
    TemplateItem* list = nullptr;
    std::vector<char> header;
    if (!ReadItems(engine, path, user, &count, &list, &header)) return 1;
    std::printf("template %s%s%s: %u item%s\n", path.c_str(), user ? " with the user's template " : "",
                user ? user : "", count, count == 1 ? "" : "s");
    if (header[0]) std::printf("header: %s\n", Quoted(header.data()).c_str());
    for (uint16_t i = 0; i < count; ++i) {
        const TemplateItem& item = list[i];
        std::printf("%3u  %-8s %-12s %s\n", i, item.Include == 1 ? "included" : "left out", KindName(item.SectionKind),
                    Quoted(item.Title).c_str());
        std::printf("       section at %u, %u bytes, in %s\n", item.SectionStart, item.SectionLength,
                    item.TemplatePath);
        std::printf("       parameter at +%u, %u bytes: %s  (%s)\n", item.ParameterOffset, item.ParameterLength,
                    Quoted(ParameterText(item)).c_str(), ParameterSummary(item).c_str());
    }
    std::free(list);
    return 0;
}

bool ParseUnsigned(const std::string& text, int base, unsigned long max, unsigned long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (*end || value > max || text[0] == '-') return false;
    *out = value;
    return true;
}

bool SetText(char* field, const std::string& value) {
    if (value.size() >= GRAPH_SPEC_TITLE_SIZE) return false;
    std::memset(field, 0, GRAPH_SPEC_TITLE_SIZE);
    std::memcpy(field, value.data(), value.size());
    return true;
}

// Applies one KEY=VALUE change to a graph; false when it does not fit.
bool SetGraphField(GraphSpecImage* g, const std::string& param) {
    size_t equals = param.find('=');
    if (equals == std::string::npos) return false;
    std::string key = param.substr(0, equals);
    std::string value = param.substr(equals + 1);
    unsigned long number = 0;
    if (qv::text::EqualsNoCase(key, "type")) {
        for (unsigned t = 0; t < 10; ++t)
            if (qv::text::EqualsNoCase(value, kGraphTypes[t])) {
                g->GraphType = static_cast<uint8_t>(t);
                return true;
            }
        return false;
    }
    if (qv::text::EqualsNoCase(key, "kind")) {
        for (unsigned k = 0; k < 6; ++k)
            if (qv::text::EqualsNoCase(value, kValueKinds[k])) {
                g->ValueKind = static_cast<uint8_t>(k);
                return true;
            }
        return false;
    }
    if (qv::text::EqualsNoCase(key, "title")) return SetText(g->Title, value);
    if (qv::text::EqualsNoCase(key, "xtitle")) return SetText(g->XAxisTitle, value);
    if (qv::text::EqualsNoCase(key, "ytitle")) return SetText(g->YAxisTitle, value);
    if (qv::text::EqualsNoCase(key, "rows")) {
        size_t dash = value.find('-');
        unsigned long first = 0, last = 0;
        if (dash == std::string::npos || !ParseUnsigned(value.substr(0, dash), 10, 0xFFFF, &first) ||
            !ParseUnsigned(value.substr(dash + 1), 10, 0xFFFF, &last))
            return false;
        g->FirstRow = static_cast<uint16_t>(first);
        g->LastRow = static_cast<uint16_t>(last);
        return true;
    }
    if (qv::text::EqualsNoCase(key, "options")) {
        if (!ParseUnsigned(value, 16, 0xFFFFFFFFul, &number)) return false;
        g->Options = static_cast<uint32_t>(number);
        return true;
    }
    int32_t* flag = qv::text::EqualsNoCase(key, "3d")         ? &g->Graph3D
                    : qv::text::EqualsNoCase(key, "timeline") ? &g->Timeline
                    : qv::text::EqualsNoCase(key, "total")    ? &g->Total
                                                              : nullptr;
    if (!flag || !ParseUnsigned(value, 10, 1, &number)) return false;
    *flag = static_cast<int32_t>(number);
    return true;
}

int Set(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, std::vector<std::string>(args.begin() + 1, args.end()), &line) ||
        !line.GivesOnly({"-o", "--out"}))
        return UsageError(kName);
    // -o and --out are one option: the last one given names the file.
    std::string out;
    for (const auto& [name, value] : line.given()) out = value;
    const std::vector<std::string>& words = line.arguments();
    if (words.size() < 3 || out.empty()) return UsageError(kName);
    const std::string& path = words[0];
    const std::string& which = words[1];

    Engine engine;
    if (!engine.Ok()) return 1;
    uint16_t count = 0;
    TemplateItem* list = nullptr;
    std::vector<char> header;
    if (!ReadItems(engine, path, nullptr, &count, &list, &header)) return 1;
    struct Freed {
        TemplateItem* list;
        ~Freed() { std::free(list); }
    } freed{list};

    unsigned long index = count;
    if (!ParseUnsigned(which, 10, 0xFFFF, &index) || index >= count) {
        index = count;
        for (uint16_t i = 0; i < count && index == count; ++i)
            if (qv::text::EqualsNoCase(list[i].Title, which)) index = i;
    }
    if (index >= count) {
        std::fprintf(stderr, "quorvane template: %s has no item %s (%u items)\n", path.c_str(), which.c_str(), count);
        return 2;
    }
    TemplateItem& item = list[index];
    if (!IsTable(item.SectionKind) && !IsGraph(item.SectionKind)) {
        std::fprintf(stderr, "quorvane template: item %lu (%s) has no parameter\n", index, item.Title);
        return 2;
    }
    if (item.SectionKind == SECTION_KIND_NOEDITGRAPH || item.SectionKind == SECTION_KIND_NOEDITTABLE) {
        std::fprintf(stderr, "quorvane template: item %lu (%s) is not editable\n", index, item.Title);
        return 2;
    }
    if (item.ParameterLength == 0) {
        std::fprintf(stderr, "quorvane template: item %lu (%s) has no parameter in its section\n", index, item.Title);
        return 2;
    }
    std::string before = ParameterText(item);
    for (size_t p = 2; p < words.size(); ++p) {
        unsigned long rows = 0;
        bool ok = IsTable(item.SectionKind) ? ParseUnsigned(words[p], 10, 0xFFFF, &rows)
                                            : SetGraphField(&item.Parameter.Graph, words[p]);
        if (!ok) {
            std::fprintf(stderr, "quorvane template: %s does not fit the %s item %lu (%s)\n", words[p].c_str(),
                         KindName(item.SectionKind), index, item.Title);
            return 2;
        }
        if (IsTable(item.SectionKind)) item.Parameter.RowCount = static_cast<uint16_t>(rows);
    }
    item.Changed = 1;
    // Every section is written, the not-editable ones too.
    for (uint16_t i = 0; i < count; ++i) list[i].Include = 1;
    if (!engine.library->ZAN_WriteTemplateItemList(out.c_str(), count, list, nullptr)) {
        std::fprintf(stderr, "quorvane template: cannot write %s (left as it was)\n", out.c_str());
        return 1;
    }
    uint16_t again = 0;
    TemplateItem* written = nullptr;
    std::string after;
    if (engine.library->ZAN_ReadTemplateItemList(out.c_str(), nullptr, &again, &written, nullptr) && index < again)
        after = ParameterText(written[index]);
    std::free(written);
    std::printf("item %lu %s: %s -> %s\nwrote %s\n", index, Quoted(item.Title).c_str(), Quoted(before).c_str(),
                Quoted(after).c_str(), out.c_str());
    return 0;
}

int RunTemplate(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError(kName);
    if (args[0] == "sections") return Sections(args);
    if (args[0] == "items") return Items(args);
    if (args[0] == "set") return Set(args);
    if (args[0] == "trim") return TemplateTrim(args);
    if (args[0] == "lang") return TemplateLang(args);
    if (args[0] == "prescan") return TemplatePrescan(args);
    return UsageError(kName);
}

}  // namespace

const std::vector<Option> kTemplateOptions = {
    shared::kApp,
    shared::kData,
    {"--user", "FILE2", "items: merge with the user's template FILE2"},
    shared::kStream,
    {"-o", "OUT", "set, trim: the file to write"},
    {"--out", "OUT", "the same as -o"},
    {"--template", "NAME", "trim: the template of the template folder to trim"},
    shared::kFromWhole,
    shared::kTo,
    shared::kTables,
    {"--lang", "NAME", "lang: the language file NAME.rpl of the template folder whose texts replace the language strings; trim: the report language"}};

QUORVANE_COMMAND("template", kUsage, "show or edit a report template's sections and items, trim it to a run, or replace its language strings",
                 RunTemplate, kTemplateOptions);

}  // namespace quorvane
