// Damaged and hostile input, by mutation: the fixtures (logs, profiles,
// configuration and INI files, archives, stored credentials, patterns) are
// mutated at random and handed to the readers that take such input from
// outside. Every reader must answer without a crash, a sanitizer report, a
// leak or a hang: the log reader makes progress on every line, a time
// search reads the log a few times at most, a pattern match stays within
// its step budget.
//
// A bounded round for CI: QV_FUZZ_SCALE multiplies the iterations (e.g. 100
// for a long run), QV_FUZZ_SEED picks another seed. A failure names the seed,
// the round and the iteration, and leaves the input that failed in the
// test's scratch folder as "failed-<round>.bin".
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/qvPattern.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/CompressedLog.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/LogReadingTestFixture.h"
#include "logsource/zanrec.h"
#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"
#include "platform/secret/Secret.h"
#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipTestArchive.h"
#include "profile/AnalysisProfile.h"
#include "tests/support/Mutator.h"
#include "tests/support/TempDir.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/ProfileFile.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace damaged_input_test {

// Pieces that reach corners of the readers: line ends, directives, numbers
// at the edge of their types, archive signatures, INI syntax, quoting,
// regular-expression operators.
const std::vector<std::string> kTokens = {
    "\n", "\r\n", "\r", std::string(1, '\0'), " ", "\t", "\"", "'", "[", "]", "=", ";", "#", "%", "*", "?", "|",
    "\\", "/", ":", ",", "-", "+", ".", "(", ")", "^", "$", "#Fields: date\n",
    "#Fields: date time c-ip cs-method cs-uri-stem sc-status\n", "#Date: 1999-12-23 10:00:00\n", "#Version: 1.0\n",
    "9999999999999999999", "18446744073709551616", "9223372036854775808", "-9223372036854775808", "2147483648",
    "-2147483649", "4294967296", "0x7fffffffffffffff",
    "00000000000000000000000", "1999-12-23", "10:00:00", "23/Dec/1999:10:00:00 +0000", "945943200.123",
    "[Filter1]\r\n", "[Profile]\r\n", "FilterType=include\r\n", "DayTimeEnabled=1\r\n", "qv1:", "qv1:AAAA",
    "PK\x03\x04", std::string("PK\x05\x06", 4), "\x1f\x8b\x08", "MZ", "%41", "(a+)+", "(a|aa)*", ".*.*.*",
};

std::string FixtureText(const std::string& name) { return qvtest::ReadFile(qvtest::FixturePath(name)); }

std::vector<std::string> Fixtures(const std::vector<std::string>& names) {
    std::vector<std::string> texts;
    for (const std::string& name : names) texts.push_back(FixtureText(name));
    return texts;
}

// Counts the bytes the line reader moves past; the poll cancels a search
// that read more than its budget.
struct ReadCounter : CharacterizeListener {
    void Passed(const char*, size_t length) override { passed += length; }
    static inline uint64_t passed = 0;
    static inline uint64_t budget = 0;
    static int Poll() { return passed > budget ? 1 : 0; }
};

class DamagedInputTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        ASSERT_NE(Register(0, nullptr, nullptr, &IgnoreError), 0xFFFF);
        qv::secret::SetKeyFile(dir / "secret.key");
        previous_ = SetCharacterizeListener(&counter_);
    }
    void TearDown() override {
        SetCharacterizeListener(previous_);
        qv::secret::SetKeyFile("");
        LogReadingTestFixture::TearDown();
    }

    static int IgnoreError(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return 0; }

    // Runs iterations of check on mutations of the corpus. check answers
    // false (after its own EXPECTs) when the input failed.
    template <typename Check>
    void Round(const char* name, uint64_t iterations, const std::vector<std::string>& corpus, Check check) {
        ASSERT_FALSE(corpus.empty());
        qvtest::Mutator mutator(qvtest::FuzzSeed() * 1000003 + std::hash<std::string>{}(name), kTokens);
        for (uint64_t i = 0; i < iterations * qvtest::FuzzScale(); ++i) {
            const std::string& seed = corpus[mutator.Below(corpus.size())];
            const std::string& other = corpus[mutator.Below(corpus.size())];
            std::string input = mutator.Mutate(seed, other);
            SCOPED_TRACE(std::string("round ") + name + ", iteration " + std::to_string(i) + ", seed " +
                         std::to_string(qvtest::FuzzSeed()));
            if (!check(input) || HasFailure()) {
                qvtest::WriteFile(dir / (std::string("failed-") + name + ".bin"), input);
                FAIL() << "input kept as " << (dir / (std::string("failed-") + name + ".bin"));
            }
        }
    }

    ReadCounter counter_;

private:
    CharacterizeListener* previous_ = nullptr;
};

// Reads a mutated log as a report does (every line, the reader never
// standing still), then searches it for time ranges within a read budget.
TEST_F(DamagedInputTest, LogsReadAndSearchWithoutStalling) {
    std::vector<std::string> corpus =
        Fixtures({"logs/agent.log", "logs/binary.log", "logs/combined.log", "logs/common.log", "logs/companion.log",
                  "logs/cookie.log", "logs/extended-request.log", "logs/proxy.log", "logs/referer.log",
                  "logs/times.log", "logs/truncated.log", "formats/emwac.log", "formats/iis.log",
                  "formats/openmarket.log", "formats/squid.log", "formats/w3c-fields-change.log",
                  "formats/winformat.log", "formats/zeus.log", "loglist/dmy.log"});
    const std::string path = dir / "fuzz.log";
    ZanRecord* record = ZanRecord_Alloc();
    ZanRecord_ReleaseLine(record);
    Round("logs", 150, corpus, [&](const std::string& input) {
        qvtest::WriteFile(path, input);
        LogFile log;
        LogFile_Init(&log);
        if (!LogFile_Open(&log, path.c_str(), 0, kLogAccessSequential)) return true;
        uint64_t offset = 0, steps = 0;
        uint32_t first = 0, last = 0;
        while (offset < log.size) {
            uint64_t next = offset;
            if (ParseNextLogRecord(&log, offset, record, &next, 32768, 0) == kRecordReady) {
                if (!first) first = record->tTime;
                last = record->tTime;
            }
            if (next <= offset) break;
            offset = next;
            if (++steps > log.size) break;
        }
        EXPECT_LE(steps, log.size) << "the reader stood still";
        LogFile_Close(&log);

        if (!LogFile_Open(&log, path.c_str(), 0, kLogAccessRandom)) return false;
        ReadCounter::budget = 16 * log.size + 4 * 100000;
        const uint32_t low = std::min(first, last), high = std::max(first, last);
        for (auto [from, to] : {std::pair{0u, ~0u}, std::pair{low + (high - low) / 2, high}, std::pair{low, low}}) {
            ReadCounter::passed = 0;
            uint64_t start = 0, end = 0;
            uint32_t firstTime = 0, lastTime = 0;
            int cancel = 0;
            LogFile_FindTimeRange(&log, from, to, &start, &end, &firstTime, &lastTime, &cancel, ReadCounter::Poll);
            EXPECT_EQ(cancel, 0) << "the search read " << ReadCounter::passed << " bytes of " << log.size;
            if (cancel) break;
            LogFile_W3CSyncAtOffset(&log, start, end, nullptr, nullptr);
        }
        LogFile_Close(&log);
        return true;
    });
    ZanRecord_Free(record);
}

// INI files as the platform reads them, every value also as a number: the
// file functions, and the documents that the readers of whole files (report
// vocabulary and styles, the monitoring cartridge's profiles and settings)
// look up and change. A document written back reads back the same.
TEST_F(DamagedInputTest, IniFilesRead) {
    std::vector<std::string> corpus = Fixtures({"config/commented.ini", "filters/sample.wlp", "profile/0000000A.wlp",
                                                "servers/cluster-mixed.wlp"});
    for (const char* shipped : {"/appdata/qvm_log/report.ini", "/appdata/style.ini"})
        corpus.push_back(qvtest::ReadFile(qvtest::SourceDir() + shipped));
    corpus.push_back("[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nProfileID=4294967295\r\n"
                     "RelertDelay=30\r\n[Monitor]\r\nMonitorType=HTTP\r\nHostName=www\r\n"
                     "[Alert_Email_List]\r\nl0=lert0000.rap\r\n"
                     "[Profile_Schedule_WEEK_BOOL_SCHED_T]\r\nday1=BOOL_SCHED_T:000000000000000000000000\r\n");
    const std::string path = dir / "fuzz.ini";
    Round("ini", 120, corpus, [&](const std::string& input) {
        qvtest::WriteFile(path, input);
        size_t reads = 0;
        for (const std::string& section : qv::ini::Sections(path)) {
            for (const std::string& key : qv::ini::Keys(path, section)) {
                if (++reads > 100) break;
                qv::ini::Read(path, section, key);
                GetPrivateProfileInt(section.c_str(), key.c_str(), 7, path.c_str());
            }
            qv::ini::SectionLines(path, section);
        }

        qv::ini::Document doc;
        doc.Parse(input);
        std::vector<std::string> sections = doc.SectionNames();
        for (size_t s = 0; s < sections.size() && s < 20; ++s) {
            for (const std::string& key : doc.KeyNames(sections[s])) doc.Get(sections[s], key);
            doc.Entries(sections[s]);
            doc.SectionLines(sections[s]);
        }
        std::string written = doc.Serialize();
        qv::ini::Document again;
        again.Parse(written);
        EXPECT_EQ(again.Serialize(), written);
        EXPECT_EQ(again.SectionNames(), sections);
        if (!sections.empty()) {
            const std::string& section = sections[input.size() % sections.size()];
            doc.Set(section, "Added", "1");
            doc.Erase(section, "Added");
            doc.ReplaceSection(section, {"A=1", "B=2"});
            EXPECT_EQ(doc.Get(section, "b"), "2");
            doc.EraseSection(section);
            doc.Serialize();
        }
        return !HasFailure();
    });
}

// Configuration files through the registry that holds them.
TEST_F(DamagedInputTest, ConfigurationFilesRead) {
    std::vector<std::string> corpus = Fixtures({"config/commented.ini"});
    corpus.push_back("[C:\\logs\\a.log]\r\nModTime=945943200\r\nFirstRecordTime=945943200\r\n"
                     "LastRecordTime=945944400\r\nFileSize=292\r\n[/x/a.zip|m.log0]\r\nModTime=1\r\n");
    const std::string path = dir / "fuzz.qvc";
    Round("config", 100, corpus, [&](const std::string& input) {
        qvtest::WriteFile(path, input);
        ConfigCache_Open(path.c_str());
        for (const char* section : {"C:\\logs\\a.log", "defaults", "/x/a.zip|m.log0", ""}) {
            ConfigCache_SelectSection(path.c_str(), section);
            int value = 0;
            const char* text = nullptr;
            for (const char* key : {"ModTime", "FirstRecordTime", "FileSize", "Key"}) {
                ConfigCache_GetInt(path.c_str(), key, &value, section);
                ConfigCache_GetString(path.c_str(), key, &text, section);
            }
        }
        ConfigCache_Close(path.c_str());
        return true;
    });
}

// Profiles with their filters, schedules, server lists and credentials.
TEST_F(DamagedInputTest, ProfilesRead) {
    std::vector<std::string> corpus =
        Fixtures({"profile/0000000A.wlp", "profile/legacy-plaintext.wlp", "filters/sample.wlp",
                  "filters/old-hourday.wlp", "filters/filter2-copy.wlp", "servers/cluster-mixed.wlp",
                  "servers/numbering-gap.wlp"});
    const std::string path = app() + Flavor::kModuleFolder + "/fuzz." + Flavor::kProfileExtension;
    Round("profiles", 40, corpus, [&](const std::string& input) {
        qvtest::WriteFile(path, input);
        ProfilePtr profile(AnalysisProfile_New());
        if (!profile) return false;
        ReadZanthFile(path.c_str(), profile.get());
        return true;
    });
}

// Stored credentials: damaged, cut or forged stored forms are refused.
TEST_F(DamagedInputTest, StoredCredentialsRead) {
    const std::vector<std::string> clears = {"", "hunter2", "a much longer credential with blanks and = signs"};
    std::vector<std::string> corpus;
    for (const std::string& clear : clears) corpus.push_back(qv::secret::Encrypt(clear).value_or("qv1:"));
    Round("secrets", 300, corpus, [&](const std::string& input) {
        // What deciphers at all is one of the texts enciphered: a changed
        // stored form never authenticates as something else.
        if (auto clear = qv::secret::Decrypt(input)) {
            EXPECT_NE(std::find(clears.begin(), clears.end(), *clear), clears.end()) << *clear;
        }
        return true;
    });
}

// Patterns from profiles matched against URLs from logs: every match ends
// (within its step budget).
TEST_F(DamagedInputTest, PatternsMatch) {
    std::vector<std::string> corpus = {"^/shop/.*\\.html$", "*.gif", "(a|b)*c", "^(a+)+$", "[a-z]+/[^/]*",
                                       "/cgi-bin/(.*)\\?(.*)", "x|y|z", "a?b?c?d?e?"};
    std::vector<std::string> texts = {"/shop/index.html", std::string(64, 'a') + "!", "/cgi-bin/q?x=1&y=2",
                                      "abcabcabc", std::string(3000, 'a')};
    qvtest::Mutator textMutator(qvtest::FuzzSeed(), kTokens);
    Round("patterns", 200, corpus, [&](const std::string& input) {
        qv::qvWildcardPattern pattern;
        pattern.SetOption(textMutator.Below(2) ? 0 : 1);
        if (!pattern.Compile(input.c_str())) return true;
        for (const std::string& text : texts) pattern.Match(textMutator.Mutate(text, input).c_str());
        return true;
    });
}

std::string Gzip(const std::string& data) {
    std::string out(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// ZIP archives and GZIP logs: classified, listed, unpacked and read in part;
// a damaged one is refused whole and leaves no partial file.
TEST_F(DamagedInputTest, ArchivesUnpack) {
    const std::string log = FixtureText("logs/common.log");
    std::vector<qv::zip::testing::TestMember> members(3);
    members[0] = {"a.log", log};
    members[1] = {"b.log", FixtureText("logs/times.log")};
    members[1].stored = true;
    members[2] = {"logs/", ""};
    ASSERT_TRUE(qv::zip::testing::WriteTestArchive(dir / "seed.zip", members, {}, "a comment"));
    std::vector<std::string> zips = {qvtest::ReadFile(dir / "seed.zip")};
    const std::string zipPath = dir / "fuzz.zip", out = dir / "member.out";
    Round("zip", 150, zips, [&](const std::string& input) {
        qvtest::WriteFile(zipPath, input);
        GetCompressedFileType(zipPath.c_str());
        std::unique_ptr<qv::zip::Archive> archive = qv::zip::Archive::Open(zipPath);
        if (!archive) return true;
        char part[64];
        for (size_t i = 0; i < archive->MemberCount() && i < 8; ++i) {
            std::filesystem::remove(out);
            if (archive->ExtractTo(i, out) != qv::zip::Status::kOk) {
                EXPECT_FALSE(std::filesystem::exists(out));
            }
            archive->ReadPart(i, 1, part, sizeof part);
        }
        return true;
    });

    std::vector<std::string> gzips = {Gzip(log), Gzip(log) + Gzip("one more line\n")};
    const std::string gzPath = dir / "fuzz.log.gz";
    const std::string work = GetZipWorkFolder("fuzz.wlp");
    Round("gzip", 20, gzips, [&](const std::string& input) {
        qvtest::WriteFile(gzPath, input);
        std::vector<UnpackedLog> list;
        bool ok = GunzipLogFile("fuzz.wlp", gzPath.c_str(), list);
        EXPECT_EQ(list.size(), ok ? 1u : 0u);
        for (const auto& entry : std::filesystem::directory_iterator(work))
            EXPECT_EQ(entry.path().extension().string(), entry.path().filename() == kZipRegistryName ? ".INI" : ".LOG")
                << entry.path();
        return true;
    });
}

}  // namespace damaged_input_test
}  // namespace
ZAN_NAMESPACE_END
