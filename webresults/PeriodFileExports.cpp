// ZAN_ResultsDatabase_ReadPeriodFile of zanthor/ResultsDatabase.h: the web
// engine's period files read for display.
#include "foundation/Flavor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commerce/ROIStoredState.h"
#include "customanalysis/QueryPairStore.h"
#include "webanalysis/AnalyzeRunHandle.h"
#include "analysis/ReportTableDescriptors.h"
#include "platform/fs/Path.h"
#include "qv/ExportGuard.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "webresults/PeriodContext.h"
#include "webresults/PeriodFile.h"
#include "zanthor/ResultsDatabase.h"

namespace {

// Gives callers with a C interface three ways to work with stored days: a numeric summary of a
// period file, a text description of its two optional blocks, and the storing of one day from an
// analysis run. Each entry point checks its pointers first, then does its work inside qv::Guarded
// with its own failure value. The summary is read into local tables, the 32-slot counters are
// folded into totals, and the tables are released before returning. Results go only into the
// caller's memory, so nothing is kept here between calls.
uint32_t Sum(const uint32_t (&slots)[32]) {
    uint32_t total = 0;
    for (uint32_t v : slots) total += v;
    return total;
}

// The bytes are added onto the field already in the summary, so the caller must have zeroed it
// first. Tables the record lacks leave their fields at zero.
void Summarize(const zan::TemplateTables& b, const zan::SummaryTable& carry, ZanPeriodFileSummary* s) {
    s->Version = b.version;
    s->DayStart = b.dayStart;
    s->Hits = Sum(b.hitsBySlot);
    s->Visits = Sum(b.visitsBySlot);
    s->PageViews = b.pageViews;
    s->FailedHits = Sum(b.failedHitsBySlot);
    s->CachedHits = Sum(b.cachedHitsBySlot);
    s->HomePageHits = Sum(b.homePageHitsBySlot);
    for (double v : b.bytesBySlot) s->Bytes += v;
    s->FormSubmissions = b.formSubmissions;
    s->FailedFormSubmissions = b.failedFormSubmissions;
    s->TimedVisits = b.timedVisits;
    s->VisitSeconds = b.visitSeconds;
    s->Status400 = b.status400Count;
    s->Status401 = b.status401Count;
    s->Status402 = b.status402Count;
    s->Status403 = b.status403Count;
    s->Status404 = b.status404Count;
    s->Status500 = b.status500Count;
    s->Status501 = b.status501Count;
    s->Status502 = b.status502Count;
    s->Status503 = b.status503Count;
    for (uint32_t n = 0; n < zan::kReportTableCount && b.tables; ++n) {
        // Rows held in the table and the table's own count are reported separately, as the two can
        // differ.
        s->TableRows[n] = static_cast<uint32_t>(b.tables[n].items.size());
        s->TableCount[n] = b.tables[n].count;
    }
    if (b.visitorTable) {
        s->VisitorRows = static_cast<uint32_t>(b.visitorTable->items.size());
        s->VisitorCount = b.visitorTable->count;
    }
    s->CompanionRows = static_cast<uint32_t>(carry.items.size());
}

}  // namespace

int32_t ZAN_ResultsDatabase_ReadPeriodFile(const char* path, ZanPeriodFileSummary* summary) {
    if (!summary) return zan::kPeriodCannotOpen;
    std::memset(summary, 0, sizeof *summary);
    // Set before the path is checked, so a null path still leaves a zeroed summary with a valid
    // result.
    summary->Result = zan::kPeriodCannotOpen;
    if (!path) return summary->Result;
    return qv::Guarded(zan::kPeriodBad, [&]() -> int32_t {
        std::string file = qv::fs::ResolvePath(path);
        // The day comes from the file's name; another name reads as a day
        // without a companion.
        std::string name = file.substr(qv::fs::FolderOf(file).size());
        uint32_t start = 0;
        zan::FleetbasePeriodEntry entry;
        if (zan::IsPeriodFileName(name, &start)) {
            entry = zan::NewPeriodEntry(start);
            // No database entry is at hand, so one is built from the day in the name. A last
            // analysed time just past the end is not before the start, which is how a period that
            // holds data is recognised.
            entry.LastAnalysed = entry.End + 1;
        }
        struct stat info;
        // When stat fails the size stays 0 and the reader below decides the result.
        if (::stat(file.c_str(), &info) == 0) summary->FileSize = static_cast<uint32_t>(info.st_size);

        zan::TemplateTables block;
        zan::SummaryTable* carry = zan::SummaryTable_NewArray(1);
        if (!carry) return summary->Result = zan::kPeriodBad;
        // The empty members mean no optional analyses: stored commerce and query blocks are passed
        // over, yet their offsets still come back in found.
        zan::PeriodTables tables{&block, carry, {}, {}, {}, {}, {}};
        zan::PeriodReadInfo found;
        // Mode 1 picks the companion named after this same day, not the following one.
        summary->Result = zan::ReadFleetbasePeriodFile(entry, file, tables, 1, &found);
        if (summary->Result == zan::kPeriodRead) {
            summary->RecordOffset = found.recordOffset;
            summary->CommerceOffset = found.commerceOffset;
            summary->QueryPairOffset = found.queryPairOffset;
            summary->HeaderVersion = found.headerVersion;
            summary->CompanionRead = found.companionRead ? 1 : 0;
            Summarize(block, *carry, summary);
        }
        // Runs after failed reads too. The array holding carry is deleted last because the call
        // before it still uses the table.
        zan::TemplateTables_FreeTables(&block, carry, false);
        zan::SummaryTable_DeleteArray(carry);
        return summary->Result;
    });
}

// Answers the full length of the description even when the buffer is too small, or -1 on failure.
// With 300 characters and a textSize of 100, 99 are copied plus the zero and 300 is returned, so a
// null text can be used to ask for the size.
int32_t ZAN_ResultsDatabase_DescribePeriodBlocks(const char* path, char* text, uint32_t textSize) {
    if (text && textSize) text[0] = '\0';
    if (!path) return -1;
    return qv::Guarded(int32_t{-1}, [&]() -> int32_t {
        std::ifstream in(qv::fs::ResolvePath(path), std::ios::binary);
        if (!in) return -1;
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // A complete header guarantees that the offsets at bytes 4 and 8 can be read.
        if (bytes.size() < zan::kPeriodHeaderSize) return -1;
        const uint32_t commerce = zan::DecodeFixed32(bytes.data() + 4);
        const uint32_t pairs = zan::DecodeFixed32(bytes.data() + 8);
        const zan::ByteReader image(bytes.data(), bytes.size());
        std::string out;
        if (commerce && commerce < bytes.size()) {
            // The commerce block runs to the query block if that starts later within the file,
            // otherwise to the end. With commerce at 5000 and a file of 12000 bytes, pairs at 9000
            // gives 4000 bytes, and pairs at 0 gives 7000.
            const size_t end = pairs > commerce && pairs <= bytes.size() ? pairs : bytes.size();
            zan::ByteReader block = image.Sub(commerce, end - commerce);
            zan::qvROIStoredState stored;
            out += zan::ROIStoredState_Read(block, &stored) ? zan::ROIStoredState_Describe(stored)
                                                            : std::string("commerce block: (damaged)\n");
        } else {
            out += "commerce block: none\n";
        }
        if (pairs && pairs < bytes.size()) {
            zan::ByteReader block = image.Sub(pairs, bytes.size() - pairs);
            if (!zan::QueryPairTables_Describe(block, &out)) out += "(damaged)\n";
        } else {
            out += "two-parameter block: none\n";
        }
        if (text && textSize) {
            const size_t n = std::min<size_t>(out.size(), textSize - 1);
            std::memcpy(text, out.data(), n);
            text[n] = '\0';
        }
        return static_cast<int32_t>(std::min<size_t>(out.size(), INT32_MAX));
    });
}

int32_t ZAN_ResultsDatabase_StoreDay(ZanAnalyzeRun* handle, uint32_t day, ZanStoredDay* stored, char* error,
                                     uint32_t errorSize) {
    std::string text;
    auto report = [&](int32_t result) {
        if (error && errorSize) {
            size_t n = std::min<size_t>(text.size(), errorSize - 1);
            std::memcpy(error, text.data(), n);
            error[n] = '\0';
        }
        return result;
    };
    // A view of a report run is stored before the host's record loop; an
    // own run before it was stepped to its end.
    const bool done = handle && handle->run && (handle->owned ? handle->finished : handle->run->summaryDone);
    if (!stored || !handle || !handle->run || handle->failed || done) {
        text = "the run cannot be analysed (already analysed or failed)";
        return report(0);
    }
    // Cleared only once the run is accepted: a refused call leaves the caller's record untouched,
    // a failed store leaves it zeroed.
    std::memset(stored, 0, sizeof *stored);
    return qv::Guarded(int32_t{0}, [&]() -> int32_t {
        // Hides the outer flag of the same name; from here on it is the stored day's result.
        zan::StoredDay done;
        if (zan::StoreDayPeriod(handle->run.get(), day, &done, &text) != zan::kMergeDone) return report(0);
        std::snprintf(stored->DataFile, sizeof stored->DataFile, "%s", done.entry.DataFile);
        stored->Start = done.entry.Start;
        stored->End = done.entry.End;
        stored->LastAnalysed = done.entry.LastAnalysed;
        stored->Records = done.records;
        std::snprintf(stored->Path, sizeof stored->Path, "%s", done.path.c_str());
        return report(1);
    });
}
