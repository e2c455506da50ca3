/*
 * Gathers the figures of a characterization run in one state object held by the engine.
 * Characterize_Begin empties it and sets the mode, which the counting hooks test before they touch
 * anything. Two streams then fill it: Characterize_Record takes whole records and feeds the URL,
 * page, file-name and category maps, while the per-file hooks look a log up by its path and update
 * its counters, and for usable and unparsable lines the run totals too. Characterize_AddLogFile
 * has to come first for a log, because it creates the entry the other per-file hooks look for.
 */
#include "webreport/CharacterizeStats.h"

#include <chrono>
#include <cstring>

#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "logsource/QueryParamMap.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Indexed directly by CharacterizeCategory, so the order here must follow the enum; a name missing
// at the end would leave a null pointer.
constexpr const char* kCategoryNames[kCategoryCount] = {
    "Agents", "Authenticated Users", "Cookies", "Directories", "Domains", "Referrers", "Servers", "Users",
    "404 Errors",
};

// URLs whose lines make poor samples (images, sounds, films).
constexpr const char* kNoSampleTypes[] = {".gif", ".png", ".mov", ".wav", ".mid", ".ra", ".mpg", ".jpeg"};

// Log format codes 0 and 1 say that no format is known yet.
constexpr uint32_t kFirstRealFormat = 2;

std::string_view Cut(std::string_view text, size_t size) { return text.size() > size ? text.substr(0, size) : text; }

// Unlike CountValue, this counts an empty text like any other, so a caller that does not want one
// has to test for it.
void CountText(TextMap<uint32_t>& map, std::string_view text) {
    auto found = map.find(text);
    if (found != map.end())
        ++found->second;
    else
        map.emplace(std::string(text), 1u);
}

// An absent or empty field leaves no entry, so the hits of a category can add up to less than the
// number of records.
void CountValue(CharacterizeState& state, size_t category, std::string_view view) {
    if (view.empty()) return;
    TextMap<CharacterizeValue>& map = state.categories[category];
    auto found = map.find(view);
    if (found != map.end()) {
        ++found->second.hits;
    } else {
        map.emplace(std::string(view), CharacterizeValue{1, static_cast<uint32_t>(view.size())});
    }
}

// Takes the null check, since a string_view must not be built from a null pointer. The explicit
// string_view picks the other overload; passing text itself would make this one call itself
// forever.
void CountValue(CharacterizeState& state, size_t category, const char* text) {
    if (text) CountValue(state, category, std::string_view(text));
}

// The returned pointer stays good while other logs are added, because a std::map does not move its
// entries.
CharacterizeFile* FindFile(CharacterizeState& state, const char* path) {
    if (state.mode == CharacterizeMode::kOff || !path) return nullptr;
    auto found = state.files.find(std::string_view(path));
    return found == state.files.end() ? nullptr : &found->second;
}

// The lowered URL is searched anywhere, not just at its end, so "/A.GIF?x=1" counts as an image as
// well.
bool MakesPoorSample(const char* url) {
    if (!url) return false;
    std::string lower(url);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* type : kNoSampleTypes)
        if (lower.find(type) != std::string::npos) return true;
    return false;
}

// The dynamic page name of a record with options and its parameters.
void CountDynamicPage(CharacterizeState& state, const ZanRecord* record, std::string_view path) {
    // Cut before the lookup, so names that agree in their first 260 characters share one entry.
    std::string_view name = Cut(path, kCharacterizePageNameSize);
    auto found = state.pages.find(name);
    if (found == state.pages.end()) {
        // The test runs before the insertion, so the map can reach 5001 pages. A refused page has
        // its parameters skipped too, while known pages go on being counted.
        if (state.pages.size() > kCharacterizePageLimit) return;
        found = state.pages.emplace(std::string(name), CharacterizePage{}).first;
    }
    CharacterizePage& page = found->second;
    ++page.hits;
    if (!record->lpQueryParams) return;
    for (QueryParamMap::Entry entry : *record->lpQueryParams) {
        std::string_view param(entry.name ? entry.name : "");
        std::string_view value(entry.value ? entry.value : "");
        auto known = page.params.find(param);
        if (known == page.params.end()) {
            // Goes on instead of returning, since a later parameter of the same record may already
            // be known. As with pages, the limit of 15 lets a 16th in.
            if (page.params.size() > kCharacterizeParamLimit) continue;
            // Parameter and first value are entered together, so a stored parameter has at least
            // one value.
            page.params[std::string(param)].values.emplace(std::string(value), 1u);
            continue;
        }
        auto& values = known->second.values;
        auto seen = values.find(value);
        if (seen != values.end())
            ++seen->second;
        else if (values.size() <= kCharacterizeValueLimit)
            values.emplace(std::string(value), 1u);
    }
}

}  // namespace

const char* CharacterizeCategoryName(size_t category) {
    return category < kCategoryCount ? kCategoryNames[category] : "";
}

void CharacterizeState::Clear() {
    startTick = endTick = 0;
    total = unparsable = usable = 0;
    for (auto& category : categories) category = {};
    urls = {};
    dynamicUrls = {};
    fileNames = {};
    pages = {};
    highestServer = 0;
    files.clear();
}

CharacterizeState& TheCharacterizeState() { return TheEngine().State<CharacterizeState>(); }

CharacterizeMode CharacterizeModeOfStyle(const char* styleName) {
    if (!styleName) return CharacterizeMode::kOff;
    // Neither word contains the other, so the order matters just for a name holding both:
    // characterize-only then wins.
    if (std::strstr(styleName, kCharacterizeOnlyWord)) return CharacterizeMode::kOnly;
    if (std::strstr(styleName, kCharacterizeAndAnalyzeWord)) return CharacterizeMode::kAndAnalyze;
    return CharacterizeMode::kOff;
}

uint64_t CharacterizeTick() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Characterize_Begin(CharacterizeMode mode) {
    CharacterizeState& state = TheCharacterizeState();
    // Has to precede the stamp below, because Clear sets the start tick back to 0.
    state.Clear();
    state.mode = mode;
    if (mode != CharacterizeMode::kOff) state.startTick = CharacterizeTick();
}

int Characterize_Record(const ZanRecord* record) {
    CharacterizeState& state = TheCharacterizeState();
    if (state.mode == CharacterizeMode::kOff || !record) return 0;
    // Depends on the mode alone: a record whose texts were dropped at a ceiling is still kept from
    // the analysis.
    const int answer = state.mode == CharacterizeMode::kOnly ? 1 : 0;

    const char* url = record->szURL;
    const char* path = record->lpszURLPath ? record->lpszURLPath : url;
    const char* query = record->lpszURLQuery;  // after the '?'; null without options

    // 1. Distinct URLs with their options, and distinct dynamic pages.
    if (state.urls.size() < kCharacterizeUrlLimit) {
        CountText(state.urls, path);
        // Tested again because the line above may have added the last URL allowed. The gate is the
        // size of urls, not of dynamicUrls.
        if (query && state.urls.size() < kCharacterizeUrlLimit) CountText(state.dynamicUrls, url);
    }
    // 2. Dynamic page names and their parameters.
    std::string_view pathOnly(path);
    if (query) {
        // query must point into the same text as path, one past the '?'. For "/a/b.asp?x=1" it
        // stands at offset 9, and 9 - 1 gives the 8 characters of "/a/b.asp".
        pathOnly = std::string_view(path, static_cast<size_t>(query - 1 - path));
        CountDynamicPage(state, record, pathOnly);
    }
    // 3. Folder and file name.
    if (url[0]) {
        // The folder keeps its separator: "/a/b.asp" gives "/a/" and "b.asp". Without a separator
        // the whole text is the file and the empty folder is not counted; "/a/" has no file part.
        size_t separator = pathOnly.find_last_of("/\\");
        std::string_view folder = separator == std::string_view::npos ? std::string_view() : pathOnly.substr(0, separator + 1);
        std::string_view file = pathOnly.substr(folder.size());
        CountValue(state, kCategoryDirectories, Cut(folder, kCharacterizePartSize));
        if (!file.empty()) CountText(state.fileNames, Cut(file, kCharacterizePartSize));
    }
    // 4. The value categories.
    CountValue(state, kCategoryDomains, record->szDomain);
    if (record->lpszServerName && record->lpszServerName[0])
        CountValue(state, kCategoryServers, record->lpszServerName);
    else
        CountValue(state, kCategoryServers, record->szSite);
    if (record->dwStatus == 404) {
        // One byte more than the label size, for the terminator.
        char label[kCharacterizeLabelSize + 1];
        FormatURLReferrerLabel(url, record->lpszReferrer, label, sizeof label);
        CountValue(state, kCategory404Errors, label);
    }
    CountValue(state, kCategoryCookies, record->lpszCookie);
    CountValue(state, kCategoryAuthenticatedUsers, record->lpszUser);
    CountValue(state, kCategoryReferrers, record->lpszReferrer);
    CountValue(state, kCategoryAgents, record->lpszAgent);
    // A record without a client host field holds the shared empty text there.
    const char* client = record->lpszClientHost;
    CountValue(state, kCategoryUsers, client && *client ? client : record->szHost);
    return answer;
}

void Characterize_AddLogFile(const char* path, uint16_t serverIndex, uint64_t size, uint32_t firstTime,
                             uint32_t lastTime) {
    CharacterizeState& state = TheCharacterizeState();
    if (state.mode == CharacterizeMode::kOff || !path) return;
    auto found = state.files.find(std::string_view(path));
    if (found != state.files.end()) {
        // A log opened again keeps the size, times and server index of its first opening.
        ++found->second.openCount;
    } else {
        CharacterizeFile file;
        file.openCount = 1;
        file.serverIndex = serverIndex;
        file.size = size;
        file.firstTime = firstTime;
        file.lastTime = lastTime;
        // inSecond is still 0 here, so a first record at firstTime raises it to 1, just as a
        // record at another time would set it.
        file.lastSecond = firstTime;
        state.files.emplace(path, std::move(file));
    }
    if (serverIndex > state.highestServer) state.highestServer = serverIndex;
}

int Characterize_PrematureEnd(const char* path, uint64_t position) {
    CharacterizeFile* file = FindFile(TheCharacterizeState(), path);
    if (!file) return 0;
    file->premature = true;
    file->prematurePosition = position;
    return 1;
}

uint32_t Characterize_CountOutOfOrder(const char* path) {
    CharacterizeFile* file = FindFile(TheCharacterizeState(), path);
    return file ? ++file->outOfOrder : 0;
}

void Characterize_CountUnparsable(const char* path, uint64_t position) {
    CharacterizeState& state = TheCharacterizeState();
    CharacterizeFile* file = FindFile(state, path);
    if (!file) return;
    // File and run counters move together, which keeps each total equal to its good or usable
    // lines plus its unparsable ones.
    ++file->unparsable;
    ++file->total;
    ++state.total;
    ++state.unparsable;
    // Past five positions the lines are still counted, but their places are no longer kept.
    if (file->unparsablePositions.size() < kCharacterizePositionLimit) file->unparsablePositions.push_back(position);
}

void Characterize_CountUsable(const char* path, uint32_t length, uint32_t format, uint32_t time, const char* url,
                              const char* line) {
    CharacterizeState& state = TheCharacterizeState();
    CharacterizeFile* file = FindFile(state, path);
    if (!file) return;
    ++file->good;
    ++file->total;
    file->totalLength += length;
    if (time < file->earliest) file->earliest = time;
    if (time > file->latest) file->latest = time;
    if (length > file->longest) file->longest = length;
    // Undetermined (a log whose format is detected line by line) is no
    // format: the first real one is kept.
    if (file->format < kFirstRealFormat && format >= kFirstRealFormat) file->format = format;
    if (line && file->samples.size() < kCharacterizeSampleLimit && !MakesPoorSample(url)) {
        // The search is bounded by length because the line has no terminator; a line without a
        // line feed gives no sample.
        if (const void* feed = std::memchr(line, '\n', length)) {
            // Control characters before the line feed are trimmed, so "GET /a\r\n" is cut from 7
            // characters to 6. The unsigned cast in the loop keeps bytes of 128 and above from
            // looking negative and being trimmed.
            size_t end = static_cast<size_t>(static_cast<const char*>(feed) - line);
            while (end > 0 && static_cast<unsigned char>(line[end - 1]) < 32) --end;
            file->samples.emplace_back(line, end);
        }
    }
    // Counts runs of neighbouring records with the same time: 10, 10, 11, 10 gives 1, 2, 1, 1 and
    // a maximum of 2. Returning to an earlier second starts again at 1.
    if (time == file->lastSecond) {
        ++file->inSecond;
    } else {
        file->lastSecond = time;
        file->inSecond = 1;
    }
    if (file->inSecond > file->maxPerSecond) file->maxPerSecond = file->inSecond;
    ++state.total;
    ++state.usable;
}

ZAN_NAMESPACE_END
