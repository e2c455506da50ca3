// Test fixture for the results database: a registered engine in a scratch
// application folder (its error display collected), a profile with a
// results database in files, and helpers for the period index on disk.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/CalendarFields.h"
#include "foundation/EngineTestFixture.h"
#include "profile/AnalysisProfile.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFile.h"

ZAN_NAMESPACE_BEGIN

class FleetbaseTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        qvtest::WriteFile(stringFile(), qvtest::ReadFile(stringFile()) + "5628=Jan\n5629=Feb\n5630=Mar\n5631=Apr\n5632=May\n5633=Jun\n5634=Jul\n"
                                        "5635=Aug\n5636=Sep\n5637=Oct\n5638=Nov\n5639=Dec\n");
        Messages().clear();
        slot = Register(0, nullptr, nullptr, &CollectMessage);
        ASSERT_NE(slot, kFailure16);
        profile = NewProfile("00000001");
    }
    void TearDown() override {
        while (FleetbaseUseCount() > 0) CloseOpenFleetbaseDatabase();
        if (slot != kFailure16) engine.DeRegister(slot);
    }

    // A profile of that name with a results database in files.
    ProfilePtr NewProfile(const char* name) {
        ProfilePtr p(AnalysisProfile_New());
        std::snprintf(p->Name, sizeof p->Name, "%s", name);
        p->FleetbaseFlag = 1;
        return p;
    }
    // Gives the profile the log span first..last.
    static void SetLogs(AnalysisProfile* p, uint32_t first, uint32_t last) {
        p->FirstRecordTime.Seconds = first;
        p->LastRecordTime.Seconds = last;
    }

    std::string daily(const AnalysisProfile* p = nullptr) const {
        return FleetbaseKindFolder(p ? *p : *profile, kDailyPeriods);
    }
    std::string master(const AnalysisProfile* p = nullptr) const { return PathIn(daily(p), kMasterFileName); }

    // Seconds since 1970 of a UTC date and time.
    static uint32_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second);
        return static_cast<uint32_t>(timegm(&fields));
    }

    // The records of a sound index on disk (none when it is not sound).
    static std::vector<FleetbasePeriodEntry> Records(const std::string& path) {
        MasterFileContents contents = ReadMasterFile(path);
        EXPECT_EQ(contents.state, MasterFileState::Sound) << path << ": " << contents.problem;
        return contents.entries;
    }

    // Messages shown through the host's error display, as "title: text".
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static int CollectMessage(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
        Messages().push_back(std::string(title ? title : "") + ": " + (message ? message : ""));
        return 0;
    }

    ProfilePtr profile;
    uint16_t slot = kFailure16;
};

ZAN_NAMESPACE_END
