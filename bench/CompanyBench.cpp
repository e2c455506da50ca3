// bench_company: the lookups of the per-hit analysis that read files, the
// company database and the search engines.
//
//   bench_company [LINES] [LOOKUPS]
//
// Writes a company file of LINES lines (default 200,000, about 12 MB,
// scrambled as stored) and opens it as a run does. Then:
//   - a first lookup of 20,000 distinct domains (each one a bisection of
//     the file: the cost of a domain the run has not seen yet);
//   - the same domains again (answered from what the run found);
//   - LOOKUPS lookups (default 1,000,000) of domains drawn from 5,000, half
//     of them unknown, as the new visitors of a busy log ask for them;
//   - LOOKUPS search analyses (keywords and phrase) of hits with the
//     referrer of a search engine, into the four search tables.
// Reports operations per second and microseconds per operation. Under
// callgrind, divide the instructions of a pass by the operations it reports.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "analysis/CompanyDatabase.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SearchEngines.h"
#include "platform/fs/Path.h"

using namespace zan;

namespace {

void Report(const char* what, uint64_t operations, double seconds) {
    std::printf("%-48s %10" PRIu64 " ops  %10.0f /s  %8.3f us/op\n", what, operations, operations / seconds,
                seconds * 1e6 / operations);
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Domain(uint32_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "host%07u.example", i);
    return text;
}

volatile int gSink;

__attribute__((noinline)) uint64_t LookupPass(AnalysisContext* context, const std::vector<std::string>& keys) {
    int found = 0;
    CompanyRecord record;
    for (const std::string& key : keys) found += CompanyDB_Lookup(context, context->companyFileSize, key.c_str(), &record);
    gSink = found;
    return keys.size();
}

__attribute__((noinline)) uint64_t VisitorPass(AnalysisContext* context, uint32_t lines, uint64_t lookups) {
    int found = 0;
    CompanyRecord record;
    uint32_t x = 12345;
    std::vector<std::string> domains;
    for (uint32_t i = 0; i < 5000; ++i) domains.push_back(Domain(i % 2 ? (i * 7919u) % lines : lines + i));
    for (uint64_t i = 0; i < lookups; ++i) {
        x = x * 1664525u + 1013904223u;
        found += CompanyDB_Lookup(context, context->companyFileSize, domains[(x >> 8) % domains.size()].c_str(), &record);
    }
    gSink = found;
    return lookups;
}

__attribute__((noinline)) uint64_t SearchPass(ReportRun* run, AnalysisContext* context, uint64_t hits) {
    static const char* const kReferrers[] = {
        "https://www.google.com/search?client=x&q=blue+river+tools&oq=blue",
        "https://www.bing.com/search?q=steel%20dies%20and%20gears&form=QBLH",
        "https://duckduckgo.com/?q=gears+sprockets&t=h_",
        "https://www.example.com/page?id=7",
    };
    std::string referrer;
    ZanRecord record;
    std::memset(&record, 0, sizeof record);
    record.bSuccess = 1;
    int ok = 0;
    for (uint64_t i = 0; i < hits; ++i) {
        referrer = kReferrers[i % 4];
        record.lpszReferrer = referrer.data();
        ok += AnalyzeSearchKeywords(run, context, &record, 0, i % 3 == 0);
        ok += AnalyzeSearchPhrase(run, context, &record, 0, i % 3 == 0);
    }
    gSink = ok;
    return hits;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t lines = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 200000;
    uint64_t lookups = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    if (lines < 10 || lookups == 0) {
        std::fprintf(stderr, "usage: bench_company [LINES>=10] [LOOKUPS>0]\n");
        return 2;
    }
    std::string folder = std::filesystem::temp_directory_path().string() + "/bench_company." +
                         std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder);

    // The company file, scrambled with the default addend.
    std::string text;
    for (uint32_t i = 0; i < lines; ++i)
        text += Domain(i) + ",organisation number " + std::to_string(i) + " inc,springfield,IL,US\r\n";
    for (char& c : text)
        if (static_cast<unsigned char>(c) > 13) c = static_cast<char>(static_cast<unsigned char>(c) + kDefaultCompanyFileAddend);
    qv::fs::WriteFileAtomic(folder + "COMPANY.BIG", text);
    std::filesystem::copy_file(QV_SOURCE_DIR "/appdata/keywords.ini", folder + "keywords.ini");

    std::unique_ptr<AnalysisContext> context = AnalysisContext_New();
    context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
    if (!TemplateTables_AllocTables(&context->templateTables) || !CompanyFile_Open(folder, context.get())) {
        std::fprintf(stderr, "bench_company: cannot set the run up in %s\n", folder.c_str());
        return 1;
    }
    ReportRun run;
    run.applicationFolder = folder;
    std::printf("company file: %u lines, %u bytes\n", lines, context->companyFileSize);

    std::vector<std::string> keys;
    for (uint32_t i = 0; i < 20000; ++i) keys.push_back(Domain(static_cast<uint32_t>((i * 2654435761u) % lines)));
    auto start = std::chrono::steady_clock::now();
    uint64_t n = LookupPass(context.get(), keys);
    Report("first lookup of a domain (bisection)", n, Seconds(start));
    start = std::chrono::steady_clock::now();
    n = LookupPass(context.get(), keys);
    Report("the same domains again (remembered)", n, Seconds(start));
    context->companyCache.reset();
    start = std::chrono::steady_clock::now();
    n = VisitorPass(context.get(), lines, lookups);
    Report("new visitors of 5,000 domains, half unknown", n, Seconds(start));

    for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 0;
    for (uint32_t table : {TopSearchKeywords, TopSearchEngines, TopSearchKeyPhrases, TopSearchEnginesKeyPhraseDetail})
        TheReportTableDescriptors()[table].enabled = 1;
    start = std::chrono::steady_clock::now();
    n = SearchPass(&run, context.get(), lookups);
    Report("search analyses of a hit (3 of 4 from an engine)", n, Seconds(start));

    context.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
