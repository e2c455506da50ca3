#include "logsource/zanrecHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "logsource/zanrec.h"
#include "tests/support/TempDir.h"

namespace zan {
namespace {

TEST(IsItAnIPAddr, FourDottedNumbersOfAByte) {
    struct Case {
        const char* text;
        int is;
    } cases[] = {
        {"192.168.1.20", 1}, {"0.0.0.0", 1},      {"255.255.255.255", 1}, {"010.1.1.1", 1},
        {"1.2.3", 0},        {"1.2.3.4a", 0},     {"1.2.3.4.", 0},        {"1.2.3.4.5", 0},
        {"...", 0},          {"1..2.3", 0},       {".1.2.3", 0},          {"256.1.1.1", 0},
        {"1.2.3.999", 0},    {"0001.2.3.4", 0},   {"a.b.c.d", 0},         {"", 0},
        {"www.example.com", 0}, {" 1.2.3.4", 0},
        {"1.2.3.255", 1},    {"99.88.7.10", 1},   {"1.2.3.256", 0},       {"1.2.3.4 ", 0},
        {"1.2.3.", 0},       {"1.2.3.1000", 0},   {"\xb1.2.3.4", 0},      {"1.2.3.\xb4", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.is, IsItAnIPAddr(c.text)) << c.text;
        // In a record's field, with bytes of an address behind its end.
        char field[REC_HOST_SIZE];
        std::memset(field, '7', sizeof field);
        std::memcpy(field, c.text, std::strlen(c.text) + 1);
        EXPECT_EQ(c.is, IsFieldAnIPAddr(field)) << c.text;
    }
    EXPECT_EQ(0, IsItAnIPAddr(nullptr));
}

// The field's test answers as the byte-wise one for every text of up to 17
// bytes drawn from digits, dots and one other byte: every text of up to
// five bytes, then texts of more drawn at random.
TEST(IsItAnIPAddr, AFieldIsJudgedAsAnyText) {
    const std::string alphabet = "0123456789.\xB5";
    char field[REC_HOST_SIZE];
    const auto agree = [&](const std::string& text) {
        std::memset(field, '1', sizeof field);
        std::memcpy(field, text.c_str(), text.size() + 1);
        return IsFieldAnIPAddr(field) == IsItAnIPAddr(text.c_str());
    };
    std::vector<std::string> texts{""};
    for (size_t from = 0; texts.back().size() < 5; ++from) {
        const std::string base = texts[from];
        for (char c : alphabet) texts.push_back(base + c);
    }
    for (const std::string& text : texts) ASSERT_TRUE(agree(text)) << text;
    // Dotted numbers, mostly of one to three digits and up to 299.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    size_t addresses = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const uint32_t parts = 3 + next(3);
        for (uint32_t p = 0; p < parts; ++p) {
            if (p) text += next(40) ? '.' : alphabet[next(12)];
            // Often near 255, now and then with a leading zero.
            const uint32_t value = next(4) ? next(256) : 200 + next(100);
            text += (next(8) ? "" : "0") + std::to_string(value);
        }
        if (text.size() > 17) text.resize(17);
        addresses += IsItAnIPAddr(text.c_str());
        ASSERT_TRUE(agree(text)) << text;
    }
    EXPECT_GT(addresses, 1000u);
}

class ClassifyHostTest : public ::testing::Test {
protected:
    void SetUp() override { engine_.HostTexts().SetStringFile(qvtest::FixturePath("record/strings.txt")); }

    struct Result {
        std::string domain, orgType, tld, country, code;
    };

    Result Classify(const char* host) {
        ZanRecord record;
        std::memset(&record, 0x7F, sizeof record);  // no help from earlier contents
        std::strcpy(record.szHost, host);
        ClassifyHostDomain(&record);
        Result r;
        r.domain = record.szDomain;
        r.orgType = record.szOrgType;
        r.tld = record.szOrgType + r.orgType.size() + 1;
        r.country = record.szCountry;
        r.code = record.szCountry + r.country.size() + 1;
        return r;
    }

    Engine engine_;
    ScopedEngine scope_{engine_};
};

TEST_F(ClassifyHostTest, TableDomainsAreUnitedStatesOrganisations) {
    Result r = Classify("www.example.com");
    EXPECT_EQ("example.com", r.domain);
    EXPECT_EQ("Com5625", r.orgType);
    EXPECT_EQ("com", r.tld);
    EXPECT_EQ("US5626", r.country);
    EXPECT_EQ("US", r.code);

    r = Classify("a.b.agency.GOV");
    EXPECT_EQ("agency.GOV", r.domain);
    EXPECT_EQ("Gov5618", r.orgType);
    EXPECT_EQ("GOV", r.tld);

    // Hosts under "us" have a third level.
    r = Classify("www.city.state.us");
    EXPECT_EQ("city.state.us", r.domain);
    EXPECT_EQ("US5626", r.orgType);
    EXPECT_EQ("US5626", r.country);
}

TEST_F(ClassifyHostTest, CountryCodesHaveAThirdLevel) {
    Result r = Classify("www.example.co.uk");
    EXPECT_EQ("example.co.uk", r.domain);
    EXPECT_EQ("Other5617", r.orgType);
    EXPECT_EQ("United Kingdom", r.country);
    EXPECT_EQ("uk", r.code);

    // Three labels under a country code: the whole host.
    EXPECT_EQ("example.co.uk", Classify("example.co.uk").domain);
    EXPECT_EQ("example.uk", Classify("example.uk").domain);

    // A name holding a comma.
    r = Classify("mail.example.co.kr");
    EXPECT_EQ("Korea, Republic of", r.country);
    EXPECT_EQ("kr", r.code);
}

TEST_F(ClassifyHostTest, UnknownTopLevelDomainIsItsOwnCountry) {
    Result r = Classify("host.example.xy");
    EXPECT_EQ("example.xy", r.domain);
    EXPECT_EQ("Other5617", r.orgType);
    EXPECT_EQ("xy", r.country);
    EXPECT_EQ("", r.code);
    // The country list ends at its first empty line.
    EXPECT_EQ("zz", Classify("host.example.zz").country);
}

TEST_F(ClassifyHostTest, TopLevelDomainsMatchWholeNotByTheirBeginning) {
    // "info" is not India (IN), "name" not Namibia (NA), "community" not "com".
    Result r = Classify("www.example.info");
    EXPECT_EQ("example.info", r.domain);
    EXPECT_EQ("Other5617", r.orgType);
    EXPECT_EQ("info", r.country);
    EXPECT_EQ("name", Classify("www.example.name").country);
    r = Classify("www.example.community");
    EXPECT_EQ("Other5617", r.orgType);
    EXPECT_EQ("community", r.country);
    EXPECT_EQ("example.community", r.domain);
}

TEST_F(ClassifyHostTest, HostWithoutADot) {
    Result r = Classify("intranet");
    EXPECT_EQ("intranet", r.domain);
    EXPECT_EQ("OrgType5615", r.orgType);
    EXPECT_EQ("Country5616", r.country);
    EXPECT_EQ("example.com", Classify("example.com").domain);
}

TEST_F(ClassifyHostTest, LongLabelsAreCutToTheBuffers) {
    std::string label(80, 'a');  // hosts hold at most 103 characters
    Result r = Classify(("x." + label + ".example.com").c_str());
    EXPECT_EQ("example.com", r.domain);
    r = Classify(("x." + label + ".co.uk").c_str());
    EXPECT_EQ(63u, r.domain.size());
    EXPECT_EQ((label + ".co.uk").substr(0, 63), r.domain);
    std::string tld(70, 't');
    r = Classify(("www.example." + tld).c_str());
    EXPECT_EQ(tld.substr(0, 54), r.country);  // one byte kept for the empty second text
    EXPECT_EQ("", r.code);
}

}  // namespace
}  // namespace zan
