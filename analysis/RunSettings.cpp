/*
 * Fills an analysis context with the settings a report run works from, and releases the company
 * file it holds. LoadRunLists reads the type, word and suffix lists from the Defaults section of
 * the INI it is given, each with a built-in default, and the home country from the base INI.
 * CopyRunSettings takes the same lists, and more, from another context without reading an INI. The
 * company file is an open descriptor owned by the context, so it is opened and closed by functions
 * of its own and is not among the copied settings.
 */
#include "analysis/RunSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "analysis/AdViews.h"
#include "analysis/AnalysisContextBase.h"
#include "analysis/IntranetList.h"
#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/FileType.h"
#include "foundation/FileUtilities.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "foundation/TokenList.h"
#include "platform/fs/Path.h"
#include "profile/AnalysisProfileFiles.h"
#include "profile/FilterString.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Room for the home country text of the base INI.
constexpr size_t kHomeCountryBuffer = 40;

constexpr const char* kDefaults = "Defaults";
constexpr size_t kLimitBuffer = 50;
constexpr size_t kOrgTypeBuffer = 300;

// Folder and name are joined as they stand, so the folder has to end with a separator. The result
// is negative when the file can't be opened.
int OpenCompanyFile(const std::string& folder, const char* name) {
    std::string path = qv::fs::ResolvePath(folder + name);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

// A profile name holding a slash of either kind counts as a path and is used with its slashes
// converted; a bare name is looked up in the profile folder.
std::string RunProfileFile(const ReportRun& run) {
    if (run.profileFile.find_first_of("/\\") != std::string::npos) return qv::fs::ToSlashes(run.profileFile);
    return ProfileFolder() + run.profileFile;
}

void FillEnginePaths(ReportRun* run) {
    Engine& engine = TheEngine();
    run->applicationFolder = engine.EnsureApplicationFolder();
    run->datfilesFolder = engine.DatfilesFolder();
    run->mainFolder = engine.MainFolder();
}

// The number in each row is the index OrgTypeLabel later uses in the report's suffix texts, so the
// rows' numbers must follow that order. The table is built on the first call and lives on, so the
// reference stays valid.
const std::array<OrgTypeKey, 8>& OrgTypeKeys() {
    // Labels are the vocabulary's suffix texts, in its order gov mil net
    // org int arpa edu com.
    static const std::array<OrgTypeKey, 8> keys{{
        {"gov_OrgType", "gov", 0},
        {"mil_OrgType", "mil", 1},
        {"net_OrgType", "net", 2},
        {"org_OrgType", "org", 3},
        {"int_OrgType", "int", 4},
        {"arpa_OrgType", "arpa", 5},
        {"edu_OrgType", "edu", 6},
        {"com_OrgType", "com", 7},
    }};
    return keys;
}

// The size counts the terminating zero: 50 leaves room for 49 characters. It must be at least 1,
// since the result is read from the buffer up to its first zero.
std::string ModuleIniText(const std::string& ini, const char* key, const char* defaultValue, size_t size) {
    std::vector<char> buffer(size, '\0');
    GetPrivateProfileString(kDefaults, key, defaultValue, buffer.data(), static_cast<uint32_t>(size), ini.c_str());
    return buffer.data();
}

// Entries are copied by value before the array is freed, so the result doesn't depend on it. Null
// entries are skipped, and a null array gives an empty list.
std::vector<FileType> ModuleFileTypes(const std::string& ini, const char* key, const char* defaultValue) {
    uint16_t count = 0;
    FileType** array = ReadFileTypes(ini, &count, key, defaultValue);
    std::vector<FileType> types;
    if (!array) return types;
    for (uint16_t i = 0; i < count; ++i)
        if (array[i]) types.push_back(*array[i]);
    FreeFileTypesArray(array, count);
    return types;
}

std::vector<std::string> ModuleWords(const std::string& ini, const char* key, const char* defaultValue) {
    return ReadIniTokenWords(ini.c_str(), key, defaultValue);
}

// Reading with an empty default tells a missing key from a written number: no text gives
// defaultValue, while "0" is converted like other text.
uint32_t ModuleLimit(const std::string& ini, const char* key, uint32_t defaultValue) {
    std::string text = ModuleIniText(ini, key, "", kLimitBuffer);
    return text.empty() ? defaultValue : static_cast<uint32_t>(FieldToLong(text.c_str()));
}

// Appends one entry per word, all with the same label position: "com, co;biz" at 7 adds com, co
// and biz, each with 7. Runs of separators count as one, and duplicates are kept.
void SuffixList_AddTokens(size_t labelPosition, AnalysisContextBase* context, const char* text) {
    if (!text) return;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of(" \t;,");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        size_t end = rest.find_first_of(" \t;,");
        std::string_view word = rest.substr(0, end);
        context->orgTypes.push_back(OrgType{std::string(word), labelPosition});
        // The last word has no separator after it, and removing npos characters from the view
        // would be undefined.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end);
    }
}

// The temporary text lives until the call taking its c_str() returns. Entries are added to those
// already in the context, so a reload has to clear the list first.
void OrgTypes_Load(const std::string& ini, AnalysisContextBase* context) {
    for (const OrgTypeKey& key : OrgTypeKeys())
        SuffixList_AddTokens(key.labelPosition, context,
                             ModuleIniText(ini, key.key, key.defaultSuffixes, kOrgTypeBuffer).c_str());
}

void LoadRunLists(const std::string& ini, AnalysisContextBase* context) {
    context->documentTypes = ModuleFileTypes(ini, "DocumentTypes", kDocumentTypesDefault);
    context->downloadTypes = ModuleFileTypes(ini, "DownloadTypes", kDownloadTypesDefault);
    context->usDomains = ModuleWords(ini, "USDomains", kUSDomainsDefault);
    context->fetchTitleTypes = ModuleWords(ini, "FetchTitleTypes", kFetchTitleTypesDefault);
    // The other lists are replaced by assignment, but OrgTypes_Load appends; without this a second
    // load would double the suffixes.
    context->orgTypes.clear();
    OrgTypes_Load(ini, context);
    char country[kHomeCountryBuffer] = "";
    GetPrivateProfileString("Language", "Country", "US", country, sizeof country, BaseIniPath().c_str());
    context->homeCountry = country;
}

// On false the fields assigned before the default pages already hold the source's values and the
// later ones are unchanged, so the context is a mix of both.
bool CopyRunSettings(const AnalysisContextBase& source, AnalysisContextBase* context) {
    context->documentTypes = source.documentTypes;
    context->downloadTypes = source.downloadTypes;
    context->usDomains = source.usDomains;
    context->fetchTitleTypes = source.fetchTitleTypes;
    context->orgTypes = source.orgTypes;
    context->homeCountry = source.homeCountry;
    context->slotCount = source.slotCount;
    context->slotKind = source.slotKind;
    context->slotLength = source.slotLength;
    context->rangeStart = source.rangeStart;
    context->rangeEnd = source.rangeEnd;
    context->description = source.description;
    context->homePageURL = source.homePageURL;
    context->homePagePath = source.homePagePath;
    context->homePageUser = source.homePageUser;
    context->homePagePassword = source.homePagePassword;
    // The copy is built in a local pointer and handed to the context only once complete; a failed
    // one is freed here and the context keeps its former pages.
    FilterString* pages = nullptr;
    if (!CopyFilterStrings(source.defaultPages.get(), &pages)) {
        FreeFilterStrings(pages);
        return false;
    }
    context->defaultPages.reset(pages);
    context->defaultPageIsPage = source.defaultPageIsPage;
    context->tempPaths = source.tempPaths;  // the names only: the source's context removes its files
    context->maxTopCount = source.maxTopCount;
    context->maxCachedCount = source.maxCachedCount;
    context->cachedTime = source.cachedTime;
    context->adEntries = source.adEntries;
    context->intranetEntries = source.intranetEntries;
    return true;
}

// The text returned belongs to the context's report strings and is valid only as long as they are.
// Missing strings, an index past the list or a position outside the suffix table give an empty
// text.
const char* OrgTypeLabel(const AnalysisContextBase& context, size_t i) {
    if (!context.reportStrings || i >= context.orgTypes.size()) return "";
    size_t position = context.orgTypes[i].labelPosition;
    return position < kSuffixCount ? context.reportStrings->suffixes[position].c_str() : "";
}

int IsDocumentExtension(const AnalysisContextBase& context, const char* ext) {
    if (!ext) return 0;
    for (const FileType& type : context.documentTypes)
        if (AsciiCompareNoCase(type.Name, ext) == 0) return 1;
    return 0;
}

// COMPANY.BIG is tried first and COMPANY.SML only when that can't be opened; big records which one
// it was. The caller takes over the descriptor and has to close it.
CompanyFileHandle OpenCompanyFileOf(const std::string& applicationFolder) {
    CompanyFileHandle handle;
    handle.big = 1;
    int fd = OpenCompanyFile(applicationFolder, "COMPANY.BIG");
    if (fd < 0) {
        handle.big = 0;
        fd = OpenCompanyFile(applicationFolder, "COMPANY.SML");
    }
    if (fd < 0) return CompanyFileHandle();
    int64_t size = GetFileSize64(fd);
    // The descriptor is not yet in the handle, so it must be closed here or it would leak.
    if (size < 0) {
        ::close(fd);
        return CompanyFileHandle();
    }
    handle.fd = fd;
    handle.size = static_cast<uint32_t>(size);
    return handle;
}

// Overwrites the context's descriptor without closing it, so a file already held must be closed
// first, as CompanyFile_Open does. On 0 the context is unchanged.
int AdoptCompanyFile(const std::string& applicationFolder, AnalysisContextBase* context) {
    CompanyFileHandle handle = OpenCompanyFileOf(applicationFolder);
    if (handle.fd < 0) return 0;
    context->companyFile = handle.fd;
    context->companyFileSize = handle.size;
    context->companyFileIsBig = handle.big;
    return 1;
}

// Setting -1 makes a second call harmless: the number may belong to another file by then.
// Descriptor 0 is valid, hence the >= 0 test. The company cache is left alone.
void CloseCompanyFileFields(AnalysisContextBase* context) {
    if (context->companyFile >= 0) ::close(context->companyFile);
    context->companyFile = -1;
    context->companyFileSize = 0;
    context->companyFileIsBig = 0;
}

void CompanyFile_Close(AnalysisContextBase* context) {
    CloseCompanyFileFields(context);
    context->companyCache.reset();
}

// The old file and its cache go before the new open is tried, so after a 0 the context holds no
// company file.
int CompanyFile_Open(const std::string& applicationFolder, AnalysisContextBase* context) {
    CompanyFile_Close(context);
    return AdoptCompanyFile(applicationFolder, context);
}

void Intranet_Load(const std::string& applicationFolder, AnalysisContextBase* context) {
    const std::string path = applicationFolder + "QVINTRA.TXT";
    context->intranetEntries = LoadIntranetFile(path);
}

// In the stream flavor the view and click words are upper-cased in place through the references;
// other flavors keep them as loaded.
void AdViews_Load(const std::string& applicationFolder, AnalysisContextBase* context) {
    context->adEntries = LoadAdViewsFile(AdViewsFilePath(applicationFolder));
    if constexpr (Flavor::kStream) {
        for (AdViewsEntry& entry : context->adEntries) {
            for (std::string& word : entry.viewURLs) word = qv::text::AsciiUpper(word);
            for (std::string& word : entry.clickURLs) word = qv::text::AsciiUpper(word);
        }
    }
}

ZAN_NAMESPACE_END
