// Helpers shared by the line-parser tests: an engine of the test's own with
// fixed host texts and settings, plain success codes, and a record from the
// pool with a line attached.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/Engine.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

class LogParseTest : public ::testing::Test {
protected:
    LogParseTest() : scope_(engine) {
        engine.ReplaceDefaultLabels("No Domain", "No Type", "No Country");
    }
    void SetUp() override {
        SetTimeZone("UTC");
        SetSuccessReturnCodes("");
    }
    void TearDown() override {
        for (ZanRecord* record : records_) ZanRecord_Free(record);
        SetSuccessReturnCodes(nullptr);
        SetTimeZone("UTC");
    }

    static void SetTimeZone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        ResetLogTimeZone();
    }

    // A record holding line (a copy), as the line reader attaches it.
    ZanRecord* Attached(const std::string& line) {
        ZanRecord* record = ZanRecord_Alloc();
        records_.push_back(record);
        EXPECT_EQ(ZanRecord_Attach(record, line.data(), static_cast<uint32_t>(line.size())), 1);
        record->wLogFormat = 2;
        return record;
    }

    static std::string Str(const char* text) { return text ? text : "(null)"; }

    // "YYYY-MM-DD hh:mm:ss" of a time counted as UTC.
    static std::string UtcText(uint32_t time) {
        time_t t = time;
        struct tm fields;
        gmtime_r(&t, &fields);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
        return text;
    }

    Engine engine;

private:
    ScopedEngine scope_;
    std::vector<ZanRecord*> records_;
};

ZAN_NAMESPACE_END
