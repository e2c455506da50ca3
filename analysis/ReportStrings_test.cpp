/*
 * Checks how the words of a report are built from three layers: the built-in English defaults, the
 * module's report.ini, and a language file whose variables report.ini may name. The fixture writes
 * those files below the test's own folder, runs a load and compares the resulting record; message
 * boxes raised on the way are collected in `gBoxes` instead of being shown. The language variables
 * and the display hook outlive a single load, so they are reset around each fixture test. The
 * tests at the end need no files: they work on the default record or the built-in scales directly.
 */
#include "analysis/ReportStrings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/LanguageVariables.h"
#include "foundation/EngineTestFixture.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace report_strings_test {

namespace fs = std::filesystem;

// Emptied in SetUp, so a test that expects no box, or exactly one, judges its own loads and not
// those of an earlier test.
std::vector<std::string> gBoxes;

// Takes the place of the display hook. Title and message are joined with "|" so that one string
// can be compared, and a null pointer counts as empty text because std::string cannot be built
// from null.
int CaptureBox(void*, const char* title, const char* message, uint16_t, uint16_t, uint32_t) {
    gBoxes.push_back(std::string(title ? title : "") + "|" + (message ? message : ""));
    return 0;
}

class ReportVocabulary : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // Creating the template folder also creates the module folder above it, so report.ini and
        // the language files can both be written afterwards.
        fs::create_directories(templateFolder());
        TheLanguageVariables().Clear();
        gBoxes.clear();
        // The old hook is kept before it is replaced. TearDown puts it back, otherwise later tests
        // in the same process would still call CaptureBox.
        previousDisplay_ = glpfnDisplayReportError;
        glpfnDisplayReportError = &CaptureBox;
    }
    void TearDown() override {
        glpfnDisplayReportError = previousDisplay_;
        TheLanguageVariables().Clear();
    }

    // The result ends in "/", so the other path helpers append file names to it directly.
    std::string mainFolder() const { return app() + Flavor::kModuleFolder + "/"; }
    // The streaming-media engine spells its files in capitals.
    std::string templateFolder() const { return mainFolder() + (Flavor::kStream ? "Template/" : "template/"); }
    std::string reportIni() const { return mainFolder() + (Flavor::kStream ? "REPORT.INI" : "report.ini"); }
    // The name is used as given, without a change of case. Load passes "ENGLISH" by default, yet
    // tests expect languagePath("english") as the file read, which also checks that the loader
    // lowers the name.
    std::string languagePath(const std::string& language) const {
        return templateFolder() + language + (Flavor::kStream ? ".RPL" : ".rpl");
    }
    void WriteReportIni(const std::string& text) { qvtest::WriteFile(reportIni(), text); }
    void WriteLanguage(const std::string& language, const std::string& text) {
        qvtest::WriteFile(languagePath(language), text);
    }
    // The shipped installation data, as the host installs it.
    void InstallShippedData() {
        // Copies from the source tree over whatever a test has written. copy_file makes no
        // folders, so this relies on SetUp having created the template folder.
        std::string shipped = qvtest::SourceDir() + "/appdata/";
        std::string module = shipped + Flavor::kModuleFolder + "/";
        fs::copy_file(module + (Flavor::kStream ? "REPORT.INI" : "report.ini"), reportIni(),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(module + (Flavor::kStream ? "Template/english.RPL" : "template/english.rpl"),
                      languagePath("english"), fs::copy_options::overwrite_existing);
    }

    // A load is expected to return 1 even when report.ini or the language file is absent, since
    // the defaults fill the gaps. EXPECT_EQ does not stop the test on failure, so callers that
    // must not go on with a null record assert on the pointer.
    std::unique_ptr<ReportStrings> Load(const std::string& language = "ENGLISH") {
        std::unique_ptr<ReportStrings> strings;
        EXPECT_EQ(1, LoadReportStrings(mainFolder(), language, &strings));
        return strings;
    }

private:
    ZAN_DisplayReportErrorFn previousDisplay_ = nullptr;
};

// Neither file exists here. Samples from each group are checked against literal words first, so
// that a wrong default is noticed; the loop further down then compares every numbered text with
// the default record.
TEST_F(ReportVocabulary, WithoutReportIniTheVocabularyIsEnglishAndTheListsAreEmpty) {
    auto s = Load();
    ASSERT_TRUE(s);
    EXPECT_EQ("Sun", s->shortWeekdays[0]);
    EXPECT_EQ("Saturday", s->longWeekdays[6]);
    EXPECT_EQ("Jan", s->shortMonths[0]);
    EXPECT_EQ("December", s->longMonths[11]);
    EXPECT_EQ("200 OK", s->returnCodes[0]);
    EXPECT_EQ("404 Page or File Not Found", s->returnCodes[ReturnCodePositionOf(404)]);
    // The entry for other codes is stored as an unfilled pattern; ReturnCodeText puts the number
    // in when a code has no text of its own.
    EXPECT_EQ("%03d Incomplete / Undefined", s->returnCodes[kReturnCodeOther]);
    EXPECT_EQ("No Referrer", s->generic[kGenericNoReferrer]);
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ("Visitor Minutes", s->generic[kGenericVisitorMinutes]);
#endif
    EXPECT_EQ("Country Code", s->ipTypes[kIPTypeCountryCode]);
    EXPECT_EQ("United States (.us)", s->suffixes[8]);
#if ZAN_FLAVOR_STREAM
    EXPECT_EQ("Successful Forms Submitted", s->generic.back());
    EXPECT_EQ("Percent of Total Requests", s->legends[kLegendPercent]);
    EXPECT_EQ("Stream Requests", s->legends[kLegendHits]);
    EXPECT_EQ("Percent", s->legends[kLegendStraightPercent]);
    EXPECT_EQ("Blank", s->legends[kLegendBlank]);
#else
    EXPECT_EQ("Percent of Total Hits", s->legends[kLegendPercent]);
    EXPECT_EQ("", s->legends[kLegendValue]);
    EXPECT_EQ("CaribbeanIslands", s->regions[3]);
    EXPECT_EQ("GeoRegionOther", s->regions[kRegionOther]);
#endif
    EXPECT_EQ("%A %B %d, %Y - %T", s->intl[kIntlReportGeneratedOnTimeFmt]);
    EXPECT_EQ(0, s->dateOrder);
    EXPECT_EQ((std::vector<uint16_t>{8, 9, 10, 11, 12, 13, 14, 15, 16}), s->workHours);
    // The order of the list is kept, so midnight (0) comes last, after 23. The 9 work hours and
    // these 15 cover the 24 hours of a day once each.
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 17, 18, 19, 20, 21, 22, 23, 0}), s->afterHours);
    EXPECT_TRUE(s->scales.empty());
    EXPECT_TRUE(s->countries.empty());
    EXPECT_TRUE(s->states.empty());

    ReportStrings defaults = DefaultReportStrings();
    // ReportTextAt numbers all texts of a record in one sequence, so a single loop covers every
    // group. The trace gives the number of the text that differs.
    for (size_t i = 0; i < kReportTextCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*ReportTextAt(defaults, i).text, *ReportTextAt(*s, i).text);
    }
    EXPECT_EQ(defaults.workHours, s->workHours);
    // The single defaults read without the record are the record's.
    for (size_t i = 0; i < kGenericCount; ++i) EXPECT_EQ(defaults.generic[i], DefaultGenericText(i)) << i;
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(defaults.longMonths[i], DefaultLongMonthName(i)) << i;
    // No language file either: the user is told, the vocabulary is whole.
    EXPECT_EQ("", s->languageFile);
    // One box for the whole load. find() returning 0 means the box starts with these words; what
    // follows them is left open.
    ASSERT_EQ(1u, gBoxes.size());
    EXPECT_EQ(0u, gBoxes[0].find("Load|Can't load file ")) << gBoxes[0];
}

// A language file defines variables as <Name>{text}. Variables and plain names may stand side by
// side in one list, and the accented letters must arrive unchanged. The file exists, so no box is
// raised.
TEST_F(ReportVocabulary, AMonthNameGivenAsAVariableComesFromTheLanguageFile) {
    WriteLanguage("francais", "<FirstMonth>{janv.}<SecondMonth>{févr.}");
    WriteReportIni("[Months]\r\nShort=<FirstMonth>, <SecondMonth>, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec\r\n");
    auto s = Load("francais");
    EXPECT_EQ("janv.", s->shortMonths[0]);
    EXPECT_EQ("févr.", s->shortMonths[1]);
    EXPECT_EQ("Mar", s->shortMonths[2]);
    EXPECT_EQ(languagePath("francais"), s->languageFile);
    EXPECT_TRUE(gBoxes.empty());
}

// A comma followed by a blank counts as one separator: "Sun day, Monday,Tuesday" gives four names
// with no empty one between "day" and "Monday". The Short list has eight names for seven days.
TEST_F(ReportVocabulary, NameListsSplitAtBlanksAndCommas) {
    WriteReportIni(
        "[Weekdays]\r\nLong=Sun day, Monday,Tuesday\r\n"
        "Short=Su Mo Tu We Th Fr Sa Extra\r\n");
    auto s = Load();
    EXPECT_EQ("Sun", s->longWeekdays[0]) << "a blank inside a name splits it";
    EXPECT_EQ("day", s->longWeekdays[1]);
    EXPECT_EQ("Monday", s->longWeekdays[2]);
    EXPECT_EQ("Tuesday", s->longWeekdays[3]);
    EXPECT_EQ("", s->longWeekdays[4]) << "a short list leaves empty names";
    EXPECT_EQ("Sa", s->shortWeekdays[6]) << "a surplus name is ignored";
}

// "Korea, Republic of,kr" is cut at its second comma, so a name may hold commas. Without a comma
// the whole item is the name and the code is empty. In item 4 the name keeps its trailing blank,
// while the code loses its leading one and is cut from "toolongcode12" to "toolongco".
TEST_F(ReportVocabulary, CountriesAndStatesTakeTheCodeAfterTheLastComma) {
    WriteReportIni(
        "[Countries]\r\nCount=4\r\nItem1=Korea, Republic of,kr\r\nItem2=<Country_de>,de\r\n"
        "Item3=No Code\r\nItem4=Far Away , toolongcode12\r\n"
        "[US States]\r\nCount=2\r\nItem1=Alabama,AL\r\nItem2=District of Columbia,DC\r\n");
    WriteLanguage("english", "<Country_de>{Germany}");
    auto s = Load();
    ASSERT_EQ(4u, s->countries.size());
    EXPECT_EQ((CodedName{"Korea, Republic of", "kr"}), s->countries[0]);
    EXPECT_EQ((CodedName{"Germany", "de"}), s->countries[1]);
    EXPECT_EQ((CodedName{"No Code", ""}), s->countries[2]);
    EXPECT_EQ((CodedName{"Far Away ", "toolongco"}), s->countries[3]) << "codes hold at most 9 characters";
    ASSERT_EQ(2u, s->states.size());
    EXPECT_EQ((CodedName{"District of Columbia", "DC"}), s->states[1]);
}

// The file gives the name first and 24 before 3600, while the record's initialiser has 3600 first
// and the name fourth. Tabs are trimmed like blanks, unquoted pieces are accepted, and a sixth
// piece is dropped.
TEST_F(ReportVocabulary, ScalePiecesLoseQuotesAndBlanks) {
    WriteReportIni(
        "[Interval]\r\nCount=3\r\n"
        "Scale1= \"Hourly\" , 24 ,\t3600, \"%H:00\" , \"%D %T\" , ignored\r\n"
        "Scale2=Daily,7,86400,%a %b %d,%D\r\n");
    auto s = Load();
    ASSERT_EQ(3u, s->scales.size()) << "Count decides; a missing item is an empty scale";
    EXPECT_EQ(IntervalScale({3600, 24, "%H:00", "Hourly", "%D %T"}), s->scales[0]);
    EXPECT_EQ(IntervalScale({86400, 7, "%a %b %d", "Daily", "%D"}), s->scales[1]);
    EXPECT_EQ(IntervalScale{}, s->scales[2]);
}

// Hours may be parted by semicolons, commas or blanks. The AfterHours list holds 26 numbers, of
// which the first 24 are kept. <StateCount> must be expanded before it is read as a number, giving
// 1.
TEST_F(ReportVocabulary, CountsAndHourLists) {
    WriteReportIni(
        "[intl]\r\niDate=1\r\nWorkHours=9; 10 ,11\r\nAfterHours=0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 "
        "21 22 23 0 1\r\nsDate=.\r\n"
        "[Countries]\r\nCount=-3\r\nItem1=Ignored,ig\r\n"
        "[US States]\r\nCount=<StateCount>\r\nItem1=Alabama,AL\r\n");
    WriteLanguage("english", "<StateCount>{1}");
    auto s = Load();
    EXPECT_EQ(1, s->dateOrder);
    EXPECT_EQ((std::vector<uint16_t>{9, 10, 11}), s->workHours);
    EXPECT_EQ(24u, s->afterHours.size()) << "at most 24 hours";
    EXPECT_TRUE(s->countries.empty()) << "a negative count is no item";
    ASSERT_EQ(1u, s->states.size()) << "a count may be a variable";
    EXPECT_EQ(".", s->intl[kIntlDateSeparator]);
}

TEST_F(ReportVocabulary, ExpandingValues) {
    WriteLanguage("english", "<A>{alpha}<B>{{be{t}a}}<Long>{" + std::string(400, 'x') + "}");
    // No report.ini is loaded in this test, so the variables have to be put in place by hand
    // before anything can be expanded.
    ASSERT_TRUE(TheLanguageVariables().LoadLanguage(templateFolder(), "english", nullptr));
    struct Case {
        std::string value;
        std::string expanded;
        // The size counts the terminating zero: 300 leaves room for 299 characters.
        size_t buffer;
    };
    // An undefined variable becomes nothing, a stray ">" is dropped, an unclosed "<A" vanishes up
    // to the end, and a second "<" starts the name anew, so "<x<A>" gives "alpha". Doubled braces
    // let the text of B contain single ones. A long text at the start is cut to the room, but
    // after 298 characters "alpha" adds nothing at all, not even its first letter.
    const Case cases[] = {
        {"plain text", "plain text", 300},
        {"<A> and <B>", "alpha and be{t}a", 300},
        {"<Undefined>!", "!", 300},
        {"a>b", "ab", 300},
        {"x <A", "x ", 300},
        {"<x<A>", "alpha", 300},
        {"<Long>", std::string(299, 'x'), 300},
        {"<Long>", std::string(249, 'x'), 250},
        {std::string(299, 'y') + "<A>", std::string(299, 'y'), 300},
        {std::string(298, 'y') + "<A>", std::string(298, 'y'), 300},
    };
    for (const Case& c : cases) {
        // Some values are about 300 characters long; the first 20 are enough to recognise the
        // case.
        SCOPED_TRACE(c.value.substr(0, 20));
        std::string text = c.value;
        // The result is 1 even where the text had to be cut.
        EXPECT_EQ(1, ExpandReportIniValue(&text, c.buffer));
        EXPECT_EQ(c.expanded, text);
    }
}

// The key that is present has its variable replaced and the plain text around it kept. The key
// that is missing yields the default handed in with it, and the call still returns 1.
TEST_F(ReportVocabulary, ReadReportIniStringExpandsAndKeepsTheDefault) {
    WriteReportIni("[Generic]\r\nNoReferrer=<NoRef> (direct)\r\n");
    WriteLanguage("english", "<NoRef>{Typed in}");
    ASSERT_TRUE(TheLanguageVariables().LoadLanguage(templateFolder(), "english", nullptr));
    std::string text;
    EXPECT_EQ(1, ReadReportIniString(&text, {"NoReferrer", "No Referrer"}, reportIni(), "Generic"));
    EXPECT_EQ("Typed in (direct)", text);
    EXPECT_EQ(1, ReadReportIniString(&text, {"Others", "Others"}, reportIni(), "Generic"));
    EXPECT_EQ("Others", text);
}

// A load parses report.ini once; each text reads as the file functions read
// that key alone: names without regard to case, the first key of the first
// section, quotes and blanks trimmed, a zero byte ending the value, 249
// characters at most, the default where the key is missing.
TEST_F(ReportVocabulary, ALoadReadsEachKeyAsTheFileFunctionsDo) {
    // The zero byte is added as a string of its own because a literal would end there when turned
    // into a std::string, and "here" would never reach the file.
    WriteReportIni(std::string("[generic]\r\nnoreferrer=  \"quoted\"  \r\nNoReferrer=second\r\nOthers=cut") +
                   std::string(1, '\0') + "here\r\n[Generic]\r\nUnknownBrowser=in a later section\r\n" +
                   "[Legends]\r\nTotal=" + std::string(400, 'x') + "\r\n[Countries]\r\nCount=3\r\n" +
                   "ITEM2=United States,us\r\nItem03=leading zero\r\nItem3x=no number\r\nItem4=beyond the count\r\n");
    auto s = Load();
    ASSERT_TRUE(s);
    const std::pair<const char*, ReportIniKey> keys[] = {{"Generic", {"NoReferrer", "No Referrer"}},
                                                         {"Generic", {"UnknownBrowser", "Unknown Browser"}},
                                                         {"Generic", {"Others", "Others"}},
                                                         {"Legends", {"Total", "Total"}}};
    // These positions must match the order of `keys` and `expected`. Each text is thus compared
    // twice, once read alone and once as the load stored it.
    const std::string loaded[] = {s->generic[0], s->generic[1], s->generic[2], s->legends[0]};
    // "Unknown Browser" is the default: the key stands in the second [Generic] section, and the
    // earlier [generic] has already been taken as the section.
    const std::string expected[] = {"quoted", "Unknown Browser", "cut", std::string(249, 'x')};
    for (size_t i = 0; i < std::size(keys); ++i) {
        std::string alone;
        ASSERT_EQ(1, ReadReportIniString(&alone, keys[i].second, reportIni(), keys[i].first));
        EXPECT_EQ(expected[i], alone) << i;
        EXPECT_EQ(expected[i], loaded[i]) << i;
    }
    // ITEM2 fills the second place in spite of its capitals. Neither "Item03" nor "Item3x" counts
    // as Item3, so the third country stays empty, and Item4 lies beyond Count.
    ASSERT_EQ(3u, s->countries.size());
    EXPECT_EQ("United States", s->countries[1].name);
    EXPECT_EQ("", s->countries[2].name);
}

TEST_F(ReportVocabulary, ALanguageThatWouldLeaveTheTemplateFolderFallsBackToEnglish) {
    WriteReportIni("[Weekdays]\r\nShort=<Sunday> Mon Tue Wed Thu Fri Sat\r\n");
    WriteLanguage("english", "<Sunday>{Sun}");
    // One level above the template folder, where "../stolen" would lead. Its text differs from the
    // English one, so a load that followed the path would show "secret" as the first weekday.
    qvtest::WriteFile(mainFolder() + "stolen.rpl", "<Sunday>{secret}");
    for (const char* language : {"../stolen", "..\\stolen", "x/../../stolen"}) {
        SCOPED_TRACE(language);
        auto s = Load(language);
        EXPECT_EQ("Sun", s->shortWeekdays[0]);
        EXPECT_EQ(languagePath("english"), s->languageFile);
    }
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ReportVocabulary, TheShippedFilesGiveAWholeEnglishVocabulary) {
    InstallShippedData();
    auto s = Load();
    EXPECT_EQ(languagePath("english"), s->languageFile);
    ReportStrings defaults = DefaultReportStrings();
    for (size_t i = 0; i < kReportTextCount; ++i) {
        ReportTextRef text = ReportTextAt(*s, i);
        SCOPED_TRACE(std::string(text.section) + " " + text.key);
#if !ZAN_FLAVOR_STREAM
        // 84 is the number of the first legend in the web engine, as NumberedInRecordOrder checks,
        // so the sum is the number of the legend "Value".
        if (i == 84 + kLegendValue) continue;  // "Value" is empty by default
#endif
        // An undefined variable expands to nothing, so an empty text here reveals a name that
        // report.ini uses but the language file does not define.
        EXPECT_FALSE(text.text->empty()) << "every variable report.ini names is defined";
        EXPECT_EQ(std::string::npos, text.text->find_first_of("<>"));
    }
    // The words are the English defaults, except the region names, which
    // the shipped file spells for people.
    for (size_t i = 0; i < kReportTextCount - kRegionCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*ReportTextAt(defaults, i).text, *ReportTextAt(*s, i).text);
    }
    // Outside a template, the branch not taken by `if constexpr` is still compiled, so `regions`
    // has to exist in the record of both engines.
    if constexpr (!Flavor::kStream) {
        EXPECT_EQ("Caribbean Islands", s->regions[3]);
    }
    EXPECT_EQ(defaults.workHours, s->workHours);
    EXPECT_EQ(defaults.afterHours, s->afterHours);

    EXPECT_EQ(BuiltInIntervalScales(), s->scales) << "report.ini ships the built-in scales";

    ASSERT_GT(s->countries.size(), 240u);
    // Gives "(none)" for an unknown code so that a failure shows a readable value. It is written
    // as a std::string because both returns of the lambda must have the same type.
    auto country = [&](const std::string& code) {
        for (const CodedName& c : s->countries)
            if (c.code == code) return c.name;
        return std::string("(none)");
    };
    EXPECT_EQ("Germany", country("de"));
    EXPECT_EQ("United Kingdom", country("uk"));
    EXPECT_EQ("South Korea", country("kr"));
    // A shipped name with a comma in it, which comes out whole because items are cut at their last
    // comma.
    EXPECT_EQ("Congo, Democratic Republic of the", country("cd"));
    for (const CodedName& c : s->countries) {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(c.name.empty());
        EXPECT_EQ(2u, c.code.size());
    }
    ASSERT_GE(s->states.size(), 51u);
    EXPECT_EQ("District of Columbia", [&] {
        for (const CodedName& c : s->states)
            if (c.code == "DC") return c.name;
        return std::string();
    }());
}

// Code elsewhere relies on positions in this list as well as on its contents: scale 0 is one day,
// 9 to 12 are the daily scales, and those before 9 must stay below 31 days, which is 31 * 86400 -
// 1 = 2678399 seconds at most. Inserting a scale in the middle would shift these positions.
TEST(BuiltInScales, CoverTheRangesTheSlotChoiceNeeds) {
    const auto& scales = BuiltInIntervalScales();
    ASSERT_GE(scales.size(), 19u);
    for (size_t i = 0; i < scales.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(scales[i].slotCount, 0);
        EXPECT_LE(scales[i].slotCount, 32);
        EXPECT_GT(scales[i].slotLength, 0u);
        EXPECT_FALSE(scales[i].name.empty());
        // The two formats are joined so that one search covers both.
        EXPECT_EQ(std::string::npos, (scales[i].labelFormat + scales[i].rangeFormat).find(','))
            << "a format piece cannot hold a comma in report.ini";
    }
    // The count is widened to 64 bits before multiplying, so a long scale cannot wrap round in 32
    // bits.
    EXPECT_EQ(86400u, uint64_t{scales[0].slotCount} * scales[0].slotLength) << "scale 0 covers one day";
    const uint16_t days[] = {7, 14, 28, 31};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(86400u, scales[9 + i].slotLength);
        EXPECT_EQ(days[i], scales[9 + i].slotCount);
    }
    EXPECT_EQ(12, scales[17].slotCount);
    EXPECT_EQ(24, scales[18].slotCount);
    // Ranges longer than 31 days search the list from the start: nothing
    // before the daily scales may cover them.
    for (size_t i = 0; i < 9; ++i) EXPECT_LE(uint64_t{scales[i].slotCount} * scales[i].slotLength, 2678399u) << i;
    // The last scale covers more than a century.
    const IntervalScale& last = scales.back();
    // 31557600 seconds are 365.25 days of 86400 seconds.
    EXPECT_GE(uint64_t{last.slotCount} * last.slotLength, 100ull * 31557600);
}

// 404 has a text of its own. 299 and 7 have none and go through the pattern "%03d Incomplete /
// Undefined", which pads 7 to "007".
TEST(ReturnCodeTexts, OtherCodesAreFormattedSafely) {
    ReportStrings s = DefaultReportStrings();
    EXPECT_EQ("404 Page or File Not Found", ReturnCodeText(s, 404));
    EXPECT_EQ("299 Incomplete / Undefined", ReturnCodeText(s, 299));
    EXPECT_EQ("007 Incomplete / Undefined", ReturnCodeText(s, 7));
    struct Case {
        const char* format;
        const char* text;
    };
    // The pattern is text 58 of the vocabulary (ReturnCodes, UK) and can hold anything. A %d with
    // flags or a small width is filled in, and "%%" becomes "%". Other conversions, an excessive
    // width and a lone "%" stay as plain text, since no arguments exist for them.
    const Case cases[] = {
        {"Code %d", "Code 418"},
        {"%-5d|", "418  |"},
        {"100%% odd: %d", "100% odd: 418"},
        {"%s %n %x %d", "%s %n %x 418"},
        {"%999999d", "%999999d"},
        {"%", "%"},
        {"no code", "no code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // 418 has no text of its own, so each turn reaches the pattern that was just put in.
        s.returnCodes[kReturnCodeOther] = c.format;
        EXPECT_EQ(c.text, ReturnCodeText(s, 418));
    }
}

// Numbers run group by group: 14 weekday names, 24 month names, 21 return codes (38 to 58), then
// the generic words from 59. The streaming engine has fewer generic words but more legends, so its
// groups between shift by 7 and both engines meet again at 94, the first intl text.
TEST(ReportTexts, NumberedInRecordOrder) {
    ReportStrings s = DefaultReportStrings();
    struct Case {
        size_t index;
        const char* section;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {0, "Weekdays", "Short 1", "Sun"},         {13, "Weekdays", "Long 7", "Saturday"},
        {14, "Months", "Short 1", "Jan"},          {37, "Months", "Long 12", "December"},
        {38, "ReturnCodes", "200", "200 OK"},      {58, "ReturnCodes", "UK", "%03d Incomplete / Undefined"},
        {59, "Generic", "NoReferrer", "No Referrer"},
#if ZAN_FLAVOR_STREAM
        {63, "Generic", "SuccessfulForms", "Successful Forms Submitted"},
        {64, "IP Types", "NumericIP", "Numeric IP"},  {68, "Suffixes", "gov", "Government (.gov)"},
        {77, "Legends", "Total", "Total"},            {83, "Legends", "Hits", "Stream Requests"},
        {93, "Legends", "Blank", "Blank"},            {94, "intl", "sDate", "/"},
        {97, "intl", "ReportActivityTimeFmt", "%B %d, %Y"},
#else
        {71, "IP Types", "NumericIP", "Numeric IP"},
        {75, "Suffixes", "gov", "Government (.gov)"}, {84, "Legends", "Total", "Total"},
        {94, "intl", "sDate", "/"},                 {98, "GeoRegions", "Antarctica", "Antarctica"},
        {113, "GeoRegions", "GeoRegionOther", "GeoRegionOther"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ReportTextRef text = ReportTextAt(s, c.index);
        ASSERT_TRUE(text.text);
        // `section` is a C string, and EXPECT_EQ would compare the pointers instead of the
        // characters.
        EXPECT_STREQ(c.section, text.section);
        EXPECT_EQ(c.key, text.key);
        EXPECT_EQ(c.text, *text.text);
    }
    // One past the last number gives a null text, which lets a caller detect the end without
    // reading outside the record.
    EXPECT_EQ(nullptr, ReportTextAt(s, kReportTextCount).text);
}

TEST(ReportTexts, DatesUseTheVocabulary) {
    ReportStrings s = DefaultReportStrings();
    s.longMonths[2] = "März";
    s.shortWeekdays[5] = "Fr";
    // 1 puts the day before the month, so %D gives 01.03.2024 and not 03.01.2024.
    s.dateOrder = 1;
    s.intl[kIntlDateSeparator] = ".";
    // With an empty time separator the expected output still has colons, 09:00:00.
    s.intl[kIntlTimeSeparator] = "";
    DateTimeVocabulary vocabulary = DateTimeVocabularyOf(s);
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0: 124 is 2024, and 2 is March, which
    // selects longMonths[2]. Weekday 5 selects shortWeekdays[5].
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_wday = 5;
    t.tm_hour = 9;
    char out[100];
    FormatDateTime(out, sizeof out, "%a %d %B %Y, %D %T", &t, &vocabulary);
    EXPECT_STREQ("Fr 01 März 2024, 01.03.2024 09:00:00", out);
}

}  // namespace report_strings_test
}  // namespace
ZAN_NAMESPACE_END
