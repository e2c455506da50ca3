/*
 * Adds reverse DNS to one analysis run through two callbacks placed on the run's request. The
 * first settles the data folder; the second sets the profile's choice and installs a trace. That
 * trace calls back into a static function, which gathers finished lines in lookups_ for printing
 * later.
 */
#include "host/AnalyzeDns.h"

namespace quorvane {

void ReadAnalyzeDnsOptions(const CommandLine& line, AnalyzeDnsOptions* options) {
    // Any value but "2" selects PROFILE_DNS_LOOKUP; without --dns the field keeps its -1.
    if (line.Has("--dns"))
        options->lookup = line.Value("--dns") == "2" ? PROFILE_DNS_UNTIL_FIRST_NAME : PROFILE_DNS_LOOKUP;
    if (line.Has("--verbose")) options->verbose = true;
}

AnalyzeDns::~AnalyzeDns() {
    // The engine was given this object as the trace's context, so the trace must not outlive it.
    if (traced_) traced_->ZAN_SetDNSLookupTrace(nullptr, nullptr);
}

void AnalyzeDns::Hook(ReportRunSession::Request* request) {
    // Both lambdas hold this, so the object must still exist when the request calls them.
    request->prepareSession = [this](const EngineExports& fn, EngineSession::Options* session) {
        PrepareSession(fn, session);
    };
    request->prepareRun = [this](ReportRunSession& report) {
        PrepareRun(report.fn(), report.profile(), report.session());
    };
}

void AnalyzeDns::PrepareSession(const EngineExports& fn, EngineSession::Options* session) const {
    // Both -1 (no --dns) and 0 leave the session as it is, and so does a folder already given.
    if (options_.lookup <= 0 || !session->dataFolder.empty()) return;
    if (!session->applicationFolder.empty()) {
        std::string folder = session->applicationFolder;
        if (folder.back() != '/') folder += '/';
        fn.ZAN_InitApplicationPath(folder.c_str());
    }
    char path[1024] = {};
    fn.ZAN_GetDatfilesPath(path);
    session->dataFolder = path;
}

void AnalyzeDns::PrepareRun(const EngineExports& fn, AnalysisProfile* profile, const EngineSession& session) {
    if (options_.lookup >= 0) profile->DNSLookup = static_cast<uint8_t>(options_.lookup);
    // Tests the profile, not the option, so a profile that asks for look-ups itself gets the
    // message too.
    if (profile->DNSLookup != PROFILE_DNS_NONE && session.netResult() != 1)
        std::fprintf(stderr, "quorvane analyze: the network libraries are not loaded; hosts are counted as logged\n");
    if (options_.verbose) {
        fn.ZAN_SetDNSLookupTrace(&AnalyzeDns::Told, this);
        traced_ = &fn;
    }
}

void AnalyzeDns::Told(void* context, const char* address, const char* name, int32_t result) {
    auto* self = static_cast<AnalyzeDns*>(context);
    std::string line = "  " + std::string(address);
    // Pads the indent and address to 18 characters: the longest dotted IPv4 address, 15
    // characters, still leaves one space before the name.
    if (line.size() < 18) line.resize(18, ' ');
    line += result == 2 ? name : result == 7 ? "(timed out)" : "(no name)";
    self->lookups_.push_back(std::move(line));
}

void AnalyzeDns::Print(FILE* out) const {
    if (!options_.verbose) return;
    std::fprintf(out, "reverse DNS: %zu look-up%s\n", lookups_.size(), lookups_.size() == 1 ? "" : "s");
    for (const std::string& line : lookups_) std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace quorvane
