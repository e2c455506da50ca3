// Damaged report files, by mutation: the shipped report.ini, language file
// and style.ini are mutated at random and read as a run reads them (the
// vocabulary with its language variables, the return-code texts whose format
// comes from the file, the page style). Every read answers a whole record
// with texts within their lengths, never a crash, a sanitizer report or a
// leak. QV_FUZZ_SCALE and QV_FUZZ_SEED as in tests/support/Mutator.h.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/LanguageVariables.h"
#include "analysis/ReportStrings.h"
#include "foundation/EngineTestFixture.h"
#include "report/ReportStyle.h"
#include "tests/support/Mutator.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace damaged_report_files_test {

// Pieces that reach corners of these readers: INI syntax, language-variable
// brackets and braces, formats, list separators, numbers at their edges.
const std::vector<std::string> kTokens = {
    "\n", "\r\n", std::string(1, '\0'), " ", "\t", "\"", "[", "]", "=", ";", ",", "<", ">", "{", "}", "{{", "}}",
    "%", "%d", "%s", "%n", "%%", "%99999d", "%-0+ #*d", "<LongJanuary>", "<Weekday_Sun>", "<<", ">>",
    "Count=", "Count=99999", "Count=-1", "Scale1=", "Item1=", "4294967296", "2147483648", "-2147483649",
    "[Interval]\r\n", "[Countries]\r\n", "[ReturnCodes]\r\n", "UK=", "[Default]\r\n", "Table Columns=",
};

int NoDisplay(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return 0; }

class DamagedReportFiles : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        std::filesystem::create_directories(mainFolder() + "template");
        TheLanguageVariables().Clear();
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &NoDisplay;
    }
    void TearDown() override {
        glpfnDisplayReportError = previousDisplay_;
        TheLanguageVariables().Clear();
    }

    std::string mainFolder() const { return app() + Flavor::kModuleFolder + "/"; }
    static std::string Shipped(const std::string& name) {
        return qvtest::ReadFile(qvtest::SourceDir() + "/appdata/" + name);
    }

private:
    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
};

TEST_F(DamagedReportFiles, ReadAsWholeRecords) {
    const std::vector<std::string> corpus = {Shipped("qvm_log/report.ini"), Shipped("qvm_log/template/english.rpl"),
                                             Shipped("style.ini")};
    qvtest::Mutator mutator(qvtest::FuzzSeed() * 104729 + 3, kTokens);
    const uint64_t iterations = 40 * qvtest::FuzzScale();
    for (uint64_t i = 0; i < iterations; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i) + ", seed " + std::to_string(qvtest::FuzzSeed()));
        auto mutate = [&](size_t seed) { return mutator.Mutate(corpus[seed], corpus[mutator.Below(corpus.size())]); };
        const std::string reportIni = mutate(0), language = mutate(1), styles = mutate(2);
        qvtest::WriteFile(mainFolder() + "report.ini", reportIni);
        qvtest::WriteFile(mainFolder() + "template/english.rpl", language);
        qvtest::WriteFile(app() + "style.ini", styles);

        ParseLanguageFile(language);
        TheLanguageVariables().Clear();  // the same path would not be read again
        std::unique_ptr<ReportStrings> strings;
        ASSERT_EQ(1, LoadReportStrings(mainFolder(), "english", &strings));
        ASSERT_TRUE(strings);
        for (size_t t = 0; t < kReportTextCount; ++t) {
            ReportTextRef text = ReportTextAt(*strings, t);
            ASSERT_TRUE(text.text) << t;
            EXPECT_LE(text.text->size(), 299u) << text.section << " " << text.key;
        }
        for (int code : {0, 200, 404, 503, 999, -1, INT_MIN, INT_MAX}) ReturnCodeText(*strings, code);
        DateTimeVocabularyOf(*strings);
        std::string value = reportIni.substr(0, 400);
        ExpandReportIniValue(&value);
        EXPECT_LT(value.size(), 300u);

        for (const char* name : {"Default", "default", "", "Nothing"}) {
            ReportStyle style;
            ReadReportStyle(name, &style);
            EXPECT_LT(std::strlen(style.PageBackgroundColor), sizeof style.PageBackgroundColor);
            EXPECT_LT(std::strlen(style.StandardFont), sizeof style.StandardFont);
            EXPECT_LT(std::strlen(style.LogoFilename), sizeof style.LogoFilename);
            ReadReportStyleSortKey(name);
        }
        if (HasFailure()) {
            qvtest::WriteFile(dir / "failed-report.ini", reportIni);
            qvtest::WriteFile(dir / "failed-english.rpl", language);
            qvtest::WriteFile(dir / "failed-style.ini", styles);
            FAIL() << "inputs kept in " << dir.path();
        }
    }
}

}  // namespace damaged_report_files_test
}  // namespace
ZAN_NAMESPACE_END
