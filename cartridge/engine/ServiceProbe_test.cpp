/*
 * Polls services through RunProbe while a table of unit states stands in for the machine's service
 * manager. The fixture installs the table, Run builds a target and returns the result with the
 * message, and the tests either fill in unit states or make a chosen step fail.
 */
#include "cartridge/engine/ServiceProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/features/Features.h"
#include "platform/services/ServiceManager.h"

namespace {

using namespace qvm;
using qv::services::ServiceStep;

class ServiceProbeTest : public ::testing::Test {
protected:
    void SetUp() override { qv::services::SetServiceBackendForTesting(&table_); }
    // The backend points into this fixture, so it has to be taken out before table_ is destroyed.
    void TearDown() override { qv::services::SetServiceBackendForTesting(nullptr); }
    struct Poll {
        int result;
        std::string message;
    };
    Poll Run(const std::string& service, int lastResult = 1, const std::string& machine = "") {
        ProbeTarget target;
        target.Type = kNtService;
        target.HostPath = service;
        target.HostDesc = machine;
        target.LastResult = lastResult;
        // Set only so that the failure test can check that the password stays out of the messages.
        target.Password = "Unit-Pass-9";
        // Filled in beforehand, so a test can tell a message the probe left alone from one it
        // wrote.
        char message[128] = "0 OK";
        const int result = RunProbe(target, message, sizeof message);
        return {result, message};
    }
    qv::services::TableServiceBackend table_;
};

TEST_F(ServiceProbeTest, StatesAndTheStartPendingRule) {
    table_.Set("web.service", "active");
    table_.Set("db.service", "inactive");
    table_.Set("cache.service", "failed");
    table_.Set("queue.service", "activating");
    table_.Set("mail.service", "reloading");
    table_.Set("dbus.socket", "active");
    // "web" finds web.service while "dbus.socket" keeps its own suffix; queue is starting, so it
    // gives 1 after 1 and 0 after 0.
    struct {
        const char* service;
        int lastResult;
        int result;
    } cases[] = {
        {"web", 1, 1},           {"web.service", 0, 1}, {"db", 1, 0},   {"cache", 1, 0},
        {"queue", 1, 1},         {"queue", 0, 0},       {"mail", 0, 1}, {"dbus.socket", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " after " + std::to_string(c.lastResult));
        Poll poll = Run(c.service, c.lastResult);
        EXPECT_EQ(poll.result, c.result);
        EXPECT_EQ(poll.message, "0 OK");
    }
    EXPECT_TRUE(qv::features::ServiceManagerAvailable());
}

TEST_F(ServiceProbeTest, FailuresCarryTheErrorNumber) {
    Poll poll = Run("no-such-unit.service");
    EXPECT_EQ(poll.result, 0);
    EXPECT_EQ(poll.message, "1060 Failed to Access Service for Status\n");
    // An empty service name ends like an unknown one, with error 1060.
    EXPECT_EQ(Run("").message, "1060 Failed to Access Service for Status\n");

    table_.Set("web.service", "active");
    struct {
        ServiceStep step;
        int error;
        const char* message;
    } cases[] = {
        {ServiceStep::kOpenManager, ENOENT, "2 Failed to Open Service Manager\n"},
        {ServiceStep::kOpenManager, 5, "5 Failed to Open Service Manager\n"},
        {ServiceStep::kAccessService, 5, "5 Failed to Access Service for Status\n"},
        {ServiceStep::kQueryStatus, ETIMEDOUT, "110 Failed to Query Service Status\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The unit web.service exists in the table, so the error can come only from the step made
        // to fail here.
        table_.Fail(c.step, c.error);
        poll = Run("web", 1, "other-machine");
        EXPECT_EQ(poll.result, 0);
        EXPECT_EQ(poll.message, c.message);
        EXPECT_EQ(poll.message.find("Unit-Pass-9"), std::string::npos);
    }
}

}  // namespace
