// Exports of both engines with memory running out inside them: each answers
// its failure value, and with the n-th allocation failing, for every n up to
// the last one the export makes, it answers either its failure value or its
// full result, crashes nothing and leaks nothing (the sanitizer build checks
// the leaks). The engines are opened through the host's binding; this
// program's operator new (FailingAllocator.cpp) is the one they allocate
// with.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/EngineLibrary.h"
#include "tests/allocation/FailingAllocator.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

using quorvane::EngineExports;
using quorvane::EngineLibrary;

// One export called the way a host calls it. `call` answers a number that
// tells success from failure (a status, or whether a pointer or a text came
// back); `release` frees what a successful call handed over, with memory
// available again.
struct ExportCase {
    const char* name;
    bool webOnly;
    // Whether every single failing allocation can be tried: not where the
    // export lists a folder, since the standard library's folder iterator
    // ends the process when its own allocation fails (libstdc++ 12).
    bool sweep;
    std::function<int64_t()> call;
    int64_t failure;  // what `call` answers when the export failed
    std::function<void()> release = [] {};
};

class ExportAllocation : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok()) << engine_.error();
        stream_ = engine_.stream();
        std::filesystem::create_directories(app_ / (stream_ ? "qvm_stream/datfiles" : "qvm_log/datfiles"));
        std::filesystem::create_directories(app_ / "data");
        ASSERT_NE(0, zan()->ZAN_InitApplicationPath(app_.path().c_str()));
        slot_ = zan()->ZAN_Register((app_ / "data/").c_str(), 0, 0, nullptr, nullptr, "", 0, nullptr, nullptr);
        ASSERT_NE(0xFFFF, slot_);
        servers_ = zan()->ServerList_New();
        zan()->ServerList_AddServer(servers_, "LocalMachine", "/var/log/httpd/www.example.com/access_log", "", "");
        zan()->FilterStringToStruct("*.example.com 10.0.0.1-10.0.0.9 \"lab host\"", &users_, 1);
        pages_ = zan()->EntryPageFilter_New("/shop/index.html /cart/");
    }

    void TearDown() override {
        if (!engine_.ok()) return;
        zan()->ServerList_Free(servers_);
        zan()->FreeFilterStrings(users_);
        zan()->EntryPageFilter_Free(pages_);
        if (slot_ != 0xFFFF) zan()->ZAN_DeRegister(slot_);
    }

    const EngineExports* zan() const { return &engine_.exports(); }

    std::vector<ExportCase> Cases() {
        const EngineExports& e = engine_.exports();
        std::string profile = qvtest::FixturePath("profile/0000000A.wlp");
        std::string filters = qvtest::FixturePath("filters/old-hourday.wlp");
        std::string log = qvtest::FixturePath("logs/times.log");
        std::string config = app_ / "data/settings.ini";
        return {
            {"ServerList_GetDisplayName", false, true,
             [&, this] {
                 e.ServerList_GetDisplayName(servers_, text_);
                 return int64_t(std::strlen(text_));
             },
             0},
            {"ZAN_GetEngineSetting", false, true,
             [&, this] { return int64_t(e.ZAN_GetEngineSetting(0, text_, 64, text_ + 64, 256)); }, 0},
            {"ZAN_ReadProfile", true, true,
             [&, this, profile] { return int64_t((read_ = e.ZAN_ReadProfile(profile.c_str(), nullptr)) != nullptr); }, 0,
             [&, this] { e.AnalysisProfile_Free(std::exchange(read_, nullptr)); }},
            {"ZAN_CreateZanthEntry", false, false,
             [&, this] {
                 created_ = e.AnalysisProfile_New();
                 return created_ ? int64_t(e.ZAN_CreateZanthEntry(created_)) : int64_t(ZANTHENTRY_FAILED);
             },
             ZANTHENTRY_FAILED, [&, this] { e.AnalysisProfile_Free(std::exchange(created_, nullptr)); }},
            {"ZAN_ReadFilterFile", false, true,
             [&, this, filters] { return int64_t(e.ZAN_ReadFilterFile(filters.c_str(), &filterList_)); }, -1,
             [&, this] { e.FreeFilters(std::exchange(filterList_, nullptr)); }},
            {"AddressFiltersStructsToString", true, true,
             [&, this] {
                 e.AddressFiltersStructsToString(users_, nullptr, nullptr, text_, sizeof text_);
                 return int64_t(std::strlen(text_));
             },
             0},
            {"EntryPageFilter_ToString", false, true,
             [&, this] {
                 e.EntryPageFilter_ToString(pages_, text_, sizeof text_);
                 return int64_t(std::strlen(text_));
             },
             0},
            {"ConfigCache_Open", false, true, [&, config] { return int64_t(e.ConfigCache_Open(config.c_str())); }, 0,
             [&, config] { e.ConfigCache_Close(config.c_str()); }},
            {"NormalizeLogPath", true, true,
             [&, this] {
                 std::strcpy(text_, "..\\logs\\ex%yy%%mm%%dd%.log");
                 e.NormalizeLogPath(text_, "/srv/site/");
                 return int64_t(std::strcmp(text_, "..\\logs\\ex%yy%%mm%%dd%.log") != 0);
             },
             0},
            {"ZAN_ParseOpen", true, true,
             [&, this, log] { return int64_t((session_ = e.ZAN_ParseOpen(log.c_str())) != nullptr); }, 0,
             [&, this] { e.ZAN_ParseClose(std::exchange(session_, nullptr)); }},
            {"ZAN_LogFile_FindTimeRange", true, true,
             [&, log] {
                 uint64_t start = 0, end = 0;
                 uint32_t first = 0, last = 0;
                 return int64_t(e.ZAN_LogFile_FindTimeRange(log.c_str(), 0, 0xFFFFFFFEu, &start, &end, &first, &last));
             },
             0},
            {"ZAN_LogFile_ReadTimeRange", true, true,
             [&, log] {
                 auto count = [](void*, const ZanParsedRecord*) -> int32_t { return 0; };
                 return int64_t(e.ZAN_LogFile_ReadTimeRange(log.c_str(), 0, 0xFFFFFFFEu, count, nullptr));
             },
             -1},
        };
    }

    qvtest::TempDir app_;
    EngineLibrary engine_{GetParam(), qvtest::LibraryDir()};
    bool stream_ = false;
    uint16_t slot_ = 0xFFFF;
    ServerList* servers_ = nullptr;
    FilterString* users_ = nullptr;
    EntryPageFilter* pages_ = nullptr;
    // What the calls hand back.
    char text_[1024] = {};
    AnalysisProfile* read_ = nullptr;
    AnalysisProfile* created_ = nullptr;
    ProfileFilter* filterList_ = nullptr;
    void* session_ = nullptr;
};

TEST_P(ExportAllocation, EveryExportAnswersItsFailureValueWhenNoMemoryIsLeft) {
    for (ExportCase& c : Cases()) {
        if (c.webOnly && stream_) continue;
        SCOPED_TRACE(c.name);
        int64_t succeeded = c.call();
        c.release();
        ASSERT_NE(c.failure, succeeded) << "the export fails with memory to spare";
        int64_t answer;
        int64_t failures;
        {
            qvtest::FailingAllocations failing;
            answer = c.call();
            failures = failing.failures();
        }
        c.release();
        EXPECT_GT(failures, 0) << "the export made no allocation";
        EXPECT_EQ(c.failure, answer);
    }
}

TEST_P(ExportAllocation, EveryAllocationThatFailsGivesTheFailureValueOrTheFullResult) {
    for (ExportCase& c : Cases()) {
        if ((c.webOnly && stream_) || !c.sweep) continue;
        SCOPED_TRACE(c.name);
        int64_t succeeded = c.call();
        c.release();
        for (int64_t successes = 0;; ++successes) {
            SCOPED_TRACE("allocations before the failing one: " + std::to_string(successes));
            int64_t answer;
            int64_t failures;
            {
                qvtest::FailingAllocations failing(successes);
                answer = c.call();
                failures = failing.failures();
            }
            c.release();
            if (failures == 0) {
                EXPECT_EQ(succeeded, answer);
                break;
            }
            if (answer != c.failure) {
                EXPECT_EQ(succeeded, answer);
            }
            ASSERT_LT(successes, 100000) << "the export does not finish";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ExportAllocation,
                         ::testing::Values(quorvane::kWebEngine, quorvane::kStreamEngine),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == quorvane::kWebEngine ? "Web" : "Stream");
                         });

}  // namespace
