// Configuration and INI files, keywords.ini, the company file and the
// intranet list: the selector byte picks the reader. An INI document
// written again reads back the same; the other readers give the same answer
// twice (a second context, a second read), and a company lookup never
// answers a record of more than its fields hold.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "analysis/CompanyDatabase.h"
#include "analysis/IntranetList.h"
#include "analysis/SearchEngines.h"
#include "fuzz/FuzzEngine.h"
#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"

namespace {

using namespace zan;

// Runs two readers over the same bytes: the functions that take a path read the file, and Document
// parses the input from memory. The edits come last because they change doc, which must first be
// written and compared as it was parsed.
void IniFile(std::string_view input) {
    const std::string path = qvfuzz::FuzzEngine::Inputs() + "settings.ini";
    qvfuzz::WriteFile(path, input);
    // Every call reads the file again (as the platform's INI functions do):
    // two dozen calls per input.
    size_t reads = 0;
    for (const std::string& section : qv::ini::Sections(path)) {
        // Sections and keys share one budget of 24 steps. A first section with 30 keys takes one
        // step for itself and 23 for keys; the next key brings reads to 25 and ends the loop.
        if (++reads > 24) break;
        for (const std::string& key : qv::ini::Keys(path, section)) {
            if (++reads > 24) break;
            std::optional<std::string> once = qv::ini::Read(path, section, key);
            // The key was listed by Keys, so a missing value is an error as well. Without
            // has_value, two empty answers would compare equal and pass.
            QV_FUZZ_CHECK(once.has_value() && once == qv::ini::Read(path, section, key), "a key read twice differs");
            GetPrivateProfileInt(section.c_str(), key.c_str(), 7, path.c_str());
        }
        qv::ini::SectionLines(path, section);
        if (reads > 24) break;
    }

    qv::ini::Document doc;
    doc.Parse(input);
    std::vector<std::string> sections = doc.SectionNames();
    for (size_t s = 0; s < sections.size() && s < 16; ++s) {
        for (const std::string& key : doc.KeyNames(sections[s])) doc.Get(sections[s], key);
        doc.Entries(sections[s]);
        doc.SectionLines(sections[s]);
    }
    const std::string written = doc.Serialize();
    qv::ini::Document again;
    again.Parse(written);
    // Compares with the first writing and not with the input, so a layout that the parser does not
    // keep byte for byte is no error.
    QV_FUZZ_CHECK(again.Serialize() == written, "an INI document written again changed");
    QV_FUZZ_CHECK(again.SectionNames() == sections, "an INI document written again has other sections");
    // Callers name sections with C strings: a name holding a zero byte is
    // never asked for.
    if (!sections.empty() && sections[input.size() % sections.size()].find('\0') == std::string::npos) {
        // The input's length picks the section, so the same input edits the same one again: 10
        // bytes and 3 sections give index 1. The reference is into the copied list, so it stays
        // valid while doc loses the section.
        const std::string& section = sections[input.size() % sections.size()];
        doc.Set(section, "Added", "1");
        // Set as "Added" and asked for as "added": key lookup has to ignore case. The check on "b"
        // below asks the same of a replaced section.
        QV_FUZZ_CHECK(doc.Get(section, "added") == std::optional<std::string_view>("1"), "a key set is not read");
        doc.Erase(section, "Added");
        doc.ReplaceSection(section, {"A=1", "B=2"});
        QV_FUZZ_CHECK(doc.Get(section, "b") == std::optional<std::string_view>("2"), "a section replaced");
        doc.EraseSection(section);
        doc.Serialize();
    }
}

void Keywords(std::string_view input) {
    const std::string path = qvfuzz::FuzzEngine::Inputs() + "keywords.ini";
    qvfuzz::WriteFile(path, input);
    SearchEngineList first = ReadSearchEngines(path);
    SearchEngineList second = ReadSearchEngines(path);
    // The sizes must agree before the loop, which uses one index for both lists.
    QV_FUZZ_CHECK(first.engines.size() == second.engines.size(), "two reads differ");
    for (size_t i = 0; i < first.engines.size(); ++i) {
        QV_FUZZ_CHECK(first.engines[i].name == second.engines[i].name && first.engines[i].ids == second.engines[i].ids &&
                          first.engines[i].indicators == second.engines[i].indicators,
                      "two reads differ in an engine");
    }
    // Referrers with a full query, an empty query, no text and no host. The answers are dropped;
    // the calls only have to return.
    for (const char* referrer : {"http://www.search.example/find?q=shoes+red&x=1", "http://a/?", "", "?q="})
        MatchSearchEngine(&first, referrer);
}

// Flattens a record to one string, so that two lookups compare with ==. A key not found gets a
// text of its own, so found in one context and missing in the other counts as a difference.
std::string Lookup(AnalysisContext* context, const std::string& key) {
    CompanyRecord record;
    if (!CompanyDB_Lookup(context, context->companyFileSize, key.c_str(), &record)) return "(not found)";
    // These checks come before the return builds strings from the fields: a field without a zero
    // byte would be read past its end there.
    QV_FUZZ_CHECK(record.wOrgOffset < sizeof record.szLine, "organisation offset beyond the line");
    QV_FUZZ_CHECK(std::memchr(record.szLine, 0, sizeof record.szLine) && std::memchr(record.szCity, 0, sizeof record.szCity) &&
                      std::memchr(record.szState, 0, sizeof record.szState) &&
                      std::memchr(record.szCountry, 0, sizeof record.szCountry),
                  "an unterminated field");
    return std::string(record.organisation()) + "|" + record.szCity + "|" + record.szState + "|" + record.szCountry;
}

void CompanyFile(std::string_view input) {
    const std::string folder = qvfuzz::FuzzEngine::Inputs() + "company/";
    qvfuzz::WriteFile(folder + "COMPANY.SML", input);
    // The keys: a few fixed ones and the first fields of the file's lines
    // (unscrambled), so that the bisection finds lines.
    std::string clear(input);
    // Only this copy is unscrambled, to take keys from. The file on disk keeps the input's bytes,
    // as CompanyFile_Open is to read it.
    UnscrambleCompanyBlock(clear.data(), clear.size(), kDefaultCompanyFileAddend);
    // The last key is split in two literals because a hex escape takes every hex digit that
    // follows: in one literal the b of "blue" would become part of it.
    std::vector<std::string> keys = {"example.com", "a", "zzzz", "", "blue.example\x1e" "blue"};
    for (size_t at = 0; at < clear.size() && keys.size() < 24;) {
        // A line ends at either character, so "\r\n" also yields an empty line and an empty key:
        // "a,1\r\nb,2" gives "a", "" and "b". With five fixed keys, at most 19 come from the text.
        size_t end = clear.find_first_of("\r\n", at);
        if (end == std::string::npos) end = clear.size();
        std::string line = clear.substr(at, end - at);
        keys.push_back(line.substr(0, line.find(',')));
        CompanyRecord record;
        uint16_t length = 0;
        // The parser is given the whole rest of the text and not just this line, so it has to find
        // the line's end itself. The length it reports must lie between 1 and the bytes left.
        if (CompanyDB_ParseLine(clear.data() + at, clear.size() - at, &record, &length))
            QV_FUZZ_CHECK(length > 0 && length <= clear.size() - at, "a line read beyond the text");
        at = end + 1;
    }
    std::unique_ptr<AnalysisContext> first = AnalysisContext_New();
    std::unique_ptr<AnalysisContext> second = AnalysisContext_New();
    // An input that does not open as a company file ends here. Once one context has opened it, the
    // second must too, while the first still exists.
    if (CompanyFile_Open(folder, first.get()) != 1) return;
    QV_FUZZ_CHECK(CompanyFile_Open(folder, second.get()) == 1, "a company file opens once only");
    for (const std::string& key : keys)
        QV_FUZZ_CHECK(Lookup(first.get(), key) == Lookup(second.get(), key), "two lookups differ: " + key);
}

void IntranetFile(std::string_view input) {
    const std::string path = qvfuzz::FuzzEngine::Inputs() + "QVINTRA.TXT";
    qvfuzz::WriteFile(path, input);
    std::vector<IntranetEntry> first = LoadIntranetFile(path);
    QV_FUZZ_CHECK(first == LoadIntranetFile(path), "two reads of the intranet list differ");
    IntranetEntry entry;
    size_t at = 0;
    while (at < input.size()) {
        // Cuts at the line feed only, so a carriage return stays on the line handed to the parser.
        // The last line needs no line feed.
        size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        ParseIntranetLine(input.substr(at, end - at), &entry);
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TheEngine();
    // The 4 is the number of readers below. The seeds written by LLVMFuzzerInitialize carry the
    // same selector values, so the cases cannot be renumbered alone.
    qvfuzz::Selected in = qvfuzz::Select(data, size, 4);
    switch (in.which) {
        case 0: IniFile(in.rest); break;
        case 1: Keywords(in.rest); break;
        case 2: CompanyFile(in.rest); break;
        default: IntranetFile(in.rest); break;
    }
    qvfuzz::CheckFence();
    return 0;
}

// A company file and an intranet list of the forms the engine reads, for the
// seed corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!qvfuzz::WritingSeeds()) return 0;
    // The rows stand in ascending order of their first field, as a bisection needs. One
    // organisation holds a comma of its own and the last row has an empty state.
    std::string company = "aaa.example,Triple A,Austin,TX,US\r\nblue.example,Blue, Inc.,Boston,MA,US\r\n"
                          "red.example,Red Co,Reno,NV,US\r\nzed.example,Zed,Zurich,,CH\r\n";
    // Bytes up to 13 stay as they are, which keeps the carriage return (13) and line feed (10) as
    // line ends. The sum is taken unsigned and wraps within a byte.
    for (char& c : company)
        if (static_cast<unsigned char>(c) > 13) c = static_cast<char>(static_cast<unsigned char>(c) + kDefaultCompanyFileAddend);
    qvfuzz::WriteSeed("company", 2, company);
    qvfuzz::WriteSeed("intranet", 3,
                      "host.lan,Home Office,Hometown,OR,US,*.lan\r\nnet,Lab,Town,CA,US,10.1.0.0/16\r\n"
                      "mask,Lab,Town,CA,US,10.2.0.0/255.255.0.0\r\nrange,Lab,Town,CA,US,10.3.0.1-10.3.0.99\r\n");
    return 0;
}
