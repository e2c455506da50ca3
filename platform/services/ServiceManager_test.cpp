/*
 * Checks how service names and systemd states are mapped, and how queries and restarts report the
 * step at which they failed. The table-driven tests put a TableServiceBackend in place, call
 * QueryService or RestartService, then look at what the table recorded. The installed backend is
 * shared between tests, so those tests put null back before their table is destroyed. The tests
 * against the real bus install no backend and skip themselves according to whether a system bus
 * can be opened.
 */
#include "platform/services/ServiceManager.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <string>

namespace {

using namespace qv::services;

TEST(ServiceManager, UnitNamesAndStates) {
    struct {
        const char* service;
        const char* unit;
    } names[] = {
        {"dbus", "dbus.service"},          {"dbus.service", "dbus.service"}, {"dbus.socket", "dbus.socket"},
        {"getty@tty1", "getty@tty1.service"}, {"my.app", "my.app.service"},   {"tmp.mount", "tmp.mount"},
        {"", ""},
    };
    // A dot alone does not make a suffix: "my.app" becomes "my.app.service", while "tmp.mount"
    // already ends in a unit type and stays as it is. The empty name stays empty instead of
    // becoming ".service".
    for (const auto& n : names) EXPECT_EQ(UnitName(n.service), n.unit) << n.service;

    struct {
        const char* activeState;
        ServiceState state;
    } states[] = {
        {"active", ServiceState::kRunning},    {"activating", ServiceState::kStartPending},
        {"inactive", ServiceState::kStopped},  {"failed", ServiceState::kStopped},
        {"reloading", ServiceState::kOther},   {"deactivating", ServiceState::kOther},
        {"", ServiceState::kOther},
    };
    // "deactivating" is kOther and not kStopped, so a unit on its way down is not yet taken for a
    // stopped one; "failed" does count as stopped.
    for (const auto& s : states) EXPECT_EQ(StateOfActiveState(s.activeState), s.state) << s.activeState;
}

TEST(ServiceManager, MalformedNamesAreServicesThatDoNotExist) {
    TableServiceBackend table;
    SetServiceBackendForTesting(&table);
    // The 300 characters exceed the 255 that systemd allows in a unit name, and ".service" has a
    // suffix with nothing before it.
    for (const std::string& name : {std::string(), std::string("a b"), std::string("../etc"), std::string(".service"),
                                   std::string(300, 'x'), std::string("x\ny")}) {
        ServiceQuery query = QueryService("", name, 1000);
        EXPECT_EQ(query.failed, ServiceStep::kAccessService) << name;
        EXPECT_EQ(query.error, kErrorServiceDoesNotExist) << name;
    }
    // None of them was asked of the manager.
    EXPECT_EQ(table.Queries(), 0);
    SetServiceBackendForTesting(nullptr);
}

bool SystemdReachable() {
    sd_bus* bus = nullptr;
    // A bus can run without systemd on it, so a successful open is not enough and the manager is
    // asked as well.
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_flush_close_unref(bus);
    return ServiceManagerAvailable();
}

// The real service manager, where the machine runs one.
TEST(ServiceManager, RealSystemd) {
    if (!SystemdReachable()) GTEST_SKIP() << "org.freedesktop.systemd1 is not reachable on the system bus";
    // The system bus has just answered, so the unit behind it can be expected to run without any
    // setup.
    ServiceQuery query = QueryService("", "dbus", 5000);
    EXPECT_EQ(query.failed, ServiceStep::kNone) << query.error;
    EXPECT_EQ(query.state, ServiceState::kRunning);
    query = QueryService("", "no-such-unit-of-this-test.service", 5000);
    EXPECT_EQ(query.failed, ServiceStep::kAccessService);
    EXPECT_EQ(query.error, kErrorServiceDoesNotExist);
}

TEST(ServiceManager, WithoutASystemBusTheManagerIsNotAvailable) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) >= 0) {
        // GTEST_SKIP returns from the test, so the connection has to be released before it.
        sd_bus_flush_close_unref(bus);
        GTEST_SKIP() << "this machine has a system bus";
    }
    EXPECT_FALSE(ServiceManagerAvailable());
    ServiceQuery query = QueryService("", "dbus", 1000);
    EXPECT_EQ(query.failed, ServiceStep::kOpenManager);
    // sd-bus reports failures as negative errno values; the query must hand out a positive number.
    EXPECT_GT(query.error, 0);
}

}  // namespace

namespace {

using namespace qv::services;

// Puts a fresh table in place for each test. TearDown runs before table_ is destroyed, so the
// installed pointer does not outlive the table.
class Restart : public ::testing::Test {
protected:
    void SetUp() override { SetServiceBackendForTesting(&table_); }
    void TearDown() override { SetServiceBackendForTesting(nullptr); }
    TableServiceBackend table_;
};

TEST_F(Restart, ARunningUnitIsRestartedByTheManagerAndAStoppedOneOnlyStarted) {
    table_.Set("web.service", "active");
    table_.Set("idle.service", "inactive");
    RestartResult result = RestartService("", "web");
    EXPECT_TRUE(result.started());
    EXPECT_EQ(result.stop, StopOutcome::kRestarted);
    result = RestartService("", "idle");
    EXPECT_TRUE(result.started());
    EXPECT_EQ(result.stop, StopOutcome::kAlreadyStopped);
    // One manager call for each restart: the running unit gets a single "restart", not a stop and
    // a start, and the stopped one gets only "start".
    EXPECT_EQ(table_.Calls(), (std::vector<std::string>{"restart web.service", "start idle.service"}));
    EXPECT_EQ(QueryService("", "idle", 0).state, ServiceState::kRunning);
}

TEST_F(Restart, AUnitThatDoesNotStopWithinTheBoundStillGetsItsStart) {
    // "deactivating" maps to kOther, neither running nor stopped, so the restart has to wait for
    // the unit, and here the wait runs out.
    table_.Set("stuck.service", "deactivating");
    table_.SetStuck("stuck.service", true);
    RestartResult result = RestartService("", "stuck");
    EXPECT_EQ(result.stop, StopOutcome::kBoundPassed);
    EXPECT_TRUE(result.started());
    table_.FailStart(kErrorAccessDenied);
    result = RestartService("", "stuck");
    // A refused start leaves failed at kNone and shows only in error, so a caller who checks
    // failed alone would miss it.
    EXPECT_EQ(result.failed, ServiceStep::kNone);
    EXPECT_EQ(result.error, kErrorAccessDenied);
}

TEST_F(Restart, FailuresBeforeTheStopNameTheirStep) {
    // A unit that does not exist, or a name systemd would refuse.
    for (const char* name : {"missing", "bad name", ""}) {
        SCOPED_TRACE(name);
        RestartResult result = RestartService("", name);
        EXPECT_EQ(result.failed, ServiceStep::kAccessService);
        EXPECT_EQ(result.error, kErrorServiceDoesNotExist);
    }
    // Set after the loop, because from here on the failure to open the manager comes before the
    // lookup of the unit: "web" is not in the table either, yet the step named is kOpenManager.
    table_.Fail(ServiceStep::kOpenManager, 111);
    RestartResult result = RestartService("", "web");
    EXPECT_EQ(result.failed, ServiceStep::kOpenManager);
    EXPECT_EQ(result.error, 111);
    // Covers all four attempts, the three names of the loop and the failed open: none of them led
    // to a start or restart.
    EXPECT_TRUE(table_.Calls().empty());
}

}  // namespace
