// The end of a period step that both engines share: how the analysis's
// answer becomes the step's state and the period's new resume point, and
// how a step that stores nothing leaves a period with missing data open.
#include "resultsdb/RealtimeUpdate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/Engine.h"

namespace zan {
namespace {
namespace realtime_update_test {

// Day 100 counted from zero: kStart is 8640000, a midnight, and kEnd is 8726399, the day's last
// second and still part of it. kEnd + 1 is therefore the next midnight, the value that the closed
// cases below expect in LastAnalysed.
constexpr uint32_t kStart = 100 * 86400;
constexpr uint32_t kEnd = kStart + 86399;

// Fixes the day so that a case varies the resume point alone. A lastAnalysed of 0 means that the
// day is read from its start.
FleetbasePeriodEntry Period(uint32_t lastAnalysed) {
    FleetbasePeriodEntry entry;
    entry.Start = kStart;
    entry.End = kEnd;
    entry.LastAnalysed = lastAnalysed;
    return entry;
}

class PeriodStepTest : public ::testing::Test {
protected:
    PeriodStepTest() : scope_(engine_) {}
    // engine_ must stay declared before scope_: members are built in declaration order and
    // destroyed in reverse, so the scope takes a finished engine and ends before it does.
    Engine engine_;
    ScopedEngine scope_;
};

// One row of the table: what the analysis answered, and the state and resume point that must
// follow. Rows expecting a state other than kAddAdded leave advanced at 0, which the loop does not
// read.
struct AnalysisCase {
    const char* name;
    uint32_t resumedAfter;  // the period's LastAnalysed as the step works on it
    int added;              // the analysis's answer
    uint32_t last;          // the resume point it gave
    bool abort;             // the host asked to cancel after the analysis
    uint16_t state;
    uint32_t advanced;      // LastAnalysed of the advanced record (for kAddAdded)
};

TEST_F(PeriodStepTest, AnalysisAnswerBecomesStateAndResumePoint) {
    // The resume point expected is the larger of the old one and last, held to kEnd + 1. So last =
    // kEnd gives kEnd + 1, kEnd + 40 gives kEnd + 1 as well, and kStart + 10 against an old kStart
    // + 900 stays at kStart + 900. The analysis answering kAddRecordsNone still moves the point
    // on.
    const AnalysisCase cases[] = {
        {"records up to a second within the day", kStart + 10, kAddRecordsAdded, kStart + 500, false, kAddAdded,
         kStart + 500},
        {"records up to the day's end close it", kStart + 10, kAddRecordsAdded, kEnd, false, kAddAdded, kEnd + 1},
        {"a resume point past the end closes it too", 0, kAddRecordsNone, kEnd + 40, false, kAddAdded, kEnd + 1},
        {"nothing newer leaves the resume point", kStart + 10, kAddRecordsNone, kStart + 10, false, kAddAdded,
         kStart + 10},
        {"the resume point never moves back", kStart + 900, kAddRecordsNone, kStart + 10, false, kAddAdded,
         kStart + 900},
        {"a cancelled analysis", kStart + 10, kAddRecordsCancelled, kStart + 500, false, kAddCancelled, 0},
        {"a cancel asked after the analysis", kStart + 10, kAddRecordsAdded, kStart + 500, true, kAddCancelled, 0},
        {"a failed analysis", kStart + 10, kAddRecordsFailed, kStart + 500, false, kAddFailed, 0},
    };
    for (const AnalysisCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The abort request lives in the engine that all the cases share. Without this reset the
        // failed case, which follows the cancelled ones, would start with the request still set.
        engine_.ClearAbort();
        if (c.abort) engine_.RequestAbort();
        ReportRun run;
        // 12345 lies outside the day and no case produces it, so finding it afterwards shows that
        // the record was not written.
        FleetbasePeriodEntry advanced = Period(12345);
        std::string why;
        const FleetbasePeriodEntry work = Period(c.resumedAfter);
        EXPECT_EQ(EndPeriodAnalysis(run, work, false, c.added, c.last, 0, &advanced, &why), c.state);
        if (c.state == kAddAdded) {
            EXPECT_EQ(advanced.LastAnalysed, c.advanced);
            EXPECT_EQ(advanced.Start, kStart);
            EXPECT_EQ(advanced.End, kEnd);
        } else {
            EXPECT_EQ(advanced.LastAnalysed, 12345u) << "a step that does not end keeps no advanced record";
        }
        // Only a failure has a text; a cancel leaves why empty just as success does.
        EXPECT_EQ(why.empty(), c.state != kAddFailed);
    }
    engine_.ClearAbort();
}

TEST_F(PeriodStepTest, FailedAnalysisNamesThePeriodAndTheRunsError) {
    ReportRun run;
    run.errorText = "a log could not be read";
    FleetbasePeriodEntry advanced;
    std::string why;
    EXPECT_EQ(EndPeriodAnalysis(run, Period(0), false, kAddRecordsFailed, 0, 0, &advanced, &why), kAddFailed);
    // The expected text is built with PeriodLabel, so the test fixes the wording around the label
    // but not the label's own format.
    EXPECT_EQ(why, "the records of " + PeriodLabel(kStart) + " could not be analysed: a log could not be read");
}

struct CommitCase {
    const char* name;
    bool stored, missing;
    int more;
    uint16_t state;
    uint32_t lastAnalysed;
};

TEST_F(PeriodStepTest, CommitSetsStateAndKeepsAPeriodWithMissingDataOpen) {
    // more decides the state before stored does: kAddMore is expected both with and without a
    // write. The resume point depends on the other two flags, and goes to 0 only when data are
    // missing and nothing was stored, so that the next step reads the whole day.
    const CommitCase cases[] = {
        {"stored", true, false, 0, kAddWritten, kStart + 500},
        {"stored, the logs go on", true, false, 1, kAddMore, kStart + 500},
        {"stored over missing data", true, true, 0, kAddWritten, kStart + 500},
        {"nothing added", false, false, 0, kAddNothing, kStart + 500},
        {"nothing added over missing data", false, true, 0, kAddNothing, 0},
        {"nothing added over missing data, the logs go on", false, true, 1, kAddMore, 0},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry starts at kStart + 10, which is neither of the expected results (kStart + 500
        // and 0), so each case proves that the entry was really replaced.
        FleetbasePeriodEntry entry = Period(kStart + 10);
        uint16_t state = 0;
        EXPECT_EQ(CommitPeriodStep(c.stored, c.missing, c.more, Period(kStart + 500), &state, &entry), 1);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(entry.LastAnalysed, c.lastAnalysed);
    }
}

TEST_F(PeriodStepTest, MissingDataReadsTheDayAgainFromItsStart) {
    EXPECT_EQ(PeriodToWork(Period(kStart + 10), false).LastAnalysed, kStart + 10);
    EXPECT_EQ(PeriodToWork(Period(kStart + 10), true).LastAnalysed, 0u);
}

TEST_F(PeriodStepTest, StopKeepsTheFirstErrorTextAndSetsTheState) {
    uint16_t state = 0;
    std::string error = "earlier";
    EXPECT_EQ(StopPeriodStep(kAddCancelled, "", &state, &error), 0);
    EXPECT_EQ(state, kAddCancelled);
    EXPECT_EQ(error, "earlier") << "a stop without a text leaves the caller's text";
    // The error pointer may be null even when there is a text to report; the state is set all the
    // same.
    EXPECT_EQ(StopPeriodStep(kAddWriteFailed, "the disk is full", &state, nullptr), 0);
    EXPECT_EQ(state, kAddWriteFailed);
}

}  // namespace realtime_update_test
}  // namespace
}  // namespace zan
