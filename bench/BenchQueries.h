// The query analysis in the benchmarks: a log whose every URL carries a
// query string, and the settings of twenty query profiles on its pages (ten
// with one parameter, ten with two; two of them pattern profiles) with a
// map file for one parameter, as the analysis of a shop would have them.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

// Line i of the query log: the line of PutBenchLine with a URL that carries
// a query; the values vary with i.
inline void PutBenchQueryLine(FILE* out, long i, time_t t, long client, long agent) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* kAgents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "curl/7.88.1",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    };
    static const char* kColors[] = {"red", "green", "blue", "black", "white", "grey", "navy", "olive"};
    static const char* kSizes[] = {"S", "M", "L", "XL", "XXL"};
    static const char* kWords[] = {"widgets", "blue+shoes", "gift%20card", "lamp", "chair", "desk", "sofa", "rug"};
    static const char* kLanguages[] = {"en", "de", "fr", "es"};
    static const int kStatus[] = {200, 200, 200, 304, 404, 301, 200, 206};
    char url[256];
    switch (i % 6) {
        case 0:
            std::snprintf(url, sizeof url, "/shop/order.asp?item=%ld&color=%s&size=%s", i % 500, kColors[i % 8],
                          kSizes[i % 5]);
            break;
        case 1: std::snprintf(url, sizeof url, "/search?q=%s&page=%ld", kWords[i % 8], i % 10); break;
        case 2: std::snprintf(url, sizeof url, "/products/view.asp?id=%ld&cat=%ld", i % 1000, i % 20); break;
        case 3: std::snprintf(url, sizeof url, "/images/logo.png?v=%ld", i % 3); break;
        case 4: std::snprintf(url, sizeof url, "/cart/add.asp?sku=%ld&qty=%ld", i % 300, i % 4 + 1); break;
        default: std::snprintf(url, sizeof url, "/blog/post.asp?id=%ld&lang=%s", i % 50, kLanguages[i % 4]); break;
    }
    struct tm f;
    gmtime_r(&t, &f);
    std::fprintf(out,
                 "10.%ld.%ld.%ld - - [%02d/%s/%04d:%02d:%02d:%02d +0000] \"GET %s HTTP/1.1\" %d %ld "
                 "\"http://www.example.com/page%ld.html\" \"%s\"\n",
                 (client >> 16) & 255, (client >> 8) & 255, client & 255, f.tm_mday, kMonths[f.tm_mon],
                 f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec, url, kStatus[i % 8], (i * 7919) % 200000, i % 97,
                 kAgents[agent % 4]);
}

// The query log of `lines` lines, stamped as WriteBenchLog stamps its lines.
inline bool WriteBenchQueryLog(const std::string& path, long lines, long firstTime = 1431856800, long step = 1) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    long t = firstTime;
    for (long i = 0; i < lines; ++i, t += step) PutBenchQueryLine(out, i, static_cast<time_t>(t), i, i);
    return std::fclose(out) == 0;
}

// Writes DynamicPages/Default.ini with the twenty profiles, and the map file
// of the colours, into the profile folder (and data-files folder) of the
// application folder app.
inline bool WriteBenchQueryProfiles(const std::string& app) {
    struct Profile {
        const char* page;
        bool pattern;
        const char* first;
        const char* second;  // null: one parameter
    };
    static const Profile kProfiles[] = {
        {"/shop/order.asp", false, "item", nullptr},     {"/search", false, "q", nullptr},
        {"/products/view.asp", false, "id", nullptr},    {"/images/logo.png", false, "v", nullptr},
        {"/cart/add.asp", false, "sku", nullptr},        {"/blog/post.asp", false, "id", nullptr},
        {"/blog/post.asp", false, "lang", nullptr},      {"/search", false, "page", nullptr},
        {"/products/view.asp", false, "cat", nullptr},   {"/cart/*", true, "qty", nullptr},
        {"/shop/order.asp", false, "color", "size"},     {"/shop/order.asp", false, "item", "size"},
        {"/search", false, "q", "page"},                 {"/products/view.asp", false, "cat", "id"},
        {"/cart/add.asp", false, "sku", "qty"},          {"/blog/post.asp", false, "lang", "id"},
        {"/products/view.asp", false, "id", "cat"},      {"/search", false, "page", "q"},
        {"/cart/add.asp", false, "qty", "sku"},          {"/shop/*", true, "size", "color"},
    };
    namespace fs = std::filesystem;
    const std::string folder = app + "/qvm_log/datfiles/";
    std::error_code error;
    fs::create_directories(folder + "DynamicPages", error);
    if (FILE* map = std::fopen((folder + "colors.map").c_str(), "w")) {
        std::fputs("red,Red\ngreen,Green\nblue,Blue\nblack,Black\nwhite,White\ngrey,Grey\n", map);
        std::fclose(map);
    }
    FILE* out = std::fopen((folder + "DynamicPages/Default.ini").c_str(), "w");
    if (!out) return false;
    const int count = static_cast<int>(sizeof kProfiles / sizeof kProfiles[0]);
    std::fprintf(out, "[Default]\r\nQueryProfileCount=%d\r\n", count);
    static const char kDigits[] = "0123456789AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";
    for (int i = 0; i < count; ++i) {
        const Profile& p = kProfiles[i];
        // A valid identifier (its high word above 0xFFFF), one per profile.
        std::fprintf(out, "[QueryProfile%d]\r\nProfileID=%c000000001\r\nProfileName=Bench %d\r\nProfileVersion=2\r\n",
                     i, kDigits[i + 1], i);
        std::fprintf(out, "Qualification%dURL=%s\r\nQualification%dURLMatch=0\r\nIsRegExp=%d\r\nNumParams=%d\r\n", i,
                     p.page, i, p.pattern ? 1 : 0, p.second ? 2 : 1);
        std::fprintf(out, "Parameter0=%s\r\nMapFile0=%s\r\n", p.first,
                     std::string(p.first) == "color" ? "colors.map" : "");
        if (p.second)
            std::fprintf(out, "Parameter1=%s\r\nMapFile1=%s\r\n", p.second,
                         std::string(p.second) == "color" ? "colors.map" : "");
    }
    return std::fclose(out) == 0;
}
