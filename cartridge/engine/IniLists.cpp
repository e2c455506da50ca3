/*
 * Converts between vectors of text and INI sections in two layers: the document forms do the work,
 * and the file forms load or update a file around them. Both writers build their lines in
 * ListLines and replace the whole section, so a shorter list leaves no old keys behind. Both
 * readers go through the document form of ReadStringList, so file lists skip the marker and empty
 * values by the same rule as text lists.
 */
#include "cartridge/engine/IniLists.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

constexpr size_t kMaxValue = 4096;

using qv::text::EqualsNoCase;

// Key and value must both match, so a real element whose text equals the section name is kept: its
// key is "l0", not the section name.
bool IsMarker(std::string_view section, const std::pair<std::string, std::string>& entry) {
    return EqualsNoCase(entry.first, section) && entry.second == section;
}

std::vector<std::string> ListLines(std::string_view section, const TextList& list, bool namesOnly) {
    std::vector<std::string> lines;
    if (list.empty()) {
        lines.push_back(std::string(section) + "=" + std::string(section));
        return lines;
    }
    lines.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        lines.push_back("l" + std::to_string(i) + "=" + (namesOnly ? FileNamePart(list[i]) : list[i]));
    return lines;
}

bool Readable(const std::string& path) {
    // Opening the file tests what a later reader will need, the right to read it and not just its
    // existence.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::string FileNamePart(std::string_view path) {
    // Both separators count, so "c:\old\a.rap" gives "a.rap" here too. Without a separator the
    // whole text is the name; a trailing one gives an empty name.
    size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

TextList ReadStringList(const qv::ini::Document& doc, std::string_view section) {
    TextList list;
    for (const auto& entry : doc.Entries(section)) {
        if (entry.second.empty() || IsMarker(section, entry)) continue;
        list.push_back(entry.second.substr(0, kMaxValue));
    }
    return list;
}

void WriteStringList(qv::ini::Document& doc, std::string_view section, const TextList& list) {
    doc.ReplaceSection(section, ListLines(section, list, false));
}

TextList ReadFileList(const qv::ini::Document& doc, std::string_view section, const std::string& folder) {
    std::string base = qv::fs::ToSlashes(folder);
    // An empty folder stays empty; adding the slash to it would turn a bare name into a path under
    // the root.
    if (!base.empty() && base.back() != '/') base += '/';
    TextList list;
    for (const std::string& value : ReadStringList(doc, section)) {
        std::string name = FileNamePart(value);
        // A value ending in a separator has no name part. Joined to the folder it would be the
        // folder itself, which opens for reading and would enter the list.
        if (name.empty()) continue;
        std::string path = qv::fs::ResolvePath(base + name);
        if (Readable(path)) list.push_back(path);
    }
    return list;
}

void WriteFileList(qv::ini::Document& doc, std::string_view section, const TextList& list) {
    doc.ReplaceSection(section, ListLines(section, list, true));
}

void ReadStringList(const char* section, const char* file, TextList* list) {
    if (!list) return;
    // Cleared before the names are checked, so a null section or file leaves an empty list and not
    // the caller's earlier content.
    list->clear();
    if (!section || !file) return;
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    *list = ReadStringList(doc, section);
}

bool WriteStringList(const char* section, const char* file, const TextList& list) {
    if (!section || !file) return false;
    return qv::ini::Update(file, [&](qv::ini::Document& doc) {
        // The Document argument selects the document overload, so this is not a recursive call.
        WriteStringList(doc, section, list);
        return true;
    });
}

void ReadFileList(const char* section, const char* file, TextList* list, const char* folder) {
    if (!list) return;
    list->clear();
    if (!section || !file) return;
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    *list = ReadFileList(doc, section, folder ? folder : "");
}

bool WriteFileList(const char* section, const char* file, const TextList& list) {
    if (!section || !file) return false;
    return qv::ini::Update(file, [&](qv::ini::Document& doc) {
        WriteFileList(doc, section, list);
        return true;
    });
}

}  // namespace qvm
