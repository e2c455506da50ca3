// The page-title cache of a report run: which URL has which title (or none:
// the page gave no title, or its fetch failed), each answer good for
// TitleCacheLifespan seconds. The run loads it from "title.wdb" in the data
// folder when it starts and writes it back when it ends; between runs only
// the file exists. A URL that gave no title is remembered too, so that a
// page without one, or a server that is down, is not asked again and again
// within the lifespan.
//
// "title.wdb": for every entry in use, in table order, three lines: the URL,
// the title (an empty line when there is none) and the expiry time (seconds
// since 1970, unsigned decimal); each line ends in CR CR LF. Lines are read
// up to their end and cut at the first CR or LF; an entry counts only when
// its third line was read. The file is written through a temporary file and
// renamed, so a crash leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class TitleCache {
public:
    static constexpr int32_t kDefaultSize = 500;
    static constexpr int32_t kDefaultLifespan = 86400;
    static constexpr int32_t kMaxSize = 100000;
    // How long a fetch that failed (a server that cannot be reached) is
    // remembered: a failure is no answer about the page, so it is asked
    // again soon, not after a whole lifespan.
    static constexpr int32_t kFailureLifespan = 300;

    struct Entry {
        bool inUse = false;
        uint32_t expires = 0;
        std::string url;
        std::optional<std::string> title;
    };

    // A table of size empty entries (size <= 0: no table, nothing is kept;
    // cut to kMaxSize), then the entries of the file at path, when it
    // exists, as far as they fit.
    void Load(const std::string& path, int32_t size, int32_t lifespan);
    // Writes the entries in use to path; true when written. The table stays.
    bool Save(const std::string& path) const;
    bool HasTable() const { return !entries_.empty(); }
    void Clear() { entries_.clear(); }

    // The title of url (ignoring case) when an entry holds it that expires
    // after now: the title, or an empty text for a URL cached without one.
    std::optional<std::string> Lookup(const std::string& url, uint32_t now) const;
    // Keeps url with its title (none: no title) until now + lifespan, in the
    // entry of the same URL, else the first expired one, else the first free
    // one, else the one that expires first.
    void Store(const std::string& url, const std::optional<std::string>& title, uint32_t now);
    // Keeps url without a title, as Store does, but only until now +
    // kFailureLifespan (or the lifespan, when shorter).
    void StoreFailure(const std::string& url, uint32_t now);

    const std::vector<Entry>& entries() const { return entries_; }

private:
    Entry* Place(const std::string& url, uint32_t now);

    std::vector<Entry> entries_;
    int32_t lifespan_ = kDefaultLifespan;
};

// The cache of the process, present between LoadTitleCache and
// SaveTitleCache (report/ReportRunSteps.h): the module INI's [Defaults]
// TitleCacheSize (default 500) and TitleCacheLifespan (default 86400), and
// NoHTMLTitles (1 switches titles off), read at the load.
TitleCache& TheTitleCache();
// Loads the process's cache from "<data folder>title.wdb" with the module
// INI's settings; a table already in place stays as it is (with a warning to
// the trace).
void LoadRunTitleCache();
// Writes the process's cache back and frees it; a cache that cannot be
// written stays in memory.
void SaveRunTitleCache();
// NoHTMLTitles as read by the last load or refresh (or now, when no cache
// is loaded).
bool TitlesSwitchedOff();
// Reads NoHTMLTitles again (the report start does, before each report).
void RefreshTitlesSwitch();
// "<data folder>title.wdb".
std::string TitleCachePath();

ZAN_NAMESPACE_END
