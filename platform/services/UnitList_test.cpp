#include "platform/services/UnitList.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/TempDir.h"

namespace {

using qv::services::UnitEntry;

std::vector<std::string> Names(const std::vector<UnitEntry>& units) {
    std::vector<std::string> names;
    for (const UnitEntry& u : units) names.push_back(u.name);
    return names;
}

TEST(UnitList, TheStandInListsAHostsOwnUnitsElseTheSharedOnesAndRefusesUnreachableHosts) {
    qv::services::TableUnitLister table;
    table.Add("", "cron.service", "Cron");
    table.Add("far", "web.service", "Web");
    table.Refuse("down");
    qv::services::SetUnitListerForTesting(&table);
    std::vector<UnitEntry> units;
    int error = 0;
    EXPECT_TRUE(qv::services::ListServiceUnits("", 1000, &units, &error));
    EXPECT_EQ(Names(units), (std::vector<std::string>{"cron.service"}));
    // List appends, so without this the names of the first host would show up in the second
    // result.
    units.clear();
    EXPECT_TRUE(qv::services::ListServiceUnits("far", 1000, &units, &error));
    EXPECT_EQ(Names(units), (std::vector<std::string>{"web.service"}));
    units.clear();
    // "near" has no units of its own and was not refused, so it gets those added for the empty
    // host.
    EXPECT_TRUE(qv::services::ListServiceUnits("near", 1000, &units, &error));
    EXPECT_EQ(Names(units), (std::vector<std::string>{"cron.service"}));
    units.clear();
    EXPECT_FALSE(qv::services::ListServiceUnits("down", 1000, &units, &error));
    EXPECT_EQ(error, EHOSTUNREACH);
    qv::services::SetUnitListerForTesting(nullptr);
}

TEST(UnitList, TheStandInFileKeepsOnlyServiceUnits) {
    qvtest::TempDir dir;
    // One line of each kind: a comment, a service with a description and a CRLF ending, a unit
    // that is not a service, and a service without a tab. Two of the four remain.
    qvtest::WriteFile(dir / "units", "# name and description\ncron.service\tCron daemon\r\nsshd.socket\tSocket\nbare.service\n");
    ::setenv("QUORVANE_UNITS_FILE", (dir / "units").c_str(), 1);
    std::vector<UnitEntry> units;
    int error = 0;
    EXPECT_TRUE(qv::services::ListServiceUnits("", 1000, &units, &error));
    ::unsetenv("QUORVANE_UNITS_FILE");
    // An assertion and not an expectation, because the lines below index both entries.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].name, "cron.service");
    EXPECT_EQ(units[0].description, "Cron daemon");
    EXPECT_EQ(units[1].name, "bare.service");
    EXPECT_EQ(units[1].description, "");
}

TEST(UnitList, TheUsersOwnManagerListsItsServicesOverDBus) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) GTEST_SKIP() << "no user service manager on this machine (no user bus)";
    // This connection was only a probe; the lister opens its own.
    sd_bus_flush_close_unref(bus);
    qv::services::SystemdUnitLister lister(true);
    std::vector<UnitEntry> units;
    int error = 0;
    ASSERT_TRUE(lister.List("", 5000, &units, &error)) << "error " << error;
    // Which units exist depends on the machine, so only the suffix is checked, and an empty list
    // passes too.
    for (const UnitEntry& unit : units) EXPECT_TRUE(unit.name.ends_with(".service")) << unit.name;
}

TEST(UnitList, AnotherHostWithAnUnsafeNameIsRefusedBeforeAnythingRuns) {
    qv::services::SystemdUnitLister lister;
    std::vector<UnitEntry> units;
    int error = 0;
    // The leading "-" is refused before any connection is opened, so the test needs neither ssh
    // nor a network.
    EXPECT_FALSE(lister.List("-oProxyCommand=x", 1000, &units, &error));
    EXPECT_EQ(error, EINVAL);
}

}  // namespace
