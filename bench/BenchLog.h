// The synthetic web log the benchmarks read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// The months as a log's dates name them.
inline const char* const kBenchMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Line i of a benchmark log: a combined-format line stamped t (UTC) from
// client number `client` (10.x.y.z) with the agent `agent` picks; the
// URL, status, size and referrer vary with i.
inline void PutBenchLine(FILE* out, long i, time_t t, long client, long agent) {
    static const char* kAgents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "curl/7.88.1",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    };
    static const char* kPaths[] = {"/index.html", "/images/logo.png", "/search?q=widgets&page=2",
                                   "/products/item%2042.html", "/css/site.css", "/blog/2015/05/17/post"};
    static const int kStatus[] = {200, 200, 200, 304, 404, 301, 200, 206};
    struct tm f;
    gmtime_r(&t, &f);
    std::fprintf(out,
                 "10.%ld.%ld.%ld - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %ld "
                 "\"http://www.example.com/page%ld.html\" \"%s\"\n",
                 (client >> 16) & 255, (client >> 8) & 255, client & 255, f.tm_mday, kBenchMonths[f.tm_mon],
                 f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, kPaths[i % 6], kStatus[i % 8], (i * 7919) % 200000,
                 i % 97, kAgents[agent % 4]);
}

// A combined log of `lines` lines with varied hosts, URLs, statuses,
// referrers and agents; line i is stamped firstTime + i * step (UTC).
// (1431856800 is 2015-05-17 10:00:00.)
inline bool WriteBenchLog(const std::string& path, long lines, long firstTime = 1431856800, long step = 1) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    long t = firstTime;
    for (long i = 0; i < lines; ++i, t += step) PutBenchLine(out, i, static_cast<time_t>(t), i, i);
    return std::fclose(out) == 0;
}

// A month of a real site's traffic: visitors drawn from a population that
// returns (a few often, most seldom), each visit a run of page views with the
// images and style sheets of each page, a referrer from outside on the first
// page (a search with its terms, a link, a bookmark) and the site's own page
// on the rest, the visitor's one agent throughout; several visits interleave.
// Everything follows from `seed`, so the same call writes the same log.
class VisitorLog {
public:
    explicit VisitorLog(uint64_t seed = 1) : state_(seed) {}

    // Writes `lines` lines spread evenly over `days` days from firstTime (UTC;
    // 1430438400 is 2015-05-01 00:00:00).
    bool Write(const std::string& path, long lines, long firstTime = 1430438400, int days = 30) {
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out) return false;
        const double step = static_cast<double>(days) * 86400.0 / static_cast<double>(lines > 0 ? lines : 1);
        for (Visit& v : visits_) Start(v);
        for (long i = 0; i < lines; ++i) {
            Visit& v = visits_[Next() % kOpenVisits];
            if (v.hitsLeft == 0) Start(v);
            Put(out, v, static_cast<time_t>(firstTime + static_cast<long>(static_cast<double>(i) * step)));
        }
        return std::fclose(out) == 0;
    }

private:
    static constexpr int kOpenVisits = 12;     // visits under way at once
    static constexpr long kPopulation = 40000; // the site's visitors in a month
    static constexpr long kPages = 600;

    struct Visit {
        long visitor = 0;
        long page = 0;      // the page now viewed
        long previous = -1; // the page before it (the referrer), -1 on the first
        int pagesLeft = 0;
        int hitsLeft = 0;   // hits of this page still to come (its images first)
        int images = 0;
    };

    uint64_t Next() {  // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0..n-1, small numbers far more often than large ones.
    long Skewed(long n) {
        double u = static_cast<double>(Next() >> 11) / 9007199254740992.0;
        return static_cast<long>(static_cast<double>(n) * u * u * u) % n;
    }

    void Start(Visit& v) {
        v.visitor = Skewed(kPopulation);
        v.pagesLeft = 1 + static_cast<int>(Skewed(12));
        v.previous = -1;
        v.page = Skewed(kPages);
        NextPage(v, false);
    }
    void NextPage(Visit& v, bool moved) {
        if (moved) {
            v.previous = v.page;
            v.page = (v.page + 1 + Skewed(40)) % kPages;
        }
        v.images = static_cast<int>(v.page % 5);  // a page shows 0 to 4 images
        v.hitsLeft = 1 + v.images;
    }

    void Put(FILE* out, Visit& v, time_t t) {
        // An agent is a family's text around its version: eight families, a
        // few dozen versions each (bots one each), a few hundred agents in all.
        static const char* kAgentHeads[] = {
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/",
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/",
            "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/",
            "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/",
            "Mozilla/5.0 (Linux; Android 13; SM-G991B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/",
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Edg/",
            "Mozilla/5.0 (compatible; Googlebot/",
            "Mozilla/5.0 (compatible; bingbot/",
        };
        static const char* kAgentTails[] = {
            ".0 Safari/537.36", " Safari/605.1.15", "", " Mobile/15E148 Safari/604.1", ".0 Mobile Safari/537.36",
            "", "; +http://www.google.com/bot.html)", "; +http://www.bing.com/bingbot.htm)",
        };
        static const char* kSections[] = {"products", "blog", "support", "about", "news", "docs"};
        static const char* kImages[] = {"logo.png", "banner.jpg", "photo.jpg", "icon.gif", "chart.png"};
        static const char* kSearches[] = {"https://www.google.com/search?q=", "https://www.bing.com/search?q=",
                                          "https://duckduckgo.com/?q=", "https://search.yahoo.com/search?p="};
        static const char* kWords[] = {"widgets", "blue+widgets", "widget+repair", "cheap+gadgets", "gadget+reviews",
                                       "how+to+fix+a+widget", "widget+manual", "example+store"};
        static const char* kSites[] = {"http://forum.example.net/thread/", "https://news.example.org/story/",
                                       "http://blog.example.info/post/", "https://social.example.com/share/"};
        const long visitor = v.visitor;
        // The visitor's address and agent stay the same month long.
        const uint64_t h = (static_cast<uint64_t>(visitor) + 1) * 0x9E3779B97F4A7C15ull;
        const int pick = static_cast<int>((h >> 8) % 16);  // one visitor in eight a bot
        const int a = pick < 14 ? pick % 6 : pick - 8;
        const bool bot = a >= 6;
        const int major = bot ? 2 : 100 + static_cast<int>((h >> 16) % 24);
        const int minor = bot ? (a == 6 ? 1 : 0) : static_cast<int>((h >> 24) % 3);
        char agent[256];
        std::snprintf(agent, sizeof agent, "%s%d.%d%s", kAgentHeads[a], major, minor, kAgentTails[a]);
        char referrer[192];
        bool pageHit = v.hitsLeft == 1 + v.images;
        if (!pageHit)
            std::snprintf(referrer, sizeof referrer, "http://www.example.com/%s/page%ld.html", kSections[v.page % 6],
                          v.page);
        else if (v.previous >= 0)
            std::snprintf(referrer, sizeof referrer, "http://www.example.com/%s/page%ld.html",
                          kSections[v.previous % 6], v.previous);
        else if (bot || (h >> 50) % 4 == 0)
            std::snprintf(referrer, sizeof referrer, "-");
        else if ((h >> 52) % 3 != 0)
            std::snprintf(referrer, sizeof referrer, "%s%s", kSearches[(h >> 54) % 4], kWords[Next() % 8]);
        else
            std::snprintf(referrer, sizeof referrer, "%s%ld", kSites[(h >> 56) % 4], static_cast<long>(Next() % 5000));
        char url[160];
        long bytes;
        int status = 200;
        if (pageHit) {
            std::snprintf(url, sizeof url, "/%s/page%ld.html%s", kSections[v.page % 6], v.page,
                          v.page % 7 == 3 ? "?ref=nav&id=12" : "");
            bytes = 4000 + (v.page * 7919) % 60000;
            if (v.page % 97 == 13) status = 404, bytes = 512;
        } else {
            const int k = v.images - (v.hitsLeft - 1);
            std::snprintf(url, sizeof url, "/images/%ld/%s", (v.page + k) % 50, kImages[k % 5]);
            bytes = 800 + ((v.page + k) * 104729) % 200000;
            if ((Next() & 7) == 0) status = 304, bytes = 0;
        }
        if (--v.hitsLeft == 0 && --v.pagesLeft > 0) NextPage(v, true);
        struct tm f;
        gmtime_r(&t, &f);
        std::fprintf(out,
                     "%d.%d.%d.%d - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %ld \"%s\" \"%s\"\n",
                     static_cast<int>(11 + (h >> 8) % 200), static_cast<int>((h >> 20) & 255),
                     static_cast<int>((h >> 28) & 255), static_cast<int>(1 + (h >> 36) % 254), f.tm_mday,
                     kBenchMonths[f.tm_mon], f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, url, status, bytes, referrer,
                     agent);
    }

    uint64_t state_;
    Visit visits_[kOpenVisits];
};

// The month of returning visitors of VisitorLog, `lines` lines.
inline bool WriteVisitorLog(const std::string& path, long lines) { return VisitorLog().Write(path, lines); }
