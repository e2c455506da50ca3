/*
 * Checks the browsing functions and the monitors built on them against an in-memory network
 * instead of a real one. The fixture fills a table browser and installs it as the process's
 * browser, so both direct calls and polls through RunProbe see the same servers. Individual tests
 * then change that table, by cutting a listing short, refusing a workgroup or switching the
 * network off, and look at what the next call finds.
 */
#include "cartridge/engine/NetResource.h"

#include <gtest/gtest.h>

#include <string>

#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/smb/NetworkBrowser.h"

namespace {

using namespace qvm;

// The network the tests browse: two workgroups.
class NetResourceTest : public ::testing::Test {
protected:
    // The order matters: the tests expect OFFICE as domains[0] with three servers and LAB as
    // domains[1] with one.
    void SetUp() override {
        browser_.AddServer("OFFICE", "FILESRV", "file server");
        browser_.AddServer("OFFICE", "PRINTSRV");
        browser_.AddServer("OFFICE", "MAILSRV");
        browser_.AddServer("LAB", "BUILD01");
        qv::smb::SetBrowserForTesting(&browser_);
    }
    // The browser was installed by address, so it is taken out before the fixture and its browser_
    // member are destroyed.
    void TearDown() override { qv::smb::SetBrowserForTesting(nullptr); }

    // Runs a whole poll through the dispatcher. The buffer starts as "0 OK" and must still read so
    // afterwards, whether the machine is up or down, since these probes write no message.
    static int Poll(int32_t type, const std::string& host, int32_t port = 0) {
        ProbeTarget target;
        target.Type = type;
        target.Host = host;
        target.Port = port;
        char message[64] = "0 OK";
        const int result = RunProbe(target, message, sizeof message);
        EXPECT_STREQ(message, "0 OK");
        return result;
    }

    qv::smb::TableBrowser browser_;
};

TEST_F(NetResourceTest, TheTreeHasOneProviderItsWorkgroupsAndTheirServers) {
    NetResourceList top;
    ASSERT_TRUE(EnumNetResources(nullptr, &top));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->DisplayType, kDisplayNetwork);
    EXPECT_EQ(top[0]->RemoteName, std::optional<std::string>(kWindowsNetworkProvider));

    NetResourceList domains;
    ASSERT_TRUE(EnumWindowsDomains(&domains));
    ASSERT_EQ(domains.size(), 2u);
    EXPECT_EQ(*domains[0]->RemoteName, "OFFICE");
    EXPECT_EQ(domains[0]->DisplayType, kDisplayDomain);
    EXPECT_EQ(*domains[1]->RemoteName, "LAB");

    NetResourceList servers;
    ASSERT_TRUE(EnumNetResources(domains[0].get(), &servers));
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0]->DisplayType, kDisplayServer);
    EXPECT_EQ(*servers[0]->RemoteName, "\\\\FILESRV");
    EXPECT_EQ(servers[0]->Comment, std::optional<std::string>("file server"));
    // PRINTSRV was added without a comment, so the field must be unset, not empty.
    EXPECT_FALSE(servers[1]->Comment);
    EXPECT_FALSE(servers[0]->LocalName);
    // Appends to what the list holds.
    ASSERT_TRUE(EnumNetResources(domains[1].get(), &servers));
    // Three servers of OFFICE plus the one of LAB, because the second call appends.
    EXPECT_EQ(servers.size(), 4u);
    FreeNetResource(std::move(servers[0]));
}

TEST_F(NetResourceTest, AMachineIsFoundWithOrWithoutBackslashesAndInAnyCase) {
    for (const char* name : {"FILESRV", "\\\\FILESRV", "filesrv", "\\\\FileSrv", "build01"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(WindowsSystemProbe(name));
        EXPECT_EQ(Poll(kWindowsSystem, name), 1);
    }
    // None of these is a machine: an unknown name, a name with a single backslash (which becomes
    // three), a workgroup, and two spellings that both come down to the bare prefix.
    for (const char* name : {"FILESRV2", "\\FILESRV", "OFFICE", "", "\\\\"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WindowsSystemProbe(name));
        EXPECT_EQ(Poll(kWindowsSystem, name), 0);
    }
}

TEST_F(NetResourceTest, ThereIsNoNetwareProviderSoItsProbeIsDown) {
    EXPECT_FALSE(FindNetwareProvider());
    NetResourceList servers;
    EXPECT_FALSE(EnumNetwareServers(&servers));
    EXPECT_TRUE(servers.empty());
    EXPECT_FALSE(NetwareServerProbe("FILESRV"));
    EXPECT_EQ(Poll(kNetwareServer, "FILESRV"), 0);
    // The other provider is found on the same network, so the misses above are not caused by an
    // unavailable browser.
    EXPECT_TRUE(FindWindowsNetworkProvider());
}

TEST_F(NetResourceTest, AnEnumerationThatBreaksOffKeepsWhatItListed) {
    // The OFFICE listing ends after FILESRV and PRINTSRV, so MAILSRV, the third, is not seen.
    browser_.BreakAfter("OFFICE", 2);
    NetResourceList domains;
    ASSERT_TRUE(EnumWindowsDomains(&domains));
    NetResourceList servers;
    EXPECT_TRUE(EnumNetResources(domains[0].get(), &servers));
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_TRUE(WindowsSystemProbe("PRINTSRV"));
    EXPECT_FALSE(WindowsSystemProbe("MAILSRV"));
    // A workgroup that cannot be opened does not hide the others.
    browser_.Refuse("OFFICE");
    // OFFICE now yields nothing, while LAB is still browsed and BUILD01 found.
    EXPECT_FALSE(WindowsSystemProbe("FILESRV"));
    EXPECT_TRUE(WindowsSystemProbe("BUILD01"));
    // Nor does a workgroup list that breaks off hide the workgroups before.
    browser_.BreakAfter("", 1);
    // The workgroup list now ends after OFFICE, which is still refused. LAB is never reached, so
    // BUILD01 is gone too.
    EXPECT_FALSE(WindowsSystemProbe("BUILD01"));
}

TEST_F(NetResourceTest, NoNetworkAtAll) {
    browser_.SetAvailable(false);
    NetResourceList list;
    EXPECT_FALSE(EnumNetResources(nullptr, &list));
    EXPECT_FALSE(FindWindowsNetworkProvider());
    EXPECT_FALSE(EnumWindowsDomains(&list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Poll(kWindowsSystem, "FILESRV"), 0);
}

TEST_F(NetResourceTest, EachPollBrowsesAfresh) {
    // The first poll misses on purpose: if that miss were remembered, the poll after the server is
    // added would fail.
    EXPECT_EQ(Poll(kWindowsSystem, "NEWBOX"), 0);
    browser_.AddServer("LAB", "NEWBOX");
    const int before = browser_.Listings();
    EXPECT_EQ(Poll(kWindowsSystem, "NEWBOX"), 1);
    // A higher listing count shows that the poll really asked the browser.
    EXPECT_GT(browser_.Listings(), before);
}

TEST_F(NetResourceTest, ATypeCodeBeyondTheProtocolTableIsUnsupported) {
    ProbeTarget target;
    target.Type = 13 + qvm::GetProtocolCount();
    // Makes sure the chosen code lies outside the table before its outcome is checked.
    ASSERT_FALSE(IsProtocolType(target.Type));
    char message[64] = "0 OK";
    EXPECT_EQ(RunProbe(target, message, sizeof message), 0);
    EXPECT_STREQ(message, "5 Unsupported Monitor Type");
}

}  // namespace
