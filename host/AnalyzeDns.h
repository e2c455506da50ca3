// Reverse DNS in quorvane analyze:
//
//   --dns[=1|2]   the run looks its client addresses up, whatever the
//                 profile says: 1 (--dns) every client, 2 until the first
//                 client that is logged as a name (the profile's DNSLookup)
//   --verbose     after the record loop, the look-ups the run made, one a line
//                 (answers from the cache are none)
//
// The names are kept in the cache files NSLOOKUP.DTX and NSLOOKUP.DIN of the
// registration's data folder; with --dns and no --data the run registers
// with the application's data-files folder, as quorvane dns does, so that the
// next run answers from the cache and `quorvane dns flush --app DIR` empties
// it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/ReportRunSession.h"

namespace quorvane {

struct AnalyzeDnsOptions {
    int lookup = -1;  // the profile's DNSLookup for this run; -1 keeps the profile's own
    bool verbose = false;
};

// Reads --dns[=1|2] and --verbose from a command's line.
void ReadAnalyzeDnsOptions(const CommandLine& line, AnalyzeDnsOptions* options);

// The reverse DNS of one run: the data folder chosen before the
// registration, the profile's choice set before the run is made, and with
// --verbose the look-ups collected while the run makes them (the trace is
// removed again when this goes away; it must go before the session).
class AnalyzeDns {
public:
    explicit AnalyzeDns(const AnalyzeDnsOptions& options) : options_(options) {}
    ~AnalyzeDns();
    AnalyzeDns(const AnalyzeDns&) = delete;
    AnalyzeDns& operator=(const AnalyzeDns&) = delete;

    // Installs the two steps below into the run's request.
    void Hook(ReportRunSession::Request* request);
    // With --dns and no data folder given: the session's data folder becomes
    // the data-files folder of its application folder (the engine's own
    // without one).
    void PrepareSession(const EngineExports& fn, EngineSession::Options* session) const;
    // Sets the profile's DNSLookup (when --dns was given), installs the trace
    // (--verbose) and, when the run is to look names up but the engine has no
    // network libraries, says on stderr that hosts are counted as logged.
    void PrepareRun(const EngineExports& fn, AnalysisProfile* profile, const EngineSession& session);
    // With --verbose: "reverse DNS: N look-ups" and a line per look-up
    // ("  ADDRESS  NAME", "(no name)" or "(timed out)" instead of a name).
    void Print(FILE* out) const;

private:
    static void Told(void* context, const char* address, const char* name, int32_t result);

    AnalyzeDnsOptions options_;
    const EngineExports* traced_ = nullptr;  // the exports the trace is installed through
    std::vector<std::string> lookups_;
};

}  // namespace quorvane
