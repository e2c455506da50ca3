/*
 * Turns the text of the intranet list into the entries that the host matcher walks through.
 * LoadIntranetFile reads the whole file and cuts it into lines; ParseIntranetLine cuts a line into
 * fields and picks the entry's kind by trying to read its last field. File order is kept, which
 * matters because the matcher takes the first entry that fits.
 */
#include "analysis/IntranetList.h"

#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Empty parts are kept, so n separators give n + 1 parts: "*.corp.net" gives three, an empty text
// one empty part.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

bool ParseIntranetLine(std::string_view line, IntranetEntry* out) {
    // The first five commas end the five texts; the rest of the line, commas
    // and all, is what the entry covers.
    std::string_view fields[6];
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) return false;
        fields[i] = line.substr(start, comma - start);
        start = comma + 1;
    }
    fields[5] = line.substr(start);

    IntranetEntry entry;
    entry.domain = fields[0];
    entry.company = fields[1];
    entry.city = fields[2];
    entry.state = fields[3];
    entry.country = fields[4];
    std::string what(fields[5]);
    // The order decides the kind: subnet first, then range, and a host pattern for whatever
    // neither parser accepts.
    if (QVUI_ParseSubnetString(what.c_str(), &entry.subnet)) {
        entry.kind = IntranetEntry::kSubnet;
    } else if (QVUI_ParseAddressRangeString(what.c_str(), &entry.range)) {
        entry.kind = IntranetEntry::kAddressRange;
    } else {
        entry.kind = IntranetEntry::kHostPattern;
        // operator== compares both addresses whatever the kind, so nothing the two attempts may
        // have left can stay.
        entry.subnet = {};
        entry.range = {};
        entry.patternParts = SplitAt(what, '.');
    }
    *out = std::move(entry);
    return true;
}

std::vector<IntranetEntry> LoadIntranetFile(const std::string& path) {
    std::vector<IntranetEntry> entries;
    std::string bytes;
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(path), &bytes)) return entries;
    const std::string_view text(bytes);
    size_t offset = 0;
    while (offset < text.size()) {
        size_t end = text.find_first_of("\r\n", offset);
        if (end == std::string_view::npos) end = text.size();
        IntranetEntry entry;
        if (ParseIntranetLine(text.substr(offset, end - offset), &entry)) entries.push_back(std::move(entry));
        // In "a\r\nb" end is 1 and next moves on from 2 to 3; in "a\n\nb" the equal characters
        // stay two line ends.
        size_t next = end + 1;
        // A CR LF or LF CR pair is one line end.
        if (next < text.size() && (text[next] == '\r' || text[next] == '\n') && text[next] != text[end]) ++next;
        offset = next;
    }
    return entries;
}

ZAN_NAMESPACE_END
