/*
 * Remembers page titles by URL in a table whose size is set at the load, each with an expiry time,
 * and carries the table from one run to the next in a text file. Load sizes and fills the table,
 * Lookup answers from entries that have not expired, Store and StoreFailure write through Place,
 * and Save puts the table on disk. The functions at the end work on one cache kept in the engine's
 * state: a run loads it, asks and stores, then saves it, which also empties it for the next load.
 */
#include "pagetitles/TitleCache.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/Engine.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

namespace {

// A line of the file: up to the first CR or LF.
std::string CutAtLineEnd(const std::string& line) { return line.substr(0, line.find_first_of("\r\n")); }

// A text as one line of the file (a line break inside would shift every
// entry after it).
std::string OneLine(const std::string& text) {
    std::string line = text;
    // Each break becomes one blank, so a CR LF pair turns into two and the length stays the same.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

// noTitles counts only while the cache has a table; without one TitlesSwitchedOff reads the INI
// instead.
struct RunTitles {
    TitleCache cache;
    bool noTitles = false;
};

RunTitles& Run() { return TheEngine().State<RunTitles>(); }

int ModuleInt(const char* key, int defaultValue) {
    return ::GetPrivateProfileInt("Defaults", key, defaultValue, TheEngine().ModuleIniPath().c_str());
}

}  // namespace

void TitleCache::Load(const std::string& path, int32_t size, int32_t lifespan) {
    entries_.clear();
    // With a lifespan of 0 an entry expires at the very second it is stored, and Lookup wants
    // expires > now, so it never answers from then on.
    lifespan_ = lifespan < 0 ? 0 : lifespan;
    if (size <= 0) return;
    entries_.resize(static_cast<size_t>(size > kMaxSize ? kMaxSize : size));
    std::ifstream file(path, std::ios::binary);
    std::string url, title, expires;
    for (Entry& entry : entries_) {
        // A file that cannot be opened fails at the first read: the table is then in place with
        // every entry free.
        if (!std::getline(file, url) || !std::getline(file, title) || !std::getline(file, expires)) break;
        entry.inUse = true;
        entry.url = CutAtLineEnd(url);
        title = CutAtLineEnd(title);
        // An empty line leaves the title unset, which Save writes as an empty line again.
        if (!title.empty()) entry.title = title;
        entry.expires = static_cast<uint32_t>(std::strtoul(expires.c_str(), nullptr, 10));
    }
}

bool TitleCache::Save(const std::string& path) const {
    // TitleCachePath gives an empty path when there is no data folder.
    if (path.empty()) return false;
    std::string text;
    for (const Entry& entry : entries_) {
        if (!entry.inUse) continue;
        text += OneLine(entry.url) + "\r\r\n" + OneLine(entry.title.value_or("")) + "\r\r\n" +
                std::to_string(entry.expires) + "\r\r\n";
    }
    return qv::fs::WriteFileAtomic(path, text);
}

std::optional<std::string> TitleCache::Lookup(const std::string& url, uint32_t now) const {
    for (const Entry& entry : entries_)
        if (entry.inUse && entry.expires > now && ::strcasecmp(entry.url.c_str(), url.c_str()) == 0)
            return entry.title.value_or("");
    return std::nullopt;
}

void TitleCache::Store(const std::string& url, const std::optional<std::string>& title, uint32_t now) {
    if (Entry* entry = Place(url, now)) {
        entry->title = title;
        entry->expires = now + static_cast<uint32_t>(lifespan_);
    }
}

void TitleCache::StoreFailure(const std::string& url, uint32_t now) {
    if (Entry* entry = Place(url, now)) {
        entry->title = std::nullopt;
        entry->expires = now + static_cast<uint32_t>(std::min(lifespan_, kFailureLifespan));
    }
}

// The entry for url, taken in use: the one of the same URL, else the first
// expired one, else the first free one, else the one that expires first.
// Null without a table.
TitleCache::Entry* TitleCache::Place(const std::string& url, uint32_t now) {
    // The passes run in order of preference, and once chosen is set the later ones change nothing.
    if (entries_.empty()) return nullptr;
    Entry* chosen = nullptr;
    for (Entry& entry : entries_)
        if (!chosen && entry.inUse && ::strcasecmp(entry.url.c_str(), url.c_str()) == 0) chosen = &entry;
    for (Entry& entry : entries_)
        if (!chosen && entry.inUse && entry.expires <= now) chosen = &entry;
    for (Entry& entry : entries_)
        if (!chosen && !entry.inUse) chosen = &entry;
    if (!chosen) {
        chosen = &entries_.front();
        // Every entry is in use and unexpired here; of two that expire together the earlier one is
        // taken.
        for (Entry& entry : entries_)
            if (entry.expires < chosen->expires) chosen = &entry;
    }
    // The old title and expiry are still in the entry: the caller must set both.
    chosen->inUse = true;
    chosen->url = url;
    return chosen;
}

TitleCache& TheTitleCache() { return Run().cache; }

std::string TitleCachePath() {
    // Without a registration's data folder there is no file.
    const std::string& folder = TheEngine().DataFolder();
    return folder.empty() ? std::string() : folder + "title.wdb";
}

void LoadRunTitleCache() {
    RunTitles& run = Run();
    if (run.cache.HasTable()) {
        ::OutputDebugString("Quorvane Warning: LoadTitleCache called with a title_cache still in place\r\n");
        return;
    }
    run.noTitles = ModuleInt("NoHTMLTitles", 0) == 1;
    run.cache.Load(TitleCachePath(), ModuleInt("TitleCacheSize", TitleCache::kDefaultSize),
                   ModuleInt("TitleCacheLifespan", TitleCache::kDefaultLifespan));
}

void SaveRunTitleCache() {
    RunTitles& run = Run();
    if (!run.cache.HasTable()) return;
    // After a failed write the table stays, so the next LoadRunTitleCache warns and goes on with
    // it.
    if (run.cache.Save(TitleCachePath())) run.cache.Clear();
}

void RefreshTitlesSwitch() { Run().noTitles = ModuleInt("NoHTMLTitles", 0) == 1; }

bool TitlesSwitchedOff() {
    RunTitles& run = Run();
    if (run.cache.HasTable()) return run.noTitles;
    return ModuleInt("NoHTMLTitles", 0) == 1;
}

ZAN_NAMESPACE_END
