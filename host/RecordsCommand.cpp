// quorvane records: the records of a time range of all of a profile's logs
// as one stream in time order, the way a report run reads them: the logs of
// several servers interleave, each log's records keep their order in the
// log (one more than 30 seconds out of line is handed on where it stands),
// and long runs of one time are marked. With --stream the streaming-media
// engine reads the profile (of its own profile folder) and each record
// shows its flags word and media block behind the bytes.
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "host/Command.h"
#include "host/RecordText.h"
#include "host/ScanCommand.h"
#include "host/SharedOptions.h"
#include "zanthor/HitRecord.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = "[--app DIR] [--data DIR] [--stream] PROFILE FROM TO";

int RunRecords(const std::vector<std::string>& args) {
    EngineSession::Options options;
    options.network = false;
    std::vector<std::string> positional;
    CommandLine line;
    if (!ReadProfileCommandLine("records", args, &options, &positional, &line) || positional.size() != 3)
        return UsageError("records");
    const bool stream = line.Has("--stream");
    uint32_t from = 0, to = 0;
    if (!ParseUtcTime(positional[1], &from) || !ParseUtcTime(positional[2], &to)) {
        std::fprintf(stderr, "quorvane records: times are \"YYYY-MM-DD[ HH:MM[:SS]]\" (UTC) or seconds\n");
        return 2;
    }
    if (from > to) {
        std::fprintf(stderr, "quorvane records: FROM is later than TO\n");
        return 2;
    }
    EngineLibrary engine(stream ? kStreamEngine : kWebEngine);
    auto session = OpenSession("records", engine, options);
    if (!session) return 1;
    ScannedProfile scanned(engine.exports());
    if (stream) scanned.SetProfileExtension("slp");
    if (!scanned.Open("records", positional[0])) return 1;
    // A log the scan could not read (a refused ODBC table, an archive that
    // cannot be unpacked) leaves its records out: no complete answer.
    const bool logUnreadable = (scanned.result() & 16) != 0;
    uint32_t opened = 0;
    void* run = engine->ZAN_LogList_OpenRange(scanned.profile(), from, to, &opened);
    if (!run) {
        std::fprintf(stderr, "quorvane records: out of memory\n");
        return 1;
    }
    uint64_t count = 0;
    ZanLogListRecord record;
    int32_t answer = 0;
    while ((answer = engine->ZAN_LogList_ReadNext(run, &record)) == 3) {
        ++count;
        const ZanParsedRecord& r = record.record;
        const bool sameTime = (r.flags & REC_SAMETIME) != 0;
        if (stream)
            std::printf("%s [%u] %s %s %s %u %u %s%s\n", UtcTimeText(r.time).c_str(), static_cast<unsigned>(record.server),
                        OrDash(r.host), OrDash(r.methodText), OrDash(r.url), r.status, r.bytes,
                        MediaBlockText(r).c_str(), sameTime ? " same-time" : "");
        else
            std::printf("%s [%u] %s %s %s %u %u%s\n", UtcTimeText(r.time).c_str(), static_cast<unsigned>(record.server),
                        OrDash(r.host), OrDash(r.methodText), OrDash(r.url), r.status, r.bytes,
                        sameTime ? " same-time" : "");
    }
    engine->ZAN_LogList_Close(run);
    std::fprintf(stderr, "records: %" PRIu64 " from %u file%s\n", count, opened, opened == 1 ? "" : "s");
    if (answer == 0) {
        std::fprintf(stderr,
                     "quorvane records: a log could not be read to its end; the records behind it are missing\n");
        return 1;
    }
    if (logUnreadable) {
        std::fprintf(stderr, "quorvane records: a log could not be read; its records are missing\n");
        return 1;
    }
    return 0;
}

const std::vector<Option> kRecordsOptions = {
    shared::kApp,
    {"--data", "DIR",
     "the data folder of the registration: caches, download lists, work files (default: with --stream "
     "APP/qvm_stream/datfiles/, where the streaming-media engine keeps its profiles; without it a scratch "
     "folder removed at the end)"},
    shared::kStream};

QUORVANE_COMMAND("records", kUsage, "print the records from FROM to TO (\"YYYY-MM-DD[ HH:MM[:SS]]\" UTC, or seconds) of a profile's logs, merged in time order",
                 RunRecords, kRecordsOptions);

}  // namespace
}  // namespace quorvane
