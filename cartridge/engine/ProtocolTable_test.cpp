/*
 * Writes small protocol files into a temporary folder, loads them and checks numbering, parsing
 * and lookups. The table is shared by the whole process and loads only once, so the fixture frees
 * it before and after each test.
 */
#include "cartridge/engine/ProtocolTable.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

class ProtocolTableTest : public ::testing::Test {
protected:
    void SetUp() override { FreeProtocolTable(); }
    void TearDown() override { FreeProtocolTable(); }
    void Load(const std::string& body) {
        // The file is written in small letters and asked for in capitals, so the load must find it
        // ignoring case. A missing file would also answer true, which is why the tests go on to
        // check the count.
        qvtest::WriteFile(dir_ / "rivid.ini", "[protocols]\r\n" + body);
        ASSERT_TRUE(LoadProtocolTable(dir_ / "RIVID.INI"));
    }
    qvtest::TempDir dir_;
};

TEST_F(ProtocolTableTest, EntriesAreNumberedInFileOrder) {
    // "Short" has only three ";" and is passed over, so Daytime gets 16 and Fixed 17, the last
    // valid code.
    Load("PING=Ping;Echo request;0;0;0\r\n"
         "ECHO=Echo;Echo service;7;1;1\r\n"
         "HTTP=Web;Web server;80;1;1\r\n"
         "Short=only;three;parts;here\r\n"  // fewer than four ";": no entry, no number
         "Daytime=Daytime;Time of day;abc;-1;0\r\n"
         "Fixed=Fixed;Fixed port;99;0;7\r\n");
    ASSERT_EQ(GetProtocolCount(), 5);
    EXPECT_EQ(GetProtocolType("PING"), 13);
    EXPECT_EQ(GetProtocolType("ECHO"), 14);
    EXPECT_EQ(GetProtocolType("HTTP"), 15);
    EXPECT_EQ(GetProtocolType("Daytime"), 16);
    EXPECT_EQ(GetProtocolType("Short"), -1);
    EXPECT_TRUE(IsProtocolType(17));
    EXPECT_FALSE(IsProtocolType(18));
    EXPECT_FALSE(IsProtocolType(12));
    EXPECT_EQ(GetProtocolType("http"), -1);  // names compare with case
    EXPECT_FALSE(IsProtocolName("ping"));
    EXPECT_TRUE(IsProtocolName("PING"));
    EXPECT_STREQ(GetProtocolName(15), "HTTP");
    EXPECT_STREQ(GetProtocolName(40), "");
    EXPECT_EQ(GetProtocolEntry(12), nullptr);

    const ProtocolEntry* http = GetProtocolEntry(15);
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->Description, "Web");
    EXPECT_EQ(http->Text, "Web server");
    EXPECT_EQ(http->Port, 80);
    EXPECT_TRUE(http->PortEditable);
    EXPECT_TRUE(http->ValidationOption);
    EXPECT_EQ(GetProtocolHelpTopic(15), 8013);
    EXPECT_EQ(GetProtocolHelpTopic(13), 8025);

    const ProtocolEntry* daytime = GetProtocolEntry(16);
    EXPECT_EQ(daytime->Port, 0);              // "abc"
    EXPECT_FALSE(daytime->PortEditable);      // negative
    EXPECT_EQ(GetProtocolHelpTopic(16), 0);   // no help topic for Daytime
    EXPECT_FALSE(GetProtocolEntry(17)->PortEditable);  // "0"
    EXPECT_EQ(GetProtocolHelpTopic(99), 0);
}

TEST_F(ProtocolTableTest, EveryKeyOfALongListIsLoaded) {
    // Far more key text than the 2048 characters the names once had to fit.
    std::string body;
    // Each key has at least 27 characters, over 8000 in all.
    for (int i = 0; i < 300; ++i) body += "Protocol_With_A_Long_Name_" + std::to_string(i) + "=d;t;1;1;0\r\n";
    Load(body);
    EXPECT_EQ(GetProtocolCount(), 300);
    EXPECT_EQ(GetProtocolType("Protocol_With_A_Long_Name_299"), 13 + 299);
}

// A load that finds no file still counts as the one load. The valid file written afterwards is
// refused and the count stays 0 until the table is freed.
TEST_F(ProtocolTableTest, AMissingFileGivesAnEmptyTableAndLoadsOnlyOnce) {
    EXPECT_TRUE(LoadProtocolTable(dir_ / "missing.ini"));
    EXPECT_EQ(GetProtocolCount(), 0);
    EXPECT_FALSE(IsProtocolType(13));
    qvtest::WriteFile(dir_ / "rivid.ini", "[protocols]\r\nPING=a;b;0;0;0\r\n");
    EXPECT_FALSE(LoadProtocolTable(dir_ / "rivid.ini"));  // loaded already
    EXPECT_EQ(GetProtocolCount(), 0);
}

}  // namespace
