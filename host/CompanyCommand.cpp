// quorvane company: the company database of an application folder, as the
// web engine's report runs use it to name the organisation, city, state and
// country of a visitor's domain:
//
//   company find [--app DIR] DOMAIN   the organisation, city, state and
//                                     country the intranet list (QVINTRA.TXT)
//                                     or the company file (COMPANY.BIG, else
//                                     COMPANY.SML) knows for the domain
//   company check [--app DIR]         looks every domain of the company file
//                                     up, as the self-check of a report does
//
// On a terminal the check shows the domain it is at, and asks whether to stop
// at each domain it cannot find; elsewhere it goes on to the end. Either way
// the engine reports how many domains it could not find.
//
// Exit status: 0 found / the whole file checked with every domain found;
// 1 not found, domains missing, stopped, or no company file; 2 usage error.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/ScanCommand.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

constexpr const char* kName = "company";
constexpr const char* kUsage = "find [--app DIR] DOMAIN | check [--app DIR]";

const char* FileName(int32_t kind) { return kind == 2 ? "COMPANY.BIG" : "COMPANY.SML"; }

// The domain the check is at, on one line that is rewritten; the cursor
// stays at its start, so a question or message of the engine takes the line.
void ShowProgress(const char* text) { std::fprintf(stderr, "\033[K%s\r", text); }

int Find(const EngineExports& fn, const std::string& domain) {
    ZanCompany company{};
    int32_t found = fn.ZAN_CompanyDB_Find(domain.c_str(), &company);
    if (found < 0) {
        std::fprintf(stderr, "quorvane company: the engine could not look %s up\n", domain.c_str());
        return 1;
    }
    uint32_t size = 0;
    int32_t kind = fn.ZAN_CompanyDB_FileInfo(&size);
    if (!found) {
        if (kind == 0)
            std::fprintf(stderr,
                         "quorvane company: %s is not in the intranet list, and the application folder has no "
                         "COMPANY.BIG or COMPANY.SML\n",
                         domain.c_str());
        else
            std::fprintf(stderr, "quorvane company: %s is in neither the intranet list nor %s\n", domain.c_str(),
                         FileName(kind));
        return 1;
    }
    std::printf("domain:        %s\n", domain.c_str());
    std::printf("organisation:  %s\n", company.Organisation);
    std::printf("city:          %s\n", company.City);
    std::printf("state:         %s\n", company.State);
    std::printf("country:       %s\n", company.Country);
    std::printf("from:          %s\n", company.FromIntranet ? "QVINTRA.TXT" : FileName(kind));
    return 0;
}

int Check(const EngineExports& fn) {
    uint32_t size = 0;
    int32_t kind = fn.ZAN_CompanyDB_FileInfo(&size);
    if (kind == 0) {
        std::fprintf(stderr, "quorvane company: the application folder has no COMPANY.BIG or COMPANY.SML\n");
        return 1;
    }
    std::printf("checking %s (%u bytes)\n", FileName(kind), static_cast<unsigned>(size));
    std::fflush(stdout);
    bool terminal = ::isatty(STDERR_FILENO);
    uint32_t lines = 0, missing = 0;
    int32_t result = fn.ZAN_CompanyDB_Check(terminal ? &ShowProgress : nullptr, &lines, &missing);
    if (terminal) std::fprintf(stderr, "\r\033[K");
    if (result < 0) {
        std::fprintf(stderr, "quorvane company: the engine could not check the file\n");
        return 1;
    }
    std::printf("%u domains looked up, %u not found%s\n", static_cast<unsigned>(lines), static_cast<unsigned>(missing),
                result ? "" : " (stopped)");
    return result == 1 && missing == 0 ? 0 : 1;
}

int RunCompany(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError(kName);
    const std::string& action = args[0];
    EngineSession::Options options;
    options.network = false;
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, std::vector<std::string>(args.begin() + 1, args.end()), &line))
        return UsageError(kName);
    ReadProfileOptions(line, &options);
    const std::vector<std::string>& positional = line.arguments();
    bool find = action == "find" && positional.size() == 1;
    bool check = action == "check" && positional.empty();
    if (!find && !check) return UsageError(kName);

    EngineLibrary engine(kWebEngine);
    auto session = OpenSession("company", engine, options);
    if (!session) return 1;
    return find ? Find(engine.exports(), positional[0]) : Check(engine.exports());
}

const std::vector<Option> kOptions = {
    shared::kApp};

QUORVANE_COMMAND(kName, kUsage, "look a domain up in the company database, or check the whole file", RunCompany, kOptions);

}  // namespace
}  // namespace quorvane
