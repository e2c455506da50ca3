/*
 * Checks the server lists from two sides: reading and writing the profile keys, and the exported
 * functions that build, edit, compare and join lists. Lists are held in ListPtr, whose deleter
 * frees the entries along with the record, and small helpers turn C-style output buffers into
 * strings. The profile tests feed fixtures or literal texts to the reader and compare what the
 * writer makes of the result. Credential tests run in a fixture class that supplies a key file.
 * Expectations about entry protocols and joined paths are compiled for the web engine only.
 */
#include "profile/ServerList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/secret/Secret.h"
#include "tests/support/TempDir.h"
#include "zanthor/LogSource.h"

namespace {
namespace server_list_test {

struct ListDeleter {
    void operator()(ServerList* list) const { ServerList_Free(list); }
};
using ListPtr = std::unique_ptr<ServerList, ListDeleter>;

ListPtr NewList() { return ListPtr(ServerList_New()); }

std::string Fixture(const std::string& name) { return qvtest::ReadFile(qvtest::FixturePath("servers/" + name)); }

// The text is a local that ends with this function, which works because the list keeps copies of
// what it reads.
ListPtr ReadFixture(const std::string& name) {
    ListPtr list = NewList();
    std::string text = Fixture(name);
    zan::ServerList_ReadProfileText(list.get(), text.c_str());
    return list;
}

// The writer's answer is ignored, so a credential that could not be enciphered would show up here
// only as an empty key.
std::string Written(const ServerList* list) {
    std::string text;
    zan::ServerList_WriteProfileText(list, text);
    return text;
}

std::string DisplayName(const ServerList* list) {
    char out[SERVERLIST_DISPLAY_NAME_SIZE];
    ServerList_GetDisplayName(list, out);
    return out;
}

std::string PathAt(const ServerList* list, uint32_t index) {
    char out[SERVERINFO_PATH_SIZE];
    ServerList_GetPath(list, index, out);
    return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Credentials are enciphered with a key of the test's own.
class ServerListCredentials : public ::testing::Test {
protected:
    // The key file lies in dir_, which exists before SetUp runs and is removed after TearDown, so
    // the setting is withdrawn while the directory is still there.
    void SetUp() override { qv::secret::SetKeyFile(dir_ / "secret.key"); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    qvtest::TempDir dir_;
};

TEST(ServerListProfileText, PlainListTakesItsProtocolFromTheFirstPathOnly) {
    ListPtr list = ReadFixture("plain-mixed.wlp");
    ASSERT_EQ(2u, ServerList_Count(list.get()));
    EXPECT_EQ(0, ServerList_GetIsCluster(list.get()));
    EXPECT_EQ(LOG_PROTOCOL_FTP, ServerList_GetProtocol(list.get()));
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(LOG_PROTOCOL_FTP, ServerInfo_GetProtocol(ServerList_Get(list.get(), 0)));
    // The second path has no say in a plain list: its entry keeps protocol 0, which is
    // LOG_PROTOCOL_FILE.
    EXPECT_EQ(LOG_PROTOCOL_FILE, ServerInfo_GetProtocol(ServerList_Get(list.get(), 1)));
#endif
    EXPECT_EQ("host/logs/ex*.log", PathAt(list.get(), 0));
    EXPECT_EQ("c:\\logs\\b.log", PathAt(list.get(), 1));

    std::string text = Written(list.get());
    // The list's FTP prefix is written before both paths, also before the local one, because a
    // plain list has a single protocol.
    EXPECT_EQ(
        "IsServerCluster=0\r\n"
        "ServerName=Front\r\nLogFilePath=ftp://host/logs/ex*.log\r\nLogFileUsername=\r\nLogFilePassword=\r\n"
        "ServerName2=Back\r\nLogFilePath2=ftp://c:\\logs\\b.log\r\nLogFileUsername2=\r\nLogFilePassword2=\r\n",
        text);
    // 2648 bytes: the room depends on the number of entries alone, not on the length of their
    // texts.
    EXPECT_EQ(2u * 1324u, zan::ServerList_ProfileTextSize(list.get()));
}

#if !ZAN_FLAVOR_STREAM
TEST(ServerListProfileText, ClusterKeepsEachEntrysProtocolAndPrefix) {
    ListPtr list = ReadFixture("cluster-mixed.wlp");
    ASSERT_EQ(2u, ServerList_Count(list.get()));
    EXPECT_EQ(1, ServerList_GetIsCluster(list.get()));
    EXPECT_EQ(LOG_PROTOCOL_FTP, ServerInfo_GetProtocol(ServerList_Get(list.get(), 0)));
    EXPECT_EQ(LOG_PROTOCOL_FILE, ServerInfo_GetProtocol(ServerList_Get(list.get(), 1)));
    std::string text = Written(list.get());
    EXPECT_TRUE(Contains(text, "IsServerCluster=1\r\n"));
    EXPECT_TRUE(Contains(text, "\r\nLogFilePath=ftp://host/logs/ex*.log\r\n"));
    EXPECT_TRUE(Contains(text, "\r\nLogFilePath2=file:///c:\\logs\\b.log\r\n"));
    // The display name takes its prefix from the first entry here, not from the list.
    EXPECT_EQ("ftp://host/logs/ex*.log", DisplayName(list.get()));
}
#endif

TEST(ServerListProfileText, NumberingGapsAreSkippedAndClosedOnWrite) {
    ListPtr list = ReadFixture("numbering-gap.wlp");
    ASSERT_EQ(2u, ServerList_Count(list.get()));
    char name[SERVERINFO_NAME_SIZE];
    ServerList_GetServerName(list.get(), 1, name);
    // The entry sits at index 1 whatever number its key had, and the writer then numbers it 2 from
    // that position.
    EXPECT_STREQ("Three", name);
    EXPECT_EQ("d:\\logs\\a.log", PathAt(list.get(), 0));
    std::string text = Written(list.get());
    EXPECT_TRUE(Contains(text, "\r\nServerName2=Three\r\nLogFilePath2=file:///d:\\logs\\c.log\r\n"));
    EXPECT_FALSE(Contains(text, "LogFilePath3"));
}

TEST(ServerListProfileText, ReadingReplacesEntriesAndPlainListWithoutFirstKeyHasProtocolZero) {
    ListPtr list = NewList();
    ServerList_AddServer(list.get(), "old", "x", "", "");
    // Set to something other than the expected result, to show that the read resets it. The http
    // prefix of the second key is stripped from the path but does not become the list's protocol.
    ServerList_SetProtocol(list.get(), LOG_PROTOCOL_HTTP);
    const char* text = "[Profile]\r\nIsServerCluster=0\r\nLogFilePath2=http://h/a.log\r\n";
    zan::ServerList_ReadProfileText(list.get(), text);
    ASSERT_EQ(1u, ServerList_Count(list.get()));
    EXPECT_EQ(LOG_PROTOCOL_FILE, ServerList_GetProtocol(list.get()));
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(LOG_PROTOCOL_FILE, ServerInfo_GetProtocol(ServerList_Get(list.get(), 0)));
#endif
    EXPECT_EQ("h/a.log", PathAt(list.get(), 0));
}

// Which numbered path keys make an entry: the bare key and 2 up to the
// engine's last number written plainly, at a line's start after the section;
// nothing else.
TEST(ServerListProfileText, OnlyPathKeysOfTheListsNumbersMakeEntries) {
    struct Case {
        const char* text;
        std::vector<std::string> paths;
    };
    const std::string last = std::to_string(zan::kMaxProfileServers);
    const std::string beyond = std::to_string(zan::kMaxProfileServers + 1);
    // The highest number is accepted and the next one refused: 2048 and 2049 in the web engine,
    // 256 and 257 in the streaming-media engine. The string must outlive the table, which keeps
    // only a pointer to its characters.
    const std::string edges =
        "[Profile]\r\nLogFilePath=a\r\nLogFilePath" + last + "=z\r\nLogFilePath" + beyond + "=over\r\n";
    // The rows cover, in order, the limits, numbers not written plainly, keys before the section
    // or with other characters before the equals sign, the key name inside a longer key, an empty
    // value at the very end, and a number too long to be parsed.
    const Case cases[] = {
        {edges.c_str(), {"a", "z"}},
        {"[Profile]\r\nLogFilePath1=one\r\nLogFilePath02=zero\r\nLogFilePath3=c\r\n", {"c"}},
        {"LogFilePath2=before\r\n[Profile]\r\nLogFilePathX=x\r\nLogFilePath4 =blank\r\n", {}},
        {"[Profile]\r\nXLogFilePath2=no\r\nLogFilePathLogFilePath5=no\r\nLogFilePath5=e\r\n", {"e"}},
        {"[Profile]\r\nLogFilePath2=", {}},
        {"[Profile]\r\nLogFilePath99999999999999999999=n\r\nLogFilePath", {}},
    };
    for (const Case& c : cases) {
        ListPtr list = NewList();
        zan::ServerList_ReadProfileText(list.get(), c.text);
        std::vector<std::string> paths;
        // Paths are gathered in list order, so each row checks the order as well as the choice of
        // keys.
        for (uint32_t i = 0; i < ServerList_Count(list.get()); ++i) paths.push_back(PathAt(list.get(), i));
        EXPECT_EQ(c.paths, paths) << c.text;
    }
}

TEST_F(ServerListCredentials, AreWrittenEncipheredAndReadBack) {
    ListPtr list = NewList();
    ServerList_SetProtocol(list.get(), LOG_PROTOCOL_FTP);
    ASSERT_EQ(1u, ServerList_AddServer(list.get(), "Front", "host/ex.log", "loguser", "hunter2"));
    ASSERT_EQ(2u, ServerList_AddServer(list.get(), "Back", "host2/ex.log", "", ""));
    // The writer produces no section heading, so the reader could not find the keys without this
    // one.
    std::string text = "[Profile]\r\n" + Written(list.get());
    EXPECT_FALSE(Contains(text, "hunter2"));
    EXPECT_FALSE(Contains(text, "loguser"));
    EXPECT_TRUE(Contains(text, "\r\nLogFilePassword=qv1:"));
    // The entry without credentials gets a bare key: nothing is enciphered for an empty text.
    EXPECT_TRUE(Contains(text, "\r\nLogFilePassword2=\r\n"));

    ListPtr back = NewList();
    zan::ServerList_ReadProfileText(back.get(), text.c_str());
    // Equality covers user names and passwords, so this one check proves that both survived the
    // round trip.
    EXPECT_EQ(1, ServerList_IsEqual(list.get(), back.get()));
    char password[SERVERINFO_PASSWORD_SIZE];
    ServerInfo_GetPassword(ServerList_Get(back.get(), 0), password);
    EXPECT_STREQ("hunter2", password);
}

TEST_F(ServerListCredentials, ThatDoNotDecipherReadAsEmpty) {
    // One value has the prefix but does not decipher, the other has no prefix at all. Neither
    // prevents the entry itself from being made.
    const char* text = "[Profile]\r\nLogFilePath=ftp://h/a.log\r\nLogFileUsername=qv1:AAAA\r\nLogFilePassword=clear\r\n";
    ListPtr list = NewList();
    zan::ServerList_ReadProfileText(list.get(), text);
    ASSERT_EQ(1u, ServerList_Count(list.get()));
    char user[SERVERINFO_USERNAME_SIZE], password[SERVERINFO_PASSWORD_SIZE];
    ServerInfo_GetUsername(ServerList_Get(list.get(), 0), user);
    ServerInfo_GetPassword(ServerList_Get(list.get(), 0), password);
    EXPECT_STREQ("", user);
    EXPECT_STREQ("", password);

    // Nothing behind the prefix: an empty credential, not a damaged one.
    EXPECT_EQ(qv::secret::Decrypt("qv1:"), std::optional<std::string>(""));
    list = NewList();
    zan::ServerList_ReadProfileText(list.get(), "[Profile]\r\nLogFilePath=ftp://h/a.log\r\nLogFilePassword=qv1:\r\n");
    ASSERT_EQ(1u, ServerList_Count(list.get()));
    ServerInfo_GetPassword(ServerList_Get(list.get(), 0), password);
    EXPECT_STREQ("", password);
}

TEST(ServerList, TextsLongerThanTheirFieldsAreCutWithoutTouchingTheNextField) {
    const std::string longText(1000, 'n');
    ServerInfo* entry = ServerInfo_New(longText.c_str(), "p");
    ASSERT_NE(nullptr, entry);
    // 255 is the 256-byte field less its terminating zero; the 299 and 63 below follow in the same
    // way from 300 and 64.
    EXPECT_EQ(255u, std::string(entry->Name).size());
    EXPECT_STREQ("p", entry->Path);
    ServerInfo_SetPath(entry, longText.c_str());
    ServerInfo_SetUsername(entry, longText.c_str());
    EXPECT_EQ(299u, std::string(entry->Path).size());
    EXPECT_EQ(63u, std::string(entry->Username).size());
    // Stays empty only if the overlong user name stopped at the end of its own field.
    EXPECT_STREQ("", entry->Password);
    ServerInfo_Free(entry);

    ListPtr list = NewList();
    ServerList_AddServer(list.get(), "a", "b", "c", "d");
#if !ZAN_FLAVOR_STREAM
    // Replacing an entry's texts cuts them by the same rule as creating it.
    ServerList_CopyItem(list.get(), LOG_PROTOCOL_HTTP, "n", "p", "u", longText.c_str(), 0);
    ServerInfo* item = ServerList_Get(list.get(), 0);
    EXPECT_EQ(63u, std::string(item->Password).size());
    EXPECT_EQ(LOG_PROTOCOL_HTTP, item->Protocol);
#endif
    ServerList_SetCorruptFile(list.get(), longText.c_str());
    char corrupt[SERVERLIST_CORRUPT_FILE_SIZE];
    ServerList_GetCorruptFile(list.get(), corrupt);
    EXPECT_EQ(299u, std::string(corrupt).size());
    // The list's other fields are still intact after the overlong file name.
    EXPECT_EQ(1u, ServerList_Count(list.get()));
}

TEST(ServerList, DisplayNameOfEmptyListsShowsTheListsProtocolAndNoFile) {
    ListPtr plain = NewList();
    ServerList_SetProtocol(plain.get(), LOG_PROTOCOL_FTP);
    EXPECT_EQ("ftp://<no file>", DisplayName(plain.get()));

    ListPtr cluster = NewList();
    ServerList_SetIsCluster(cluster.get(), 1);
    ServerList_SetProtocol(cluster.get(), LOG_PROTOCOL_HTTP);
    // A cluster normally shows its first entry's protocol; with no entry it falls back to the
    // list's.
    EXPECT_EQ("http://<no file>", DisplayName(cluster.get()));

    // A web cluster with entries shows its first entry's protocol; a stream
    // list has only its own.
    ServerList_AddServer(cluster.get(), "a", "c:\\a.log", "", "");
    // ServerList_AddServer gives the entry no protocol, so in the web engine it has 0 and shows as
    // a file although the list says HTTP.
    EXPECT_EQ(zan::Flavor::kStream ? "http://c:\\a.log" : "file:///c:\\a.log", DisplayName(cluster.get()));
    ServerList_SetProtocol(cluster.get(), 9);
    // With the cluster flag off the list's protocol counts again, and 9 is none of the known ones,
    // hence the placeholder prefix.
    ServerList_SetIsCluster(cluster.get(), 0);
    EXPECT_EQ("unkProtocol://c:\\a.log", DisplayName(cluster.get()));
}

TEST(ServerList, OutOfRangeIndexesAreAnsweredOrIgnored) {
    ListPtr list = NewList();
    ServerList_AddServer(list.get(), "a", "pa", "", "");
    ServerList_AddServer(list.get(), "b", "pb", "", "");
    ServerList_AddServer(list.get(), "c", "pc", "", "");
    // Index 3 is the first one past three entries, the place where an off-by-one in the range
    // check would show.
    EXPECT_EQ(nullptr, ServerList_Get(list.get(), 3));
    EXPECT_EQ("<no file>", PathAt(list.get(), 3));
    char name[SERVERINFO_NAME_SIZE] = "x";
    // The buffer starts out as "x", so an empty result proves that it was written to and not
    // merely left alone.
    ServerList_GetServerName(list.get(), 7, name);
    EXPECT_STREQ("", name);
    ServerList_Delete(list.get(), 3);
#if !ZAN_FLAVOR_STREAM
    ServerList_CopyItem(list.get(), 1, "z", "z", "z", "z", 3);
#endif
    EXPECT_EQ(3u, ServerList_Count(list.get()));

    ServerList_Delete(list.get(), 0);
    ASSERT_EQ(2u, ServerList_Count(list.get()));
    // Later entries move down by one, so an index remembered from before a deletion names another
    // entry afterwards.
    EXPECT_EQ("pb", PathAt(list.get(), 0));
    EXPECT_EQ("pc", PathAt(list.get(), 1));
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(1, ServerList_FindServerOffset(list.get(), "c"));
    // Names are matched with exact case, so "C" does not find "c".
    EXPECT_EQ(-1, ServerList_FindServerOffset(list.get(), "C"));
    EXPECT_EQ(-1, ServerList_FindServerOffset(list.get(), "a"));
#endif
}

TEST(ServerList, NewWithOnePathNamesItsEntryLocalMachine) {
    ListPtr list(ServerList_NewWithOnePath(LOG_PROTOCOL_HTTP, "host/logs/a.log"));
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1u, ServerList_Count(list.get()));
    EXPECT_EQ(LOG_PROTOCOL_HTTP, ServerList_GetProtocol(list.get()));
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(0, ServerList_FindServerOffset(list.get(), "LocalMachine"));
#endif
    // The prefix comes from the list, as the single entry was given no protocol of its own.
    EXPECT_EQ("http://host/logs/a.log", DisplayName(list.get()));
}

TEST(ServerList, CopyKeepsTheDestinationsDamagedFileAndSurvivesSelfCopy) {
    ListPtr source = NewList();
    ServerList_SetIsCluster(source.get(), 1);
    ServerList_AddServer(source.get(), "a", "pa", "u", "p");
    ServerList_AddServer(source.get(), "b", "pb", "", "");
    ServerList_SetCorruptFlag(source.get(), 1);
    ServerList_SetCorruptFile(source.get(), "source-bad.log");

    ListPtr destination = NewList();
    ServerList_AddServer(destination.get(), "old", "old", "", "");
    ServerList_SetCorruptFlag(destination.get(), 1);
    ServerList_SetCorruptFile(destination.get(), "dest-bad.log");
    // The answer is the number of entries copied; the old entry is replaced, not added to.
    EXPECT_EQ(2u, ServerList_Copy(destination.get(), source.get()));
    // Holds although the damaged file names differ: the comparison ignores them, and the copy does
    // not transfer them.
    EXPECT_EQ(1, ServerList_IsEqual(source.get(), destination.get()));
    EXPECT_NE(ServerList_Get(source.get(), 0), ServerList_Get(destination.get(), 0)) << "entries are copies";
    char corrupt[SERVERLIST_CORRUPT_FILE_SIZE];
    ServerList_GetCorruptFile(destination.get(), corrupt);
    EXPECT_STREQ("dest-bad.log", corrupt);
    EXPECT_EQ(1, ServerList_IsCorrupt(destination.get()));

    // A self-copy answers with the count and must leave the entries readable, which would fail if
    // the destination were emptied first.
    EXPECT_EQ(2u, ServerList_Copy(source.get(), source.get()));
    EXPECT_EQ("pa", PathAt(source.get(), 0));
    EXPECT_EQ(0u, ServerList_Copy(nullptr, source.get()));
}

#if !ZAN_FLAVOR_STREAM
TEST(ServerList, EqualityComparesListFieldsAndEntriesButNotEntryProtocols) {
    ListPtr a = NewList(), b = NewList();
    EXPECT_EQ(1, ServerList_IsEqual(a.get(), b.get()));
    EXPECT_EQ(0, ServerList_IsEqual(a.get(), nullptr));
    ServerList_AddServer(a.get(), "n", "p", "u", "w");
    ServerList_AddServer(b.get(), "n", "p", "u", "w");
    // Only this entry's protocol is changed, and the lists still compare equal. A caller that
    // cares about the protocols of a cluster's entries has to compare them separately.
    ServerInfo_SetProtocol(ServerList_Get(b.get(), 0), LOG_PROTOCOL_FTP);
    EXPECT_EQ(1, ServerList_IsEqual(a.get(), b.get()));
    ServerInfo_SetPassword(ServerList_Get(b.get(), 0), "W");
    EXPECT_EQ(0, ServerList_IsEqual(a.get(), b.get()));
    // Puts the password back, so that the last comparison can fail only because of the cluster
    // flag.
    ServerInfo_SetPassword(ServerList_Get(b.get(), 0), "w");
    ServerList_SetIsCluster(b.get(), 1);
    EXPECT_EQ(0, ServerList_IsEqual(a.get(), b.get()));
}

TEST(ServerList, JoinedClusterPath) {
    ListPtr list = NewList();
    ServerList_AddServer(list.get(), "a", "c:\\a", "", "");
    ServerList_AddServer(list.get(), "b", "c:\\b", "", "");
    char out[400];
    ConvertClusterToLogFilePath(list.get(), out, sizeof out);
    EXPECT_STREQ("file:///c:\\a|c:\\b", out);

    // Only what fits in the buffer, and nothing written past it.
    char small[20];
    std::memset(small, '#', sizeof small);
    // The size passed is smaller than the array, which leaves marked bytes behind it to reveal an
    // overrun. The first path needs 8 + 4 + 1 = 13 and fits below 14; the second would need 13 + 4
    // + 1 = 18.
    ConvertClusterToLogFilePath(list.get(), small, 14);
    EXPECT_STREQ("file:///c:\\a", small);
    EXPECT_EQ('#', small[14]);
    // The same sum of 13 is not below 12, so the first path is left out too and the bare prefix
    // remains.
    ConvertClusterToLogFilePath(list.get(), small, 12);
    EXPECT_STREQ("file:///", small);

    // Once a path is left out, so are all later ones.
    ListPtr mixed = NewList();
    ServerList_AddServer(mixed.get(), "a", std::string(200, 'a').c_str(), "", "");
    ServerList_AddServer(mixed.get(), "b", std::string(100, 'b').c_str(), "", "");
    ServerList_AddServer(mixed.get(), "c", "c", "", "");
    // The prefix and the first path make 208 characters. The second path would make 308, above the
    // fixed limit, and its length stays in the sum, so even the one-character third path is not
    // added.
    ConvertClusterToLogFilePath(mixed.get(), out, sizeof out);
    EXPECT_EQ("file:///" + std::string(200, 'a'), std::string(out));

    ListPtr one = NewList();
    ServerList_AddServer(one.get(), "a", std::string(295, 'x').c_str(), "", "");
    // 8 + 295 = 303 exceeds the fixed limit although the 400-byte buffer has room, so a single
    // long path can be left out as well.
    ConvertClusterToLogFilePath(one.get(), out, sizeof out);
    EXPECT_STREQ("file:///", out);

    // A list without entries does not even clear the buffer; callers have to test for that case
    // themselves.
    std::strcpy(out, "kept");
    ListPtr empty = NewList();
    ConvertClusterToLogFilePath(empty.get(), out, sizeof out);
    EXPECT_STREQ("kept", out);
}

TEST(ServerList, TotalPathLengthAgainstLimit) {
    ListPtr list = NewList();
    ServerList_AddServer(list.get(), "a", std::string(10, 'a').c_str(), "", "");
    ServerList_AddServer(list.get(), "b", std::string(20, 'b').c_str(), "", "");
    // The paths add up to 30. The rows test a total equal to the limit and one below it, a limit
    // of 0, and a null list, for which only start counts. In the last row a 32-bit sum would wrap
    // to 14 and pass as small; the 64-bit sum does not.
    struct Case {
        const ServerList* list;
        uint32_t start, limit;
        int32_t tooLarge;
    } cases[] = {
        {list.get(), 5, 35, 1},  {list.get(), 5, 36, 0},    {list.get(), 0, 0, 1},
        {nullptr, 5, 6, 0},      {nullptr, 6, 6, 1},        {list.get(), 0xFFFFFFF0u, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tooLarge, IsTotalServerPathTooLarge(c.list, c.start, c.limit)) << c.start << " " << c.limit;
}
#endif

TEST(ServerList, InitEmptiesWithoutFreeingAndNullListsAreHarmless) {
    ServerList embedded;
    // Fills the record with junk, as uninitialised memory might hold, so the zeros seen afterwards
    // must come from ServerList_Init.
    std::memset(static_cast<void*>(&embedded), 0x5A, sizeof embedded);
    ServerList_Init(&embedded);
    EXPECT_EQ(0u, ServerList_Count(&embedded));
    EXPECT_EQ(nullptr, embedded.Items);
    // Null texts are accepted and stored as empty ones.
    EXPECT_EQ(1u, ServerList_AddServer(&embedded, "a", nullptr, nullptr, nullptr));
    EXPECT_EQ("", PathAt(&embedded, 0));
    // The record is a local variable, so only its contents may be released; ServerList_Free would
    // try to free the record too.
    ServerList_FreeContents(&embedded);
    EXPECT_EQ(0u, ServerList_Count(&embedded));

    ServerList_Free(nullptr);
    ServerList_FreeContents(nullptr);
    ServerList_Init(nullptr);
#if !ZAN_FLAVOR_STREAM
    // The streaming-media engine's list functions stop a debug build on a
    // null list (streamanalysis/StreamServerList_test.cpp).
    EXPECT_EQ(0u, ServerList_AddServer(nullptr, "a", "b", "", ""));
    char out[SERVERLIST_DISPLAY_NAME_SIZE] = "x";
    ServerList_GetDisplayName(nullptr, out);
    EXPECT_STREQ("", out);
#else
    char out[SERVERLIST_DISPLAY_NAME_SIZE] = "x";
#endif
    ServerInfo_GetPath(nullptr, out);
    EXPECT_STREQ("", out);
}

}  // namespace server_list_test
}  // namespace
