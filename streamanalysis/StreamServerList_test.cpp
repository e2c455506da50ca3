// The streaming-media engine's server lists: entries without a protocol of
// their own, the list functions' answers, the debug stops on a null list,
// and the server keys of a stream profile with its "Pendravoll" entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "profile/ServerList.h"
#include "profile/WebLogSource.h"
#include "zanthor/LogSource.h"

namespace {
namespace stream_server_list_test {

// Lists come from ServerList_New and must go back through ServerList_Free. Holding them in a
// ListPtr does this even when an ASSERT leaves the test early.
struct ListDeleter {
    void operator()(ServerList* list) const { ServerList_Free(list); }
};
using ListPtr = std::unique_ptr<ServerList, ListDeleter>;

// Each name also yields the path: "a" is stored with "/logs/a" and an empty user and password. The
// protocol is set on the list, not on the entries. A temporary list lives until the end of the
// full expression, so .get() may be passed straight into a call.
ListPtr ListOf(std::initializer_list<const char*> names, int32_t protocol = LOG_PROTOCOL_FILE) {
    ListPtr list(ServerList_New());
    ServerList_Init(list.get());
    ServerList_SetProtocol(list.get(), protocol);
    for (const char* name : names) ServerList_AddServer(list.get(), name, (std::string("/logs/") + name).c_str(), "", "");
    return list;
}

// The buffer is not initialised, so this relies on the getter writing a string even for an index
// past the end.
std::string NameAt(const ServerList* list, uint32_t index) {
    char out[SERVERINFO_NAME_SIZE];
    ServerList_GetServerName(list, index, out);
    return out;
}

std::string DisplayName(const ServerList* list) {
    char out[SERVERLIST_DISPLAY_NAME_SIZE];
    ServerList_GetDisplayName(list, out);
    return out;
}

// A failed write is recorded as a test failure, and the text produced so far is still returned for
// the caller's comparison.
std::string Written(const ServerList* list) {
    std::string text;
    EXPECT_TRUE(zan::ServerList_WriteProfileText(list, text));
    return text;
}

TEST(StreamServerList, DeletingTheFirstOfThreeMovesTheOthersDown) {
    ListPtr list = ListOf({"a", "b", "c"});
    ServerList_Delete(list.get(), 0);
    ASSERT_EQ(2u, ServerList_Count(list.get()));
    EXPECT_EQ("b", NameAt(list.get(), 0));
    EXPECT_EQ("c", NameAt(list.get(), 1));
    // Index 2 is now past the end and must give an empty name, not the old "c".
    EXPECT_EQ("", NameAt(list.get(), 2));
}

TEST(StreamServerList, DisplayNamesByTheListsProtocol) {
    EXPECT_EQ("ftp://<no file>", DisplayName(ListOf({}, LOG_PROTOCOL_FTP).get()));
    // rfind with position 0 can match at the start alone, so this checks the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(0u, DisplayName(ListOf({"a"}, 3).get()).rfind("unkProtocol://", 0));
    // A cluster's entries have no protocol: the list's applies.
    ListPtr cluster = ListOf({"a"}, LOG_PROTOCOL_HTTP);
    ServerList_SetIsCluster(cluster.get(), 1);
    EXPECT_EQ("http:///logs/a", DisplayName(cluster.get()));
}

TEST(StreamServerList, EqualityCopyAndCutNames) {
    // Both lists hold the same entries, so the order alone makes them unequal.
    EXPECT_EQ(0, ServerList_IsEqual(ListOf({"a", "b"}).get(), ListOf({"b", "a"}).get()));
    EXPECT_EQ(1, ServerList_IsEqual(ListOf({"a", "b"}).get(), ListOf({"a", "b"}).get()));

    // The destination starts with more entries than the source and another protocol, which shows
    // that a copy replaces the contents instead of adding to them and takes the protocol along.
    ListPtr destination = ListOf({"old1", "old2", "old3"});
    ListPtr source = ListOf({"new"}, LOG_PROTOCOL_FTP);
    EXPECT_EQ(1u, ServerList_Copy(destination.get(), source.get()));
    ASSERT_EQ(1u, ServerList_Count(destination.get()));
    EXPECT_EQ("new", NameAt(destination.get(), 0));
    EXPECT_EQ(LOG_PROTOCOL_FTP, ServerList_GetProtocol(destination.get()));

    // A name of 300 characters is cut to 255, and the comparison as a string also needs the
    // terminator right behind them.
    const std::string longName(300, 'n');
    ServerInfo* entry = ServerInfo_New(longName.c_str(), "p");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(std::string(255, 'n'), entry->Name);
    EXPECT_STREQ("p", entry->Path);
    ServerInfo_Free(entry);
}

#ifndef NDEBUG
using StreamServerListDeathTest = ::testing::Test;

TEST_F(StreamServerListDeathTest, ANullListStopsADebugBuild) {
    // In this style googletest runs the test binary afresh for each death test instead of going on
    // in a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char out[SERVERLIST_DISPLAY_NAME_SIZE];
    EXPECT_DEATH(ServerList_Count(nullptr), "no list");
    EXPECT_DEATH(ServerList_AddServer(nullptr, "a", "b", "", ""), "no list");
    EXPECT_DEATH(ServerList_GetDisplayName(nullptr, out), "no list");
    // The list is valid in the last two checks; here the null is the path buffer or the file
    // argument, and the same message is expected.
    ListPtr list = ListOf({"a"});
    EXPECT_DEATH(ServerList_GetPath(list.get(), 0, nullptr), "no list");
    EXPECT_DEATH(ServerList_SetCorruptFile(list.get(), nullptr), "no list");
}
#endif

// Key numbers count the entries written, not their positions. B is third in the list but second in
// the text, so it gets ServerName2; the first entry written has no number.
TEST(StreamServerKeys, ThePendravollEntryIsNeverWrittenAndTheOthersAreNumberedWithoutGaps) {
    ListPtr list = ListOf({"A", "Pendravoll", "B"}, LOG_PROTOCOL_FTP);
    EXPECT_EQ("IsServerCluster=0\r\n"
              "ServerName=A\r\nLogFilePath=ftp:///logs/A\r\nLogFileUsername=\r\nLogFilePassword=\r\n"
              "ServerName2=B\r\nLogFilePath2=ftp:///logs/B\r\nLogFileUsername2=\r\nLogFilePassword2=\r\n",
              Written(list.get()));

    // With the skipped entry in front, B becomes the first one written and takes the keys without
    // a number. The file prefix has three slashes of its own, so "/logs/B" gives four in a row.
    ListPtr second = ListOf({"Pendravoll", "B"});
    std::string text = Written(second.get());
    EXPECT_NE(std::string::npos, text.find("\r\nServerName=B\r\nLogFilePath=file:////logs/B\r\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Pendravoll"));
    EXPECT_EQ(std::string::npos, text.find("ServerName2"));
}

TEST(StreamServerKeys, TheReaderTakesTheFirst256KeyNumbersAndOneProtocol) {
    // Key n lands at index n - 1, the unnumbered key being the first. Of the 300 paths the reader
    // keeps 256, so index 255 holds "h/256". The count also shows that "old" is gone. The ftp
    // prefixes are stripped from the numbered paths without changing the list's protocol.
    std::string text = "[Profile]\r\nIsServerCluster=1\r\nLogFilePath=http://h/0.log\r\n";
    for (int n = 2; n <= 300; ++n) text += "LogFilePath" + std::to_string(n) + "=ftp://h/" + std::to_string(n) + "\r\n";
    ListPtr list = ListOf({"old"});
    zan::ServerList_ReadProfileText(list.get(), text.c_str());
    ASSERT_EQ(256u, ServerList_Count(list.get()));
    EXPECT_EQ(LOG_PROTOCOL_HTTP, ServerList_GetProtocol(list.get())) << "only the unnumbered key sets it";
    char path[SERVERINFO_PATH_SIZE];
    ServerList_GetPath(list.get(), 255, path);
    EXPECT_STREQ("h/256", path);
}

TEST(StreamServerKeys, AWebLogPathBecomesTheLastEntry) {
    struct Case {
        const char* webLogPath;
        int32_t protocol;
        const char* path;  // of the Pendravoll entry; null: none added
    };
    // The prefix is matched without regard to case and removed from the path. A path without one
    // counts as a file and keeps its leading slash. If a second prefix follows the first, both are
    // removed and the first decides the protocol.
    const Case cases[] = {
        {"http://127.0.0.1:8080/logs/media.log", LOG_PROTOCOL_HTTP, "127.0.0.1:8080/logs/media.log"},
        {"FTP://host/x.log", LOG_PROTOCOL_FTP, "host/x.log"},
        {"file:///var/log/media.log", LOG_PROTOCOL_FILE, "var/log/media.log"},
        {"odbc://DSN=media", LOG_PROTOCOL_ODBC, "DSN=media"},
        {"/var/log/plain.log", LOG_PROTOCOL_FILE, "/var/log/plain.log"},
        {"file:///http:///inner.log", LOG_PROTOCOL_FILE, "inner.log"},
        {"", LOG_PROTOCOL_FTP, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.webLogPath);
        // The list starts as FTP, so the file, HTTP and ODBC cases prove that the protocol is
        // replaced, and the empty path proves that it is otherwise left alone.
        ListPtr list = ListOf({"A"}, LOG_PROTOCOL_FTP);
        EXPECT_TRUE(zan::ServerList_FromWebLogPath(list.get(), c.webLogPath));
        EXPECT_EQ(c.protocol, ServerList_GetProtocol(list.get()));
        // An empty path still counts as success but adds nothing, so there is no entry at index 1
        // to look at.
        if (!c.path) {
            EXPECT_EQ(1u, ServerList_Count(list.get()));
            continue;
        }
        ASSERT_EQ(2u, ServerList_Count(list.get()));
        const ServerInfo* entry = ServerList_Get(list.get(), 1);
        EXPECT_STREQ("Pendravoll", entry->Name);
        EXPECT_STREQ(c.path, entry->Path);
        EXPECT_STREQ("", entry->Username);
        EXPECT_STREQ("", entry->Password);
    }
}

}  // namespace stream_server_list_test
}  // namespace
