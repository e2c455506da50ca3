// Analysis profiles and the named-profile files: the selector byte picks
// the reader (0 a profile file, 1 URL replacement rules, 2 content groups,
// 3 path profiles, 4 query profiles, 5 custom tables, 6 the qualification
// rules of every section, 7 the commerce settings). What a reader accepts is written again and read back:
// the second writing gives the same file as the first (enciphered values,
// whose nonce changes, compared as such), and nothing is written outside the
// profile folder. Asked for seeds, the target adds the form the system
// writes of each seed it is given, and a new profile as it is written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commerce/ROIConfig.h"
#include "fuzz/FuzzEngine.h"
#include "customanalysis/CustomTableProfiles.h"
#include "customanalysis/QualificationList.h"
#include "customanalysis/QueryProfiles.h"
#include "foundation/qvConfig.h"
#include "logsource/QueryParamMap.h"
#include "profile/AnalysisProfile.h"
#include "profile/ContentGroups.h"
#include "profile/PathsAnalysisProfile.h"
#include "profile/URLReplacement.h"
#include "zanthor/ProfileFile.h"

namespace {

using namespace zan;

std::string ProfileFolder() { return qvfuzz::FuzzEngine::Module() + "datfiles/"; }

// Enciphered values differ at every writing, and a writer stamps the file
// with the time it was edited: only their presence counts.
std::string Normalised(std::string source) {
    size_t stamp = 0;
    while ((stamp = source.find("# Edited by", stamp)) != std::string::npos) {
        size_t end = source.find_first_of("\r\n", stamp);
        source.replace(stamp, (end == std::string::npos ? source.size() : end) - stamp, "# Edited by *");
        stamp += 13;
    }
    return qvfuzz::MaskedCiphers(source);
}

// Each reader below that has a writer answers in *firstWriting (when given)
// the file it wrote first from what it read: the form the system writes.

void ProfileFile(std::string_view input, std::string* firstWriting) {
    const std::string path = ProfileFolder() + "0000000F." + Flavor::kProfileExtension;
    qvfuzz::WriteFile(path, input);
    ProfilePtr first(AnalysisProfile_New());
    if (!ReadZanthFile(path.c_str(), first.get())) return;
    if (!WriteZanthFile(first.get())) return;
    const std::string written = qvfuzz::ReadFile(path);
    if (firstWriting) *firstWriting = written;
    qvfuzz::WriteFile(path + ".first", written);  // beside the second writing when the check fails
    ProfilePtr second(AnalysisProfile_New());
    QV_FUZZ_CHECK(ReadZanthFile(path.c_str(), second.get()) != 0, "a written profile does not read back");
    QV_FUZZ_CHECK(WriteZanthFile(second.get()) == 1, "a profile read back cannot be written");
    const std::string again = qvfuzz::ReadFile(path);
    QV_FUZZ_CHECK(Normalised(again) == Normalised(written),
                  "a profile written, read and written again changed " + qvfuzz::FirstDifference(written, again));
}

// Load, save, load, save: both saved files are the same.
template <class List, class Load, class Save>
void NamedFile(std::string_view input, const char* folder, Load load, Save save, std::string* firstWriting) {
    const std::string path = ProfileFolder() + folder + "/Default.ini";
    qvfuzz::WriteFile(path, input);
    List list;
    if (!load(path, &list)) return;
    const std::string out = ProfileFolder() + folder + "/Written.ini";
    std::error_code ec;
    std::filesystem::remove(out, ec);
    if (!save(out, &list)) return;
    const std::string written = qvfuzz::ReadFile(out);
    if (firstWriting) *firstWriting = written;
    List again;
    QV_FUZZ_CHECK(load(out, &again), "a written file does not read back");
    QV_FUZZ_CHECK(again.size() == list.size(), "a written file reads back other profiles");
    std::filesystem::remove(out, ec);
    QV_FUZZ_CHECK(save(out, &again), "a file read back cannot be written");
    const std::string rewritten = qvfuzz::ReadFile(out);
    QV_FUZZ_CHECK(Normalised(rewritten) == Normalised(written), "a file written, read and written again changed " + qvfuzz::FirstDifference(written, rewritten));
}

void UrlReplacement(std::string_view input, std::string* firstWriting) {
    NamedFile<qvURLReplacementList>(input, "URLReplacement", URLReplacement_LoadFile, URLReplacement_SaveFile,
                                    firstWriting);
    // The rules as a run applies them.
    qvURLReplacementList list;
    if (!URLReplacement_LoadFile(ProfileFolder() + "URLReplacement/Default.ini", &list)) return;
    char out[1024], session[256];
    for (const char* url : {"/a/b.html?x=1", "/cgi-bin/q;jsessionid=12?y", "", "/%41%zz/"})
        URLReplacement_Apply(&list, url, out, sizeof out, session, sizeof session);
}

void ContentGroups(std::string_view input) {
    const std::string path = ProfileFolder() + "ContentGroups/Default.ini";
    qvfuzz::WriteFile(path, input);
    ContentGroupList first, second;
    bool ok = ContentGroups_LoadFile(path, &first);
    QV_FUZZ_CHECK(ContentGroups_LoadFile(path, &second) == ok, "two reads differ");
    QV_FUZZ_CHECK(first.size() == second.size(), "two reads differ in groups");
    for (size_t i = 0; i < first.size(); ++i) {
        QV_FUZZ_CHECK(first[i].matchLists == second[i].matchLists && first[i].pageType == second[i].pageType,
                      "two reads differ in a group");
        ContentGroup_MatchesURL(first[i], "/shop/index.html");
    }
}

void PathProfiles(std::string_view input, std::string* firstWriting) {
    NamedFile<qvPathsAnalysisProfileList>(input, "PathsAnalysis", PathsAnalysisProfiles_LoadFile,
                                          PathsAnalysisProfiles_SaveFile, firstWriting);
}

void QueryProfiles(std::string_view input, std::string* firstWriting) {
    NamedFile<qvQueryProfileList>(input, "DynamicPages", QueryProfileList_LoadFile, QueryProfileList_SaveFile,
                                  firstWriting);
    qvQueryProfileList list;
    if (!QueryProfileList_LoadFile(ProfileFolder() + "DynamicPages/Default.ini", &list)) return;
    for (qvQueryProfile& p : list)
        for (const char* page : {"/shop/a.asp", "", "/cgi-bin/order.asp"}) p.PageRule().MatchesURL(page);
}

// A profile whose columns were all dropped is read, and written without
// columns, which the next reading drops: only the others read back alike.
bool LoadCustomTables(const std::string& path, qvCustomTableProfileList* list) {
    if (!CustomTableProfileList_LoadFile(path, list)) return false;
    std::erase_if(*list, [](const qvCustomTableProfile& p) { return p.Columns.empty(); });
    return true;
}

void CustomTables(std::string_view input, std::string* firstWriting) {
    NamedFile<qvCustomTableProfileList>(input, "customtables", LoadCustomTables, CustomTableProfileList_SaveFile,
                                        firstWriting);
}

// Writes the list into a new file and reads it back into *back.
void WriteAndReadBack(const qvQualificationList& list, const std::string& section, const char* prefix,
                      qvQualificationList* back) {
    const std::string out = ProfileFolder() + "LevelsWritten.ini";
    std::error_code ec;
    std::filesystem::remove(out, ec);
    qvConfig written;
    QV_FUZZ_CHECK(written.OpenFile(out.c_str(), qvConfig::kReadWrite) != nullptr, "cannot open a new file");
    QV_FUZZ_CHECK(list.WriteINI(&written, section, prefix) == 1, "rules read cannot be written");
    QV_FUZZ_CHECK(written.Close(1) == 1, "written rules cannot be saved");
    // A section name read from a file may hold a lone CR (only LF ends a
    // line there); the settings file writes a line break in a name as a
    // blank, since other readers end the header line at a CR. The rules are
    // read back under the name as the file holds it (the system's own
    // sections have names it makes itself, without line breaks).
    std::string held = section;
    for (char& c : held)
        if (c == '\r' || c == '\n') c = ' ';
    qvConfig reread;
    QV_FUZZ_CHECK(reread.Load(out.c_str()) == 1, "written rules cannot be read");
    QV_FUZZ_CHECK(back->ReadINI(&reread, held, prefix) == 1, "written rules do not read back");
    QV_FUZZ_CHECK(back->size() == list.size(), "written rules read back as other rules");
}

// The rules of every section (under no prefix and under "Level0") are
// written into a new file and read back, twice: the second reading has the
// same descriptions as the first (the first writing may change a text the
// settings file cannot hold as it stands, such as a lone CR). Each rule is
// tried on a few hits. The form the system writes is that of the last
// section's rules under "Level0".
void Qualifications(std::string_view input, std::string* firstWriting) {
    const std::string path = ProfileFolder() + "Levels.ini";
    qvfuzz::WriteFile(path, input);
    qvConfig config;
    if (!config.Load(path.c_str())) return;
    std::vector<std::string> sections;
    for (const auto& [name, keys] : config.sections())
        if (!name.empty() && sections.size() < 4) sections.push_back(name);
    ContentGroupList groups(1);
    groups[0].header.SetID(qvProfileHeader::IDOfText("5ibZNAcs8V4"));
    groups[0].header.SetName("Catalogue");
    groups[0].AddMatchString("catalog");
    for (const std::string& section : sections) {
        for (const char* prefix : {"", "Level0"}) {
            qvQualificationList list, back, again;
            list.ReadINI(&config, section, prefix);
            WriteAndReadBack(list, section, prefix, &back);
            if (firstWriting && *prefix) *firstWriting = qvfuzz::ReadFile(ProfileFolder() + "LevelsWritten.ini");
            WriteAndReadBack(back, section, prefix, &again);
            QualificationList_DropUnknownContentGroups(&list, groups);
            QualificationList_DropUnknownContentGroups(&back, groups);
            QualificationList_DropUnknownContentGroups(&again, groups);
            QV_FUZZ_CHECK(back.size() == list.size() && again.size() == list.size(), "written rules bind otherwise");
            for (size_t i = 0; i < list.size(); ++i) {
                char a[512], b[512];
                back[i].Describe(a, sizeof a);
                again[i].Describe(b, sizeof b);
                QV_FUZZ_CHECK(std::string(a) == b, std::string("a rule reads back as another: ") + a + " / " + b);
                for (const char* url : {"/cart/checkout.asp?item=shoe&qty=3", "/catalog/x.html", "/a?flag", ""}) {
                    ZanRecord hit{};
                    std::snprintf(hit.szURL, sizeof hit.szURL, "%s", url);
                    std::snprintf(hit.szURLLower, sizeof hit.szURLLower, "%s", url);
                    if (char* mark = std::strchr(hit.szURL, '?')) {
                        hit.lpszURLQuery = mark + 1;
                        QueryParamMap_Parse(mark + 1, &hit.lpQueryParams);
                    }
                    list[i].Matches(&hit);
                    QueryParams_Free(hit.lpQueryParams);
                }
            }
        }
    }
}

// The commerce settings: loaded, saved into a new file, loaded and saved
// again; both saved files are the same. Every value's money text reads back
// as the amount, and the include lists narrow the settings without a crash.
void CommerceSettings(std::string_view input, std::string* firstWriting) {
    const std::string folder = ProfileFolder() + "Vendalux/";
    std::filesystem::create_directories(folder);
    qvfuzz::WriteFile(folder + "Default.ini", input);
    qvROIConfig config;
    if (!config.Load((folder + "Default.ini").c_str())) return;
    const std::string out = folder + "Written.ini";
    std::error_code ec;
    std::filesystem::remove(out, ec);
    QV_FUZZ_CHECK(config.Save(out.c_str()) == 1, "commerce settings read cannot be written");
    const std::string written = qvfuzz::ReadFile(out);
    if (firstWriting) *firstWriting = written;
    qvROIConfig back;
    QV_FUZZ_CHECK(back.Load(out.c_str()) == 1, "written commerce settings do not read back");
    std::filesystem::remove(out, ec);
    QV_FUZZ_CHECK(back.Save(out.c_str()) == 1, "commerce settings read back cannot be written");
    const std::string again = qvfuzz::ReadFile(out);
    QV_FUZZ_CHECK(Normalised(again) == Normalised(written),
                  "commerce settings written, read and written again changed " +
                      qvfuzz::FirstDifference(written, again));
    for (const qvROIAdCampaignProfile& c : back.AdCampaigns) {
        const std::string text = Currency_SettingsText(c.Cost);
        qvMoney money;
        QV_FUZZ_CHECK(Currency_ParseValue(&money, text.c_str()) == 1 && Currency_SettingsText(money) == text,
                      "a cost's settings text reads back as another amount: " + text);
    }
    for (const char* lists : {"*", "", "5ibZNAcs8V4 yaziyoqmx05"}) {
        FilterString* list = nullptr;
        FilterStringToStruct(lists, &list, 1);
        qvROIConfig narrowed = back;
        ROIConfig_ApplyIncludeLists(&narrowed, list, list, list);
        FreeFilterStrings(list);
    }
}

void Ready() {
    static bool ready = [] {
        qvfuzz::TheEngine();
        qvfuzz::UseFixedSecretKey();
        std::filesystem::create_directories(ProfileFolder());
        return true;
    }();
    (void)ready;
}

// One input through its reader; answers which reader took it.
unsigned Run(const uint8_t* data, size_t size, std::string* firstWriting) {
    qvfuzz::Selected in = qvfuzz::Select(data, size, 8);
    switch (in.which) {
        case 0: ProfileFile(in.rest, firstWriting); break;
        case 1: UrlReplacement(in.rest, firstWriting); break;
        case 2: ContentGroups(in.rest); break;  // the system never writes these
        case 3: PathProfiles(in.rest, firstWriting); break;
        case 4: QueryProfiles(in.rest, firstWriting); break;
        case 5: CustomTables(in.rest, firstWriting); break;
        case 6: Qualifications(in.rest, firstWriting); break;
        default: CommerceSettings(in.rest, firstWriting); break;
    }
    qvfuzz::CheckFence();
    return in.which;
}

}  // namespace

// The forms the system writes, for the seed corpus: a new profile, and the
// writing of every seed already in the folder (the files of the tree).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    Ready();
    {
        ProfilePtr profile(AnalysisProfile_New());
        std::snprintf(profile->Name, sizeof profile->Name, "%s", "00000010");
        std::snprintf(profile->Extension, sizeof profile->Extension, "%s", Flavor::kProfileExtension);
        std::snprintf(profile->Description, sizeof profile->Description, "%s", "A new profile");
        if (WriteZanthFile(profile.get()) == 1)
            qvfuzz::WriteSeed("new-profile", 0,
                              qvfuzz::ReadFile(ProfileFolder() + "00000010." + Flavor::kProfileExtension));
    }
    const std::filesystem::path folder = std::getenv("QV_FUZZ_WRITE_SEEDS");
    std::vector<std::filesystem::path> given;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with("written-"))
            given.push_back(entry.path());
    for (const std::filesystem::path& path : given) {
        const std::string bytes = qvfuzz::ReadFile(path.string());
        std::string written;
        const unsigned which = Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &written);
        if (!written.empty()) qvfuzz::WriteSeed(path.filename().string(), which, written);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ready();
    Run(data, size, nullptr);
    return 0;
}
