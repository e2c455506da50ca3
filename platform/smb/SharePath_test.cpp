/*
 * Runs tables of share paths and server names through ParseSharePath and ParseServerName and
 * compares what SmbUrl and IpcUrl make of the parsed result. A null expected URL marks input that
 * must be refused, so accepted and refused spellings sit side by side in one table. Nothing here
 * connects to a server.
 */
#include "platform/smb/SharePath.h"

#include <gtest/gtest.h>

namespace qv::smb {
namespace {

struct PathCase {
    const char* text;
    const char* url;  // null: refused
};

// Covers separators, dropped components, ports and escaping in turn. In "C$" the '$' is byte 0x24
// and comes out as "C%24", and the two UTF-8 bytes of "é" are escaped one by one as "%C3%A9".
// Ports 0 and 65536 lie just outside the accepted range.
TEST(SharePathTest, MapsBothSeparatorsToSmbUrls) {
    const PathCase cases[] = {
        {"\\\\server\\share\\dir\\file.log", "smb://server/share/dir/file.log"},
        {"//server/share/dir/file.log", "smb://server/share/dir/file.log"},
        {"\\\\server/share\\dir/file.log", "smb://server/share/dir/file.log"},
        {"/\\server\\share", "smb://server/share"},
        {"\\\\server\\share\\", "smb://server/share"},
        {"\\\\server\\share\\\\dir\\.\\x", "smb://server/share/dir/x"},
        {"\\\\10.0.0.7:1445\\C$\\logs", "smb://10.0.0.7:1445/C%24/logs"},
        {"\\\\srv\\share\\My Logs\\a%b?c#d@e;f.log", "smb://srv/share/My%20Logs/a%25b%3Fc%23d%40e%3Bf.log"},
        {"\\\\srv\\share\\caf\xc3\xa9", "smb://srv/share/caf%C3%A9"},
        {"\\\\srv\\share\\..\\other", nullptr},
        {"\\\\srv\\share\\a\\..", nullptr},
        {"//srv/../etc/passwd", nullptr},
        {"\\\\srv\\..", nullptr},
        {"\\\\srv", nullptr},
        {"\\\\srv\\", nullptr},
        {"\\\\\\share\\x", nullptr},
        {"\\\\", nullptr},
        {"\\\\user:secret@srv\\share", nullptr},
        {"\\\\dom;user@srv\\share", nullptr},
        {"\\\\srv:0\\share", nullptr},
        {"\\\\srv:65536\\share", nullptr},
        {"\\\\srv:44x\\share", nullptr},
        {"\\\\srv?opt=1\\share", nullptr},
        {"\\\\%73rv\\share", nullptr},
        {"C:\\share\\x", nullptr},
        {"/local/path", nullptr},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.text);
        SharePath path;
        std::string why;
        const bool ok = ParseSharePath(c.text, &path, &why);
        if (!c.url) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(why.empty());
            // The reason never repeats what follows the server.
            EXPECT_EQ(why.find("secret"), std::string::npos);
            continue;
        }
        // Stops the test at the first path wrongly refused, since its SharePath would not be worth
        // comparing.
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(SmbUrl(path), c.url);
    }
}

TEST(SharePathTest, AZeroByteIsRefused) {
    SharePath path;
    std::string why;
    // The explicit length of 14 keeps the zero byte as the last character of the view; built from
    // the plain literal, the view would end before it and the path would be valid.
    EXPECT_FALSE(ParseSharePath(std::string_view("\\\\srv\\share\\a\0b", 14), &path, &why));
}

TEST(SharePathTest, ServerNamesWithOrWithoutLeadingSeparators) {
    const struct {
        const char* text;
        const char* ipc;  // null: refused
    } cases[] = {
        {"fileserver", "smb://fileserver/IPC$"},
        {"\\\\fileserver", "smb://fileserver/IPC$"},
        {"//FileServer/", "smb://FileServer/IPC$"},
        {"127.0.0.1:1445", "smb://127.0.0.1:1445/IPC$"},
        {"\\\\fileserver\\share", nullptr},
        {"", nullptr},
        {"\\\\", nullptr},
        {"user@fileserver", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SharePath server;
        std::string why;
        const bool ok = ParseServerName(c.text, &server, &why);
        if (!c.ipc) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(IpcUrl(server), c.ipc);
        EXPECT_EQ(SmbUrl(server), std::string(c.ipc).substr(0, std::string(c.ipc).size() - 4));
    }
}

TEST(SharePathTest, SharePathsAreRecognisedByTheirTwoLeadingSeparators) {
    EXPECT_TRUE(IsSharePath("\\\\s\\x"));
    EXPECT_TRUE(IsSharePath("//s/x"));
    EXPECT_TRUE(IsSharePath("\\/s"));
    EXPECT_FALSE(IsSharePath("\\s"));
    EXPECT_FALSE(IsSharePath("/s"));
    EXPECT_FALSE(IsSharePath(""));
}

}  // namespace
}  // namespace qv::smb
