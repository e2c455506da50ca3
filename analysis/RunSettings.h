// The settings and lookup data a report run's analysis context reads when
// it is made, in both engines: the lists of the module INI (document and
// download types, home domains, page types whose titles are fetched, the
// organisation types with their labels, the limits of the cached tables),
// the company file, the intranet list (QVINTRA.TXT) and the advertising
// campaigns (ADVIEWS.TXT). Each engine's context holds them under the same
// names; the functions are compiled for each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/FileType.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;
struct ReportRun;

// The run's profile file: a path as it stands (with '/' separators), a bare
// name in the profile folder.
std::string RunProfileFile(const ReportRun& run);

// One domain suffix of an organisation type ("com", "biz") and the position
// of its label among the vocabulary's suffix texts, so that the label always
// comes from the context's current vocabulary.
struct OrgType {
    std::string suffix;
    size_t labelPosition = 0;

    bool operator==(const OrgType&) const = default;
};

// The organisation-type keys of the module INI ([Defaults] "gov_OrgType"
// ...), in list order, each with its default suffixes and the position of
// its label in the vocabulary's suffix texts.
struct OrgTypeKey {
    const char* key;
    const char* defaultSuffixes;
    size_t labelPosition;
};
const std::array<OrgTypeKey, 8>& OrgTypeKeys();

// Defaults of the module INI lists.
inline constexpr const char* kDocumentTypesDefault = "htm txt mdl shtml htmls html";
inline constexpr const char* kDownloadTypesDefault = "exe com zip pdf arc bin sit tar gz z arj";
inline constexpr const char* kUSDomainsDefault = "com edu net org gov mil int arpa";
inline constexpr const char* kFetchTitleTypesDefault = "htm html asp cfm shtml";

// The value of key in [Defaults] of the INI file, at most size - 1
// characters (defaultValue when it is missing).
std::string ModuleIniText(const std::string& ini, const char* key, const char* defaultValue, size_t size);
// A file-type list of [Defaults] as values (GetFileTypesFromIniFile's
// reading); empty when an entry does not convert.
std::vector<FileType> ModuleFileTypes(const std::string& ini, const char* key, const char* defaultValue);
// A word list of [Defaults] (ReadIniTokenList's reading).
std::vector<std::string> ModuleWords(const std::string& ini, const char* key, const char* defaultValue);
// A limit of [Defaults], read as text of at most 49 characters: a text that
// is not empty gives its integer value, else defaultValue.
uint32_t ModuleLimit(const std::string& ini, const char* key, uint32_t defaultValue);

// Appends every word of text (split at blanks, tabs, ';' and ',') to the
// organisation types with the label at labelPosition of the suffix texts.
void SuffixList_AddTokens(size_t labelPosition, AnalysisContextBase* context, const char* text);
// The organisation types of the module INI keys, in their order (each value
// read up to 299 characters, the bare domain when missing).
void OrgTypes_Load(const std::string& ini, AnalysisContextBase* context);

// The lists a run reads from the module INI ini (document and download
// types, the US domains, the types whose page titles are fetched, the
// organisation types, in place of any held) and the home country of the
// base INI ([Language] Country, "US" when missing).
void LoadRunLists(const std::string& ini, AnalysisContextBase* context);
// What a clone of a run's context takes over of the source's: those lists,
// the time slots and the analysed range, the profile's description and home
// page with its default pages, the names of the working files (the source's
// context removes the files), the limits of the cached tables, and the ad
// and intranet entries. False when memory ran out copying the default pages.
bool CopyRunSettings(const AnalysisContextBase& source, AnalysisContextBase* context);

// The label of organisation type i in the context's vocabulary (empty
// without one): valid while the context's vocabulary stays.
const char* OrgTypeLabel(const AnalysisContextBase& context, size_t i);

// 1 when ext (without its dot) is one of the context's document types (any
// case).
int IsDocumentExtension(const AnalysisContextBase& context, const char* ext);

// COMPANY.BIG, else COMPANY.SML, of the application folder opened for
// reading: its descriptor (-1 when neither opens), size and kind (big 1,
// small 0).
struct CompanyFileHandle {
    int fd = -1;
    uint32_t size = 0;
    int32_t big = 0;
};
CompanyFileHandle OpenCompanyFileOf(const std::string& applicationFolder);
// Opens the company file into the context's fields (which hold none); 1
// when one is open.
int AdoptCompanyFile(const std::string& applicationFolder, AnalysisContextBase* context);
// Closes the context's company file and clears its fields.
void CloseCompanyFileFields(AnalysisContextBase* context);

// The company file of the context (OpenCompanyFileOf), kept open with its
// size and kind; 1 when one is open. What was looked up in the file (the
// context's company cache) goes with the file.
int CompanyFile_Open(const std::string& applicationFolder, AnalysisContextBase* context);
void CompanyFile_Close(AnalysisContextBase* context);

// QVINTRA.TXT and ADVIEWS.TXT of the application folder. Both engines read
// QVINTRA.TXT line by line (LoadIntranetFile). The streaming engine
// keeps the view and click words of ADVIEWS.TXT upper-cased (the campaign
// names as written); the web engine keeps them as written.
void Intranet_Load(const std::string& applicationFolder, AnalysisContextBase* context);
void AdViews_Load(const std::string& applicationFolder, AnalysisContextBase* context);

ZAN_NAMESPACE_END
