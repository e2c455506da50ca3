// The synthetic streaming-media log the stream engine's benchmarks read: a
// media server's W3C extended log with twenty fields (the list of a media
// server that logs the player, its codecs and its buffering), mostly clips
// played over mms or http and every tenth line a web page fetched around
// them.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

inline constexpr const char kBenchStreamHeader[] =
    "#Software: Media Services\n#Version: 1.0\n"
    "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol "
    "audiocodec videocodec c-os c-hostexe c-hostexever s-pkts-sent c-totalbuffertime c-quality s-ip "
    "s-totalclients\n";

// Line i of a benchmark stream log: stamped t (UTC) from client number
// `client` (10.x.y.z) with the player `player` picks; the clip (one of 400
// in six folders), status, sizes, codecs and server vary with i.
inline void PutBenchStreamLine(FILE* out, long i, time_t t, long client, long player) {
    static const char* kFolders[] = {"news", "music", "sports", "training", "trailers", "kids"};
    static const char* kPages[] = {"/index.html", "/news/index.html", "/music/index.html", "/help/players.html",
                                   "/logo.gif"};
    static const char* kAudio[] = {"Windows_Media_Audio_V2", "ACELP.net", "Voxware_MetaSound", "-"};
    static const char* kVideo[] = {"Windows_Media_Video_V7", "MPEG-4_Video_V3", "-"};
    static const struct {
        const char *os, *exe, *version;
    } kPlayers[] = {{"Windows_98", "mplayer2.exe", "6.4.07.1121"},
                    {"Windows_NT", "wmplayer.exe", "7.1.0.3055"},
                    {"Windows_2000", "iexplore.exe", "6.0.2600.0000"},
                    {"Macintosh", "player.app", "7.0.0.0"},
                    {"Linux", "mediaplay", "1.2.3.4"}};
    static const long kBandwidth[] = {28800, 56000, 128000, 300000, 768000};
    static const long kLength[] = {30, 60, 180, 600, 1800, 0};
    static const int kStatus[] = {200, 200, 200, 210, 200, 404, 200, 500};
    static const int kQuality[] = {100, 100, 99, 95, 80};
    static const char* kServers[] = {"192.168.10.1", "192.168.10.2", "192.168.10.3"};
    struct tm f;
    gmtime_r(&t, &f);
    char uri[96];
    const bool page = i % 10 == 9;
    if (page)
        std::snprintf(uri, sizeof uri, "%s", kPages[(i / 10) % 5]);
    else
        std::snprintf(uri, sizeof uri, "mms://media.example/%s/clip%03ld.asf", kFolders[i % 6], (i * 37) % 400);
    const auto& p = kPlayers[player % 5];
    const long played = (i * 13) % 1800 + 1;
    std::fprintf(out,
                 "%04d-%02d-%02d %02d:%02d:%02d 10.%ld.%ld.%ld %s %d %ld %ld %ld %ld %s %s %s %s %s %s %ld %ld %d "
                 "%s %ld\n",
                 f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, (client >> 16) & 255,
                 (client >> 8) & 255, client & 255, uri, kStatus[i % 8], page ? (i * 7919) % 40000 : (i * 7919) % 2000000,
                 page ? 0 : played, page ? 0 : kLength[i % 6], kBandwidth[player % 5],
                 page ? "http" : (i % 3 ? "mms" : "http"), page ? "-" : kAudio[i % 4], page ? "-" : kVideo[i % 3],
                 p.os, p.exe, p.version, (i * 17) % 5000, i % 12, kQuality[i % 5], kServers[i % 3], i % 400 + 1);
}

// A stream log of `lines` lines (the header first); line i is stamped
// firstTime + i * step (UTC), every line from a client of its own.
inline bool WriteBenchStreamLog(const std::string& path, long lines, long firstTime, long step = 1) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    std::fputs(kBenchStreamHeader, out);
    long t = firstTime;
    for (long i = 0; i < lines; ++i, t += step) PutBenchStreamLine(out, i, static_cast<time_t>(t), i, i);
    return std::fclose(out) == 0;
}
