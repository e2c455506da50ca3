/*
 * Tests which visits UpdateVisitCloser passes on to the engine's own closer. Two recorders stand
 * in for the collaborators: OwnCloser notes the visitors it is asked to close, RecordedVisits the
 * ends reported to the step. Each case closes the same row twice, first inside a HandedInScope and
 * then after it, so both the rule during a step and the return to plain closing are checked.
 */
#include "analysis/HandedInVisits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/NameTableItem.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace handed_in_visits_test {

struct TestContext : AnalysisContextBase {
    TestContext() : AnalysisContextBase(0, nullptr) {}
};

// The engine's own closer, recording the visitors it closes.
struct OwnCloser final : VisitCloser {
    void Close(AnalysisContextBase*, NameTableItem* visitor) const override { closed.push_back(visitor->name); }
    // Mutable because Close is const in the VisitCloser interface, yet has to record the call.
    mutable std::vector<std::string> closed;
};

// A step's visits, recording each end it is told of.
struct RecordedVisits final : HandedInVisits {
    using HandedInVisits::HandedInVisits;
    void Ended(const NameTableItem& visitor, bool continued) override {
        ended.push_back(std::string(visitor.name) + (continued ? " went on" : " left"));
    }
    std::vector<std::string> ended;
};

// A midnight, 8640000 seconds, so that kDayStart - 1 falls on the day before.
constexpr uint32_t kDayStart = 100 * 86400;

TEST(UpdateVisitCloserTest, AVisitTakenOverClosesHereOnlyWhenTheVisitorHitAgain) {
    struct Case {
        const char* what;
        bool stepVisits;  // the context carries a step's visits
        uint32_t flags;
        uint32_t lastUse;
        std::vector<std::string> ended;
        bool closed;
    };
    // The first two cases sit on either side of the boundary: a last use equal to the day's start
    // counts as going on, one second less does not. The remaining ones vary the flags and the
    // step, and show that kRowHandedIn alone, together with a step on the context, leads to a
    // report.
    const Case cases[] = {
        {"taken over, hit again at the day's start", true, kRowHandedIn, kDayStart, {"v went on"}, true},
        {"taken over, last hit the second before", true, kRowHandedIn, kDayStart - 1, {"v left"}, false},
        {"taken over, other flags beside", true, kRowHandedIn | kRowContinued, kDayStart - 1, {"v left"}, false},
        {"a visitor of the day", true, 0, kDayStart - 1, {}, true},
        {"handed on, not in", true, kRowHandedOn | kRowContinued, kDayStart - 1, {}, true},
        {"no step's visits on the context", false, kRowHandedIn, kDayStart - 1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnCloser own;
        const UpdateVisitCloser closer(&own);
        TestContext context;
        context.visitCloser = &closer;
        RecordedVisits visits(kDayStart);
        char name[] = "v";
        NameTableItem row;
        row.name = name;
        row.flags = c.flags;
        row.lastUse = c.lastUse;
        {
            // Opened even without a step, since a null pointer just leaves the context carrying
            // none.
            HandedInScope during(&context, c.stepVisits ? &visits : nullptr);
            context.visitCloser->Close(&context, &row);
        }
        EXPECT_EQ(c.ended, visits.ended);
        EXPECT_EQ(c.closed ? std::vector<std::string>{"v"} : std::vector<std::string>{}, own.closed);
        // Once the step is over, the same visit closes as the engine's own.
        EXPECT_EQ(nullptr, context.handedIn);
        // Emptied so the second close is judged alone. The row keeps its flags and last use; only
        // the context's missing step makes it close now.
        own.closed.clear();
        context.visitCloser->Close(&context, &row);
        EXPECT_EQ(std::vector<std::string>{"v"}, own.closed);
    }
}

}  // namespace handed_in_visits_test
}  // namespace
ZAN_NAMESPACE_END
