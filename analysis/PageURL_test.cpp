#include "analysis/PageURL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/AnalysisContextBase.h"
#include "foundation/FileType.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN
namespace {

// A context of the part both engines share: its document types are all
// IsPageURL reads.
struct DocumentTypesContext : AnalysisContextBase {
    DocumentTypesContext() : AnalysisContextBase(0, nullptr) {}
};

FileType Type(const std::string& name, uint32_t kind) {
    FileType type = {};
    std::snprintf(type.Name, sizeof type.Name, "%s", name.c_str());
    type.Type = kind;
    return type;
}

// Every extension below, with and without a query, for every method, must
// get the answer of the scan over the same entries, also when its length is
// given and the bytes behind its text are letters, dots and marks.
void ExpectSameAsScan(const std::vector<FileType>& types, const std::vector<std::string>& extensions) {
    FileTypeList list(types);
    for (const std::string& base : extensions)
        for (const std::string& extension : {base, base + "?", base + "?id=3", base + "?x.htm"})
            for (uint16_t method : {uint16_t{REC_METHOD_GET}, uint16_t{REC_METHOD_POST}, uint16_t{REC_METHOD_HEAD}}) {
                const int scan = FileType_MatchExtension(extension.c_str(), types.size(), types.data(), method);
                EXPECT_EQ(scan, list.Match(extension.c_str(), method)) << "\"" << extension << "\" method " << method;
                std::string text = extension;
                text.push_back('\0');
                text += "HTMasp?.:|Q";
                EXPECT_EQ(scan, list.MatchKnown(text.c_str(), base.size(), extension.size() > base.size(), method))
                    << "\"" << extension << "\" of known length, method " << method;
            }
}

TEST(FileTypeList, AnswersAsTheScanDoes) {
    const std::string longest(sizeof(FileType::Name) - 1, 'q');
    const std::vector<FileType> types = {
        Type("HTM", 0),      Type("html", 0),     Type("asp", 1),      Type("CfM", 2),     Type("odd", 3),
        Type("htm", 2),      // a later entry of a name is never reached
        Type("ASP", 0),      Type("abcdefgh", 1), Type("abcdefghi", 2),  // eight letters, then nine
        Type("Shtml-long-extension", 2),          Type("", 2),         Type("a?b", 2),      Type(longest, 1),
        Type("\xE9t\xC9", 0),                     // bytes past ASCII keep their case
        Type("x", 2),
    };
    ExpectSameAsScan(types, {"htm", "HTM", "hTm", "html", "ht", "h", "asp", "AsP", "cfm", "CFM", "odd", "abcdefgh",
                             "ABCDEFGH", "abcdefg", "abcdefghi", "ABCDEFGHI", "abcdefghij", "shtml-long-extension",
                             "SHTML-LONG-EXTENSION", "shtml-long-extensio", "", "a", "b", "x", "X", "\xE9t\xC9",
                             "\xE9T\xC9", "\xC9t\xE9", longest, longest + "q", "gif", "zip"});
    FileTypeList list(types);
    EXPECT_EQ(0, list.Match(nullptr, REC_METHOD_GET));
}

TEST(FileTypeList, ManyNamesAndChangesOfTheList) {
    // More names than the smallest table has room for, so that names share
    // first slots and probe on.
    std::vector<FileType> types;
    std::vector<std::string> extensions;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "e" + std::to_string(i * 7);
        types.push_back(Type(name, static_cast<uint32_t>(i % 4)));
        extensions.push_back(name);
        extensions.push_back(name + "0");
    }
    ExpectSameAsScan(types, extensions);

    // Assigning, copying and clearing keep the table in step with the entries.
    FileTypeList list;
    EXPECT_EQ(0, list.Match("htm", REC_METHOD_GET));
    list = std::vector<FileType>{Type("htm", 0)};
    EXPECT_EQ(1, list.Match("HTM", REC_METHOD_GET));
    FileTypeList copy = list;
    list = std::vector<FileType>{Type("asp", 1)};
    EXPECT_EQ(0, list.Match("htm", REC_METHOD_GET));
    EXPECT_EQ(1, list.Match("asp?a=1", REC_METHOD_GET));
    EXPECT_EQ(1, copy.Match("htm", REC_METHOD_GET));
    EXPECT_EQ(0, copy.Match("asp?a=1", REC_METHOD_GET));
    copy = list;
    EXPECT_EQ(0, copy.Match("htm", REC_METHOD_GET));
    EXPECT_EQ(1, copy.Match("asp", REC_METHOD_POST));
    list.clear();
    EXPECT_EQ(0u, list.size());
    EXPECT_EQ(0, list.Match("asp", REC_METHOD_POST));
    EXPECT_EQ(1, copy.Match("asp", REC_METHOD_POST));
}

TEST(IsPageURL, ByExtensionQueryAndMethod) {
    auto context = std::make_unique<DocumentTypesContext>();
    context->documentTypes = std::vector<FileType>{Type("htm", 0), Type("html", 0), Type("asp", 2), Type("cgi", 1)};
    struct Case {
        const char* url;
        const char* extension;
        uint16_t method;
        int page;
    };
    const Case cases[] = {
        {"/a/b.htm", "htm", REC_METHOD_GET, 1},
        {"/a/B.HTML", "HTML", REC_METHOD_HEAD, 1},
        {"/a/b.htm", "htm", REC_METHOD_POST, 0},
        {"/a/b.htm?x=1", "htm?x=1", REC_METHOD_GET, 0},
        {"/a/b.asp?x=1", "asp?x=1", REC_METHOD_GET, 1},
        {"/a/b.asp", "asp", REC_METHOD_POST, 1},
        {"/a/b.cgi", "cgi", REC_METHOD_GET, 0},
        {"/a/b.cgi", "cgi", REC_METHOD_POST, 1},
        {"/a/b.gif", "gif", REC_METHOD_GET, 0},
        {"/a/b.htmx", "htmx", REC_METHOD_GET, 0},
        // No extension: a page unless the URL has a query.
        {"/a/", nullptr, REC_METHOD_GET, 1},
        {"/a/", "", REC_METHOD_POST, 1},
        {"/a/b", nullptr, REC_METHOD_GET, 1},
        {"/a/b?x=1", nullptr, REC_METHOD_GET, 0},
        {"/?x=1", "", REC_METHOD_GET, 0},
        {nullptr, nullptr, REC_METHOD_GET, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.page, IsPageURL(context.get(), c.url, c.extension, c.method))
            << (c.url ? c.url : "(null)") << " method " << c.method;
        if (c.extension && *c.extension)
            EXPECT_EQ(0, IsPageURL(nullptr, c.url, c.extension, c.method)) << "no context, no document types";
        else
            EXPECT_EQ(c.page, IsPageURL(nullptr, c.url, c.extension, c.method));
    }
}

}  // namespace
ZAN_NAMESPACE_END
