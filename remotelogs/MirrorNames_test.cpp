#include "remotelogs/MirrorNames.h"

#include <gtest/gtest.h>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(MirrorNames, LocalNamesKeepOnlySafeCharacters) {
    struct Case {
        const char* remote;
        const char* local;
    };
    for (const Case& c : {Case{"/logs/access.log", "access.log"}, Case{"/logs/ex150517.log.gz", "ex150517.gz"},
                          Case{"/logs/averyverylongname.text", "averyver.tex"}, Case{"/logs/README", "README."},
                          Case{"/logs/.htaccess", "_.hta"}, Case{"/logs/..", "_."},
                          Case{"/logs/a\\..\\..\\x.log", "x.log"}, Case{"/logs/../../etc/passwd", "passwd."},
                          Case{"/logs/we ird$.l*g", "we_ird_.l_g"}, Case{"/logs/evil\r\n.log", "evil__.log"},
                          Case{"/logs/\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5.log", "________.log"}}) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(LocalLogName(c.remote), c.local);
    }
}

TEST(MirrorNames, ClashingNamesGetACounter) {
    FtpDownloadList list;
    for (const char* remote : {"/logs/access.log", "/old/access.log", "/older/ACCESS.log", "/x/acce0000.log"})
        list.entries.push_back({0, "", remote, "-rw"});
    list.entries.push_back({0, "/m/site.ftp/kept.log", "/y/kept.log", "-rw"});
    MakeLocalLogName("/m/site.ftp", list);
    EXPECT_EQ(list.entries[0].localPath, "/m/site.ftp/access.log");
    EXPECT_EQ(list.entries[1].localPath, "/m/site.ftp/acce0000.log");
    EXPECT_EQ(list.entries[2].localPath, "/m/site.ftp/ACCE0001.log");  // case does not make another file
    EXPECT_EQ(list.entries[3].localPath, "/m/site.ftp/acce0002.log");
    EXPECT_EQ(list.entries[4].localPath, "/m/site.ftp/kept.log");
}

TEST(MirrorNames, OnlyNamesOfTheMirrorFolderAreMirrorPaths) {
    struct Case {
        const char* path;
        bool mirror;
    };
    for (const Case& c : {Case{"/m/site.ftp/access.log", true}, Case{"/m/site.ftp/acce0000.log", true},
                          Case{"/m/site.ftp/README.", true}, Case{"/m/site.ftp/../site.dir", false},
                          Case{"/m/other.ftp/access.log", false}, Case{"/etc/passwd", false},
                          Case{"/m/site.ftp/.hidden", false}, Case{"/m/site.ftp/toolongname.log", false},
                          Case{"/m/site.ftp/a.long", false}, Case{"/m/site.ftp/a b.log", false},
                          Case{"/m/site.ftp/sub/a.log", false}, Case{"", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsMirrorPath("/m/site.ftp", c.path), c.mirror);
    }
}

}  // namespace
ZAN_NAMESPACE_END
