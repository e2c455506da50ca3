/*
 * Loads the text files that give query values their display names and answers lookups on them.
 * QueryMapFiles_Load walks the query tree and passes each named file to ReadFile, which splits its
 * lines into one map per key. Find, Lookup and HasNoMap then reach the maps through MapOf, so
 * loading has to come first, and an empty map counts as no map for all three.
 */
#include "customanalysis/QueryMapFiles.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/Engine.h"
#include "logsource/LogSourcePath.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

// A line is read in pieces of this many bytes, terminator included.
constexpr size_t kLinePiece = 650;

bool IsValueDelimiter(char c) { return c == ',' || c == '=' || c == '\t' || c == '\r' || c == '\n'; }

// The value and display name of one piece of a line; false when the piece
// lacks either.
bool SplitLine(const char* line, std::string_view* value, std::string_view* display) {
    // "1,Red\r\n" gives "1" and "Red". "5\n" has nothing after its delimiter, and "6,\n" loses its
    // line end to the second skip, so both return false.
    const char* p = line;
    while (*p && IsValueDelimiter(*p)) ++p;
    const char* start = p;
    while (*p && !IsValueDelimiter(*p)) ++p;
    if (p == start) return false;
    *value = std::string_view(start, static_cast<size_t>(p - start));
    if (!*p) return false;
    ++p;  // the delimiter that ended the value
    while (*p == '\r' || *p == '\n') ++p;
    const char* end = p;
    while (*end && *end != '\r' && *end != '\n') ++end;
    if (end == p) return false;
    *display = std::string_view(p, static_cast<size_t>(end - p));
    return true;
}

void LoadOne(QueryMapFiles* files, const std::string& mapFile, const std::string& key) {
    if (mapFile.empty()) return;
    files->ReadFile(MapFilePath_Resolve(mapFile), key);
}

}  // namespace

const QueryMapFiles::ValueMap* QueryMapFiles::MapOf(std::string_view key) const {
    // A clear bit proves the key is absent, a set bit proves nothing: the 12 characters of
    // "/a.asp?color" share bit 12 with 76-character keys. Folding ASCII case keeps the length, so
    // the test also holds for keys in another case.
    if (!(keyLengths & (uint64_t{1} << (key.size() % 64)))) return nullptr;
    auto found = maps.find(key);
    return found == maps.end() || found->second.empty() ? nullptr : &found->second;
}

bool QueryMapFiles::ReadFile(const std::string& path, std::string_view key) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (!file) return false;
    auto slot = maps.find(key);
    // An existing map is reused, so a second file under the same key adds to it and wins for
    // values both hold.
    if (slot == maps.end()) slot = maps.emplace(std::string(key), ValueMap()).first;
    keyLengths |= uint64_t{1} << (key.size() % 64);
    char line[kLinePiece];
    while (std::fgets(line, sizeof line, file.get())) {
        // Both views point into line, which the next fgets overwrites, so the map has to store its
        // own strings.
        std::string_view value, display;
        if (!SplitLine(line, &value, &display)) continue;
        auto found = slot->second.find(value);
        if (found != slot->second.end())
            found->second.assign(display);
        else
            slot->second.emplace(std::string(value), std::string(display));
    }
    return true;
}

std::string MapFilePath_Resolve(const std::string& name) {
    const std::string folder = TheEngine().DatfilesFolder();
    std::string path = NormalizeLogPath(name, folder);
    // A bare name is a file of the data-files folder, wherever the program
    // was started.
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    // The parts are joined as they stand, so folder has to end in a separator.
    if (!absolute) path = folder + path;
    return qv::fs::ResolvePath(path);
}

void QueryMapFiles_Load(QueryTree* tree, QueryMapFiles** files) {
    if (!tree || !files) return;
    if (!*files) *files = new QueryMapFiles();
    for (const auto& [page, firsts] : tree->plain)
        for (const auto& [first, parameters] : firsts)
            for (const auto& [parameter, node] : parameters) LoadOne(*files, node.mapFile, page + "?" + parameter);
    for (const QueryPatternEntry& entry : tree->patterns)
        for (const qvQueryParameter& parameter : entry.parameters)
            LoadOne(*files, parameter.GetMapFile(), entry.Pattern() + "?" + parameter.GetName());
}

// The result points into files, so it must not be used after the object is freed.
const std::string* QueryMapFiles_Find(const QueryMapFiles* files, std::string_view key, std::string_view value) {
    const QueryMapFiles::ValueMap* map = files ? files->MapOf(key) : nullptr;
    if (!map) return nullptr;
    auto found = map->find(value);
    return found == map->end() ? nullptr : &found->second;
}

int QueryMapFiles_Lookup(const QueryMapFiles* files, std::string_view key, std::string_view value,
                         std::string* display) {
    const std::string* found = QueryMapFiles_Find(files, key, value);
    if (!found) return 0;
    if (display) *display = *found;
    return 1;
}

int QueryMapFiles_HasNoMap(const QueryMapFiles* files, std::string_view key) {
    return !files || !files->MapOf(key) ? 1 : 0;
}

// An object that *out already points to is not deleted, so the caller frees it first. The copy
// takes keyLengths along with maps, as MapOf needs both.
void QueryMapFiles_Copy(QueryMapFiles** out, const QueryMapFiles* files) {
    if (!out) return;
    *out = files ? new QueryMapFiles(*files) : new QueryMapFiles();
}

void QueryMapFiles_Free(QueryMapFiles* files) { delete files; }

ZAN_NAMESPACE_END
