// Test fixture for reading logs through an engine of the test's own (the
// engine fixture's folders): UTC, plain success codes and the system's date
// order while the test runs; the record pool, the held configuration files
// and those settings are given back afterwards. Fixtures built on it free
// their own objects first and then call LogReadingTestFixture::TearDown.
#pragma once

#include <cstdlib>
#include <ctime>

#include "foundation/EngineTestFixture.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"
#include "logsource/zanrec.h"
#include "zanthor/ConfigCache.h"

ZAN_NAMESPACE_BEGIN

class LogReadingTestFixture : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ResetLogTimeZone();
        SetSuccessReturnCodes("");
    }
    void TearDown() override {
        ConfigCache_CloseAll();
        SetSuccessReturnCodes(nullptr);
        ZanRecord_FreePool();
    }
};

ZAN_NAMESPACE_END
