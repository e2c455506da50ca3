// The synthetic web log the benchmarks read.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// Line i of a benchmark log: a combined-format line stamped t (UTC) from
// client number `client` (10.x.y.z) with the agent `agent` picks; the
// URL, status, size and referrer vary with i.
inline void PutBenchLine(FILE* out, long i, time_t t, long client, long agent) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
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
                 (client >> 16) & 255, (client >> 8) & 255, client & 255, f.tm_mday, kMonths[f.tm_mon],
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
