// The C interface of ids and URL replacements, as the host uses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/EngineTestFixture.h"
#include "zanthor/NamedProfiles.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(ProfileIDExports, TextsAndValidity) {
    char text[ZAN_PROFILEID_TEXT_SIZE];
    EXPECT_STREQ(ZAN_ProfileID_ToText(~uint64_t{0}, text), "cMdA61NdQZf");
    EXPECT_EQ(ZAN_ProfileID_FromText("5ibZNAcs8V4"), (uint64_t{946000000} << 32) | (4660u << 16) | 291u);
    EXPECT_EQ(ZAN_ProfileID_FromText("5ibZ-NAcs8V4"), 0u);
    EXPECT_EQ(ZAN_ProfileID_FromText(nullptr), 0u);
    EXPECT_STREQ(ZAN_ProfileID_ToText(0, text), "");
    EXPECT_EQ(ZAN_ProfileID_ToText(1, nullptr), nullptr);
    EXPECT_EQ(ZAN_ProfileID_IsValid(uint64_t{0x10000} << 32), 1);
    EXPECT_EQ(ZAN_ProfileID_IsValid((uint64_t{0x10000} << 32) - 1), 0);

    uint64_t a = ZAN_ProfileID_New();
    uint64_t b = ZAN_ProfileID_New();
    EXPECT_EQ(ZAN_ProfileID_IsValid(a), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(ZAN_ProfileID_FromText(ZAN_ProfileID_ToText(a, text)), a);
}

#if !ZAN_FLAVOR_STREAM
class URLReplacementExports : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        folder = app() + Flavor::kModuleFolder + "/datfiles/URLReplacement/";
        std::filesystem::create_directories(folder);
        qvtest::WriteFile(folder + "Default.ini",
                          qvtest::ReadFile(qvtest::FixturePath("urlreplacement/Default.ini")));
    }
    std::string folder;
};

TEST_F(URLReplacementExports, ListSelectAndApply) {
    char path[512];
    EXPECT_EQ(std::string(ZAN_URLReplacement_GetFilePath(0, path, sizeof path)), folder + "Default.ini");
    EXPECT_EQ(std::string(ZAN_URLReplacement_GetFilePath(1, path, 10)), "") << "a path that does not fit";

    int32_t loaded = -1;
    void* list = ZAN_URLReplacement_Load(0, &loaded);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(ZAN_URLReplacement_Count(list), 3);
    ZanURLReplacementRule rule;
    ASSERT_EQ(ZAN_URLReplacement_GetRule(list, 0, &rule), 1);
    EXPECT_STREQ(rule.IDText, "5ibZNAcs8V4");
    EXPECT_EQ(rule.ProfileID, ZAN_ProfileID_FromText("5ibZNAcs8V4"));
    EXPECT_STREQ(rule.ProfileName, "Java session ids");
    EXPECT_STREQ(rule.LeadinMatchName, "startOfFirstPattern");
    EXPECT_STREQ(rule.TrailerMatchName, "startOfNext");
    EXPECT_STREQ(rule.LeadinString, ";jsessionid=");
    EXPECT_EQ(rule.UseToTrackSession, 1);
    EXPECT_EQ(ZAN_URLReplacement_GetRule(list, 3, &rule), 0);
    EXPECT_EQ(ZAN_URLReplacement_GetRule(list, -1, &rule), 0);

    FilterString* include = nullptr;
    ASSERT_EQ(FilterStringToStruct("*", &include, 1), 1);
    ZAN_URLReplacement_Select(list, include);
    FreeFilterStrings(include);
    ASSERT_EQ(ZAN_URLReplacement_GetRule(list, 0, &rule), 1);
    EXPECT_STREQ(rule.ProfileName, "Old catalogue") << "the oldest id comes first";

    char out[1300];
    char session[128];
    EXPECT_EQ(ZAN_URLReplacement_Apply(list, "/shop/cart.jsp;jsessionid=ABC123?item=5", out, sizeof out, session,
                                       sizeof session),
              2);
    EXPECT_STREQ(out, "/shop/cart.jsp?item=5");
    EXPECT_STREQ(session, ";jsessionid=ABC123");
    EXPECT_EQ(ZAN_URLReplacement_Apply(list, "/index.php?PHPSESSID=9f8e&page=2", out, sizeof out, session,
                                       sizeof session),
              3);
    EXPECT_STREQ(out, "/index.php?page=2");
    EXPECT_STREQ(session, "");
    EXPECT_EQ(ZAN_URLReplacement_Apply(list, "/catalog/item17.html", out, sizeof out, nullptr, 0), 1);
    EXPECT_STREQ(out, "/catalog/(old pages)");
    EXPECT_EQ(ZAN_URLReplacement_Apply(list, "/about.html", out, sizeof out, session, sizeof session), 0);
    EXPECT_EQ(ZAN_URLReplacement_Apply(list, nullptr, out, sizeof out, session, sizeof session), 0);
    ZAN_URLReplacement_Free(list);

    void* predefined = ZAN_URLReplacement_Load(1, &loaded);
    ASSERT_NE(predefined, nullptr);
    EXPECT_EQ(loaded, 0) << "no Predefined.ini";
    EXPECT_EQ(ZAN_URLReplacement_Count(predefined), 0);
    ZAN_URLReplacement_Free(predefined);
    ZAN_URLReplacement_Free(nullptr);
    EXPECT_EQ(ZAN_URLReplacement_Count(nullptr), 0);
}
#endif

}  // namespace
ZAN_NAMESPACE_END
