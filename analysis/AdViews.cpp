/*
 * Turns the quoted campaign lines of a text file into structures. ReadAdViewsLine pulls raw lines
 * through ReadLine until one holds a double quote, then steps QuotedField across it three times
 * with a shared position. LoadAdViewsFile repeats that until the result is no entry, splitting
 * both URL lists with Tokens. The stream's file position carries the progress from call to call.
 */
#include "analysis/AdViews.h"

#include <string_view>

#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kBadFormatTitle = "Temporary Message";
constexpr const char* kBadFormatMessage = "Bad file format in advertising views and clicks file.";

// Reads one line of at most kAdViewsLineLength characters without its line
// end; a longer line is taken in pieces, as the engine always read it.
// False at the end of the file.
bool ReadLine(std::FILE* stream, std::string* line) {
    line->clear();
    int c;
    while ((c = std::fgetc(stream)) != EOF) {
        // An empty line answers true with no text, so a blank line is not taken for the end of the
        // file.
        if (c == '\n') return true;
        line->push_back(static_cast<char>(c));
        if (line->size() == kAdViewsLineLength) return true;
    }
    // A last line without a line feed still counts.
    return !line->empty();
}

// The text between the next pair of double quotes from *position, moved
// behind the closing quote; false when a quote is missing.
bool QuotedField(std::string_view line, size_t* position, std::string_view* field) {
    size_t open = line.find('"', *position);
    if (open == std::string_view::npos) return false;
    size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    *field = line.substr(open + 1, close - open - 1);
    *position = close + 1;
    return true;
}

// Runs of blanks give no empty tokens: in "a  b" the search from 2 finds the blank at 2, end
// equals start and nothing is pushed.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

}  // namespace

int ReadAdViewsLine(std::FILE* stream, AdViewsLine* out) {
    std::string line;
    for (;;) {
        if (!stream || !ReadLine(stream, &line)) return kAdViewsEnd;
        // ReadLine drops only the line feed, so the carriage return of a CRLF ending can still be
        // here.
        size_t end = line.find_first_of("\r\n");
        if (end != std::string::npos) line.resize(end);
        if (line.find('"') != std::string::npos) break;
    }
    std::string_view fields[3];
    size_t position = 0;
    for (std::string_view& field : fields) {
        if (!QuotedField(line, &position, &field)) {
            TheEngine().Utilities().ShowError(kBadFormatTitle, kBadFormatMessage);
            return kAdViewsBadLine;
        }
    }
    // *out is written only once all three fields are found; a bad line leaves it as it was.
    out->views.assign(fields[0].substr(0, kAdURLListSize - 1));
    out->clicks.assign(fields[1].substr(0, kAdURLListSize - 1));
    out->name.assign(fields[2].substr(0, kAdNameSize - 1));
    return kAdViewsEntry;
}

std::string AdViewsFilePath(const std::string& applicationFolder) {
    return qv::fs::ResolvePath(applicationFolder + "ADVIEWS.TXT");
}

std::vector<AdViewsEntry> LoadAdViewsFile(const std::string& path) {
    std::vector<AdViewsEntry> entries;
    std::FILE* stream = std::fopen(path.c_str(), "r");
    if (!stream) return entries;
    AdViewsLine line;
    while (ReadAdViewsLine(stream, &line) == kAdViewsEntry)
        entries.push_back(AdViewsEntry{line.name, Tokens(line.views), Tokens(line.clicks)});
    std::fclose(stream);
    return entries;
}

ZAN_NAMESPACE_END
