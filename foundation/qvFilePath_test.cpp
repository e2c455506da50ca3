/*
 * Pins down how a path text is cut into scheme, host, directory, name and extension, and how the
 * text is put together again when one part is replaced. Literal inputs cover the splitting rules,
 * while temporary folders and files cover the answers that depend on the disk. The expected texts
 * use '/' as the separator, since backslashes are converted, while letter case stays as given.
 */
#include "foundation/qvFilePath.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace zan {
namespace {

// The rows of the case table fill these fields by position, so the order here must match the
// initializers. The location is the directory with "//host" in front when there is a host.
struct Parts {
    const char* text;
    const char* scheme;
    const char* host;
    const char* directory;
    const char* location;
    const char* name;
    const char* extension;
    int remote;
};

void ExpectParts(const Parts& p, const char* input) {
    qvFilePath path(input, 0);
    EXPECT_STREQ(p.text, path.GetText()) << input;
    EXPECT_STREQ(p.scheme, path.GetScheme()) << input;
    EXPECT_STREQ(p.host, path.GetHost()) << input;
    EXPECT_STREQ(p.directory, path.DirectoryPart()) << input;
    EXPECT_STREQ(p.location, path.GetLocation()) << input;
    // GetDirectory must give the same text as GetLocation, host included; DirectoryPart is the one
    // that leaves the host out.
    EXPECT_STREQ(p.location, path.GetDirectory()) << input;
    EXPECT_STREQ(p.name, path.GetName()) << input;
    EXPECT_STREQ(p.extension, path.GetExtension()) << input;
    EXPECT_EQ(p.remote, path.IsRemote()) << input;
}

// A file URL loses the slash before its drive letter and is not remote, although it has a scheme.
// A file directly under a host has the directory "/", so its location ends in a slash:
// "//server/". The text ".." counts as a directory, not as a name with an empty extension.
TEST(qvFilePath, SplitsLocalUncAndUrlForms) {
    struct Case {
        const char* input;
        Parts parts;
    } cases[] = {
        {"ftp://server/web/access.log",
         {"ftp://server/web/access.log", "ftp", "server", "/web", "//server/web", "access", "log", 1}},
        {"HTTP://Server\\web\\a.log",
         {"HTTP://Server/web/a.log", "HTTP", "Server", "/web", "//Server/web", "a", "log", 1}},
        {"C:\\dir\\Default.ini", {"C:/dir/Default.ini", "", "", "C:/dir", "C:/dir", "Default", "ini", 0}},
        {"C:\\logs\\*.log", {"C:/logs/*.log", "", "", "C:/logs", "C:/logs", "*", "log", 0}},
        {"file:///c:/logs/a.log", {"file:///c:/logs/a.log", "file", "", "c:/logs", "c:/logs", "a", "log", 0}},
        {"\\\\server\\a.log", {"//server/a.log", "", "server", "/", "//server/", "a", "log", 0}},
        {"\\\\server\\share\\x.log",
         {"//server/share/x.log", "", "server", "/share", "//server/share", "x", "log", 0}},
        {"http://server", {"http://server", "http", "server", "", "//server", "", "", 1}},
        {"Default.ini", {"Default.ini", "", "", "", "", "Default", "ini", 0}},
        {"..", {"..", "", "", "..", "..", "", "", 0}},
        {"", {"", "", "", "", "", "", "", 0}},
    };
    for (const Case& c : cases) ExpectParts(c.parts, c.input);
}

// A last part that exists as a folder belongs to the directory, so the dot in "logs.2040" starts
// no extension.
TEST(qvFilePath, AnExistingFolderHasNoNamePart) {
    qvtest::TempDir dir;
    // The folder has to exist before the path is built, because the split depends on what is on
    // disk.
    ASSERT_EQ(0, ::mkdir((dir / "logs.2040").c_str(), 0755));
    std::string folder = dir / "logs.2040";
    qvFilePath path(folder.c_str(), 0);
    EXPECT_STREQ(folder.c_str(), path.GetDirectory());
    EXPECT_STREQ("", path.GetName());
    EXPECT_STREQ("", path.GetExtension());
    EXPECT_EQ(1, path.IsDirectory());

    // The same text as a wildcard pattern, or in a URL, is never looked up.
    std::string pattern = folder + "/*.log";
    qvFilePath wildcard(pattern.c_str(), 0);
    EXPECT_STREQ(folder.c_str(), wildcard.GetDirectory());
    std::string url = "ftp://server" + folder;
    qvFilePath remote(url.c_str(), 0);
    // The temporary path ends in a slash, which DirectoryPart leaves off. With no lookup,
    // "logs.2040" splits at its dot like a file name.
    EXPECT_STREQ(dir.path().substr(0, dir.path().size() - 1).c_str(), remote.DirectoryPart());
    EXPECT_STREQ("logs", remote.GetName());
    EXPECT_STREQ("2040", remote.GetExtension());
}

TEST(qvFilePath, SettersRebuildTheText) {
    qvFilePath path("C:\\dir\\Default.ini", 0);
    EXPECT_STREQ("C:/dir/Default.new", path.SetExtension("new"));

    qvFilePath bare("C:\\dir\\Default", 0);
    EXPECT_STREQ("C:/dir/Default.new", bare.SetExtension("new"));

    qvtest::TempDir dir;
    std::string folder = dir.path().substr(0, dir.path().size() - 1);
    qvFilePath settings;
    settings.SetDirectory(folder.c_str());
    // SetName takes name and extension in one text and splits them at the dot.
    EXPECT_EQ(folder + "/Default.ini", settings.SetName("Default.ini"));
    EXPECT_STREQ("Default", settings.GetName());
    EXPECT_STREQ("ini", settings.GetExtension());
    EXPECT_STREQ(folder.c_str(), settings.GetDirectory());

    qvFilePath url("ftp://server/web/access.log", 0);
    // Each setter works on the result of the one before, so "mirror" stays in the later texts. The
    // directory "logs" gains its leading slash when it is joined to the host.
    EXPECT_STREQ("ftp://mirror/web/access.log", url.SetHost("mirror"));
    EXPECT_STREQ("http://mirror/web/access.log", url.SetScheme("http"));
    EXPECT_STREQ("http://mirror/logs/access.log", url.SetDirectory("logs"));
    EXPECT_EQ(1, url.IsURL());

    qvFilePath empty;
    EXPECT_STREQ("", empty.Build(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, empty.IsEmpty(nullptr));
    // A given argument is judged in place of the path: "x" is not empty although the path still
    // is.
    EXPECT_EQ(0, empty.IsEmpty("x"));
    // A host without a scheme gives the "//host" form, which does not count as a URL.
    EXPECT_STREQ("//host/share/a.txt", empty.Build(nullptr, "host", "\\share", "a", "txt"));
    EXPECT_STREQ("host", empty.GetHost());
    EXPECT_EQ(0, empty.IsURL());
}

TEST(qvFilePath, ParseOfTheSameTextInAnotherCaseChangesNothing) {
    qvFilePath path("C:\\Logs\\Access.log", 0);
    path.Parse("c:/logs/ACCESS.LOG");
    EXPECT_STREQ("C:/Logs/Access.log", path.GetText());
    EXPECT_STREQ("Access", path.GetName());
    path.Parse("C:\\Other\\b.txt");
    EXPECT_STREQ("C:/Other/b.txt", path.GetText());
    EXPECT_STREQ("b", path.GetName());
    // The argument is the pointer that GetText answered, so Parse must not destroy the text while
    // reading it.
    path.Parse(path.GetText());  // its own text
    EXPECT_STREQ("txt", path.GetExtension());
}

TEST(qvFilePath, PartsFoundInTheText) {
    qvFilePath url("ftp://server/web/access.log", 0);
    EXPECT_STREQ("ftp://server/web/access.log", url.GetURLPart());
    // The local part drops "ftp:" but keeps "//server"; a path without a scheme is local part
    // throughout.
    EXPECT_STREQ("//server/web/access.log", url.GetLocalPart());
    EXPECT_STREQ("access.log", url.GetFullName());

    qvFilePath local("C:\\dir\\a.txt", 0);
    EXPECT_STREQ("", local.GetURLPart());
    EXPECT_STREQ("C:/dir/a.txt", local.GetLocalPart());
    EXPECT_STREQ("a.txt", local.GetFullName());

    qvtest::TempDir dir;
    qvFilePath folder(dir.path().c_str(), 0);
    EXPECT_STREQ("", folder.GetFullName());
}

// The file is created as "Data.INI" and asked for as "data.ini", so on a file system that tells
// case apart the lookup itself has to ignore case.
TEST(qvFilePath, AccessTestsTheFile) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "Data.INI", "x");
    qvFilePath path((dir / "data.ini").c_str(), 0);
    EXPECT_EQ(1, path.Access(0));
    EXPECT_EQ(1, path.Access(6));
    qvFilePath missing((dir / "none.ini").c_str(), 0);
    EXPECT_EQ(0, missing.Access(0));
}

}  // namespace
}  // namespace zan
