// The commerce analysis in the benchmarks: the settings of a shop with two
// campaigns and thirty products, each with levels of ranks 0, 1 and 2 of
// four wildcard URL rules on the pages of the query log (bench/
// BenchQueries.h), the rules sharing eight patterns so that the URL
// prefilter is used; optionally one regular-expression rule more, which
// turns the prefilter off.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Writes Vendalux/Default.ini into the profile folder of the application
// folder app.
inline bool WriteBenchCommerceSettings(const std::string& app, bool regularExpression) {
    static const char* kPages[] = {"/products/view.asp", "/cart/add.asp",   "/shop/order.asp", "/checkout/*",
                                   "/search",            "/wishlist/*",     "/blog/post.asp",  "/account/*"};
    const std::filesystem::path folder = std::filesystem::path(app) / "qvm_log/datfiles/Vendalux";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / "Default.ini", std::ios::binary);
    if (!out) return false;
    constexpr int kProducts = 30;
    out << "[Default]\r\nNonQualifiedUserValue=$0.10\r\nCurrencySymbol=US Dollar\r\n"
        << "AdCampaignProfileCount=2\r\nProductProfileCount=" << kProducts << "\r\nCategoryProfileCount=0\r\n";
    out << "[AdCampaignProfile0]\r\nProfileID=7yIw6hmFQ98\r\nProfileName=Partner\r\nProfileVersion=1\r\n"
        << "Referrer=http://www.example.com/page1.html\r\nCost=$100.00\r\nStartTime=01/01/2015\r\n"
        << "EndTime=12/31/2015\r\nIDMethod=Referrer\r\n";
    out << "[AdCampaignProfile1]\r\nProfileID=90Rw6hmFQ98\r\nProfileName=Mail\r\nProfileVersion=1\r\n"
        << "EntryPage=/cart/add.asp\r\nCost=$50.00\r\nStartTime=01/01/2015\r\nEndTime=12/31/2015\r\n"
        << "IDMethod=EntryPage\r\n";
    for (int p = 0; p < kProducts; ++p) {
        char id[16];
        std::snprintf(id, sizeof id, "P%010d", p);
        out << "[ProductProfile" << p << "]\r\nProfileID=" << id << "\r\nProfileName=Product " << p
            << "\r\nProfileVersion=1\r\nLevelCount=3\r\n";
        for (int k = 0; k < 3; ++k) {
            const std::string level = "Level" + std::to_string(k);
            const bool extra = regularExpression && p == 0 && k == 0;
            out << level << "Rank=" << k << "\r\n" << level << "Value=$" << (k + 1) * 5 << ".00\r\n"
                << level << "RequireAll=" << (k == 2 ? "True" : "False") << "\r\n"
                << level << "QualificationCount=" << (extra ? 5 : 4) << "\r\n";
            for (int r = 0; r < 4; ++r) {
                const std::string rule = level + "Qualification" + std::to_string(r);
                out << rule << "Type=0\r\n" << rule << "URL=" << kPages[(p + k * 3 + r) % 8] << "\r\n"
                    << rule << "URLMatch=0\r\n";
                // The first rule of a level asks for one product's number.
                if (r == 0)
                    out << rule << "URLParameterCount=1\r\n" << rule << "URLParameter0=id\r\n" << rule
                        << "URLParameterMatch0=2\r\n" << rule << "URLNumericValue0=" << p << "\r\n";
            }
            if (extra) {
                const std::string rule = level + "Qualification4";
                out << rule << "Type=0\r\n" << rule << "URL=^/blog/post\\.asp$\r\n" << rule << "URLMatch=1\r\n";
            }
        }
    }
    return static_cast<bool>(out);
}

// Lets every analysis profile of the application folder include all the
// campaigns, categories and products (a profile made for logs includes none).
inline bool IncludeBenchCommerce(const std::string& app) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(app) / "qvm_log/datfiles";
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".wlp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string body = text.str();
        const std::string header = "[Profile]\r\n";
        const size_t at = body.find(header);
        if (at == std::string::npos) continue;
        // A profile written by the program already names the lists (empty):
        // their values are replaced, since a later key would win over one
        // put in front of it.
        for (const char* key : {"IncludeAdCampaigns=", "IncludeProductCategories=", "IncludeProducts="}) {
            const size_t found = body.find(std::string("\r\n") + key, at);
            if (found == std::string::npos) {
                body.insert(at + header.size(), std::string(key) + "*\r\n");
                continue;
            }
            const size_t value = found + 2 + std::char_traits<char>::length(key);
            const size_t end = body.find("\r\n", value);
            body.replace(value, (end == std::string::npos ? body.size() : end) - value, "*");
        }
        std::ofstream out(entry.path(), std::ios::binary | std::ios::trunc);
        out << body;
        any = static_cast<bool>(out);
    }
    return any;
}
