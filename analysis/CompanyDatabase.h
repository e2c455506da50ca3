// The organisation behind a visitor's domain: the intranet list
// (QVINTRA.TXT, analysis/IntranetList.h) is asked first, then the company
// file, COMPANY.BIG or, when that is missing, COMPANY.SML of the application
// folder, which the analysis context keeps open (AnalysisContextBase.h).
//
// The company file is a text of lines of five comma-separated fields,
//
//   domain,organisation,city,state,country CR LF
//
// sorted by domain in case-insensitive order; the organisation may hold
// commas itself (city, state and country are the last three fields). The
// file is never loaded: a lookup bisects it in blocks of 1024 bytes read at
// the middle of the range, down to 400 bytes read in one block. Each
// context remembers the file's answer for every domain asked, so a domain is
// searched once per run.
//
// The text is stored scrambled: every byte of the text above 13 is stored
// plus a fixed addend (modulo 256), and the reader subtracts the addend from
// every stored byte above 13; line ends (CR, LF) are stored as they are. The
// addend is the module INI's [Defaults] CompanyFileAddend (0 to 255),
// kDefaultCompanyFileAddend when it is not set.
//
// Organisation, city and state names are title-cased as they are read.
// Lookups never fail loudly: a read error, a damaged block or a line too
// long for the reader gives "not found". Both engines look companies up; the
// lookup step of the web engine's per-hit analysis is its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "analysis/HitSteps.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;

inline constexpr uint8_t kDefaultCompanyFileAddend = 41;
inline constexpr const char* kCompanyFileAddendKey = "CompanyFileAddend";

// The record separator between a name and its organisation (IntranetName).
inline constexpr char kRecordSeparator = '\x1e';

// The result of a lookup.
struct CompanyRecord {
    uint16_t reserved1 = 0;
    uint16_t wOrgOffset = 0;  // where the organisation starts in szLine
    uint16_t reserved2 = 0;
    char szCity[50] = {};
    char szState[30] = {};
    char szCountry[40] = {};
    char szLine[300] = {};  // the domain (cut at its comma), then the organisation at wOrgOffset

    const char* organisation() const { return szLine + wOrgOffset; }
};

// The addend of the module INI (kDefaultCompanyFileAddend when not set or
// out of range).
uint8_t CompanyFileAddend();

// Subtracts the addend from every byte above 13, in place.
void UnscrambleCompanyBlock(char* bytes, size_t count, uint8_t addend);

// Looks a key (a domain; or a name, character 30 and an organisation) up:
// first the intranet entries of the context (name, or name + character 30
// + organisation, any case), then the open company file of size bytes.
// 1 with *out filled, 0 when not found (also without a company file).
int CompanyDB_Lookup(AnalysisContextBase* context, uint32_t size, const char* key, CompanyRecord* out);

// Reads the line at the start of text (length bytes, already unscrambled):
// 1 with *out filled and *lineLength the length of the line with its line
// end (a CR LF pair counts whole), 0 when the text holds no complete line:
// no comma, no line end within length, or a line of 300 characters or more.
int CompanyDB_ParseLine(const char* text, size_t length, CompanyRecord* out, uint16_t* lineLength);

// What a self-check went through.
struct CompanyCheckCounts {
    uint32_t lines = 0;    // lines looked up
    uint32_t missing = 0;  // of them not found
};

// Looks every line's domain of the company file up, telling the status
// callback (when given) "Looking for: DOMAIN of N". A domain not found asks
// the user "Couldn't find N domains. [DOMAIN]" titled "Stop?" (the host's
// yes/no question); yes stops the check at once. At the end the count goes
// to the host's error display ("Couldn't find N domains.", title " Error ").
// A block without a line end (a damaged file) ends the check there.
// 1 when the whole file was checked, 0 when stopped or when no file is open.
using CompanyCheckStatusFn = std::function<void(const char* text)>;
int CompanyDB_SelfCheck(AnalysisContextBase* context, const CompanyCheckStatusFn& status,
                        CompanyCheckCounts* counts = nullptr);

// The organisation of a companies row for the report's title column: the
// row's domain (with its intranet organisation when the name carries one
// after kRecordSeparator) through CompanyDB_Lookup; a domain not found is
// looked up again by its last two labels ("w3.research.example.com" by
// "example.com"); empty when neither is found, for an empty name and without
// a company file. The first such title of the engine runs CompanyDB_SelfCheck
// once, telling status.
std::string CompanyTitleOfRow(AnalysisContextBase* context, const std::string& name,
                              const CompanyCheckStatusFn& status);

// When name (any case) is the name of an intranet entry, *out becomes the
// name, character 30 and the entry's organisation, and the answer is 1; else
// 0, also for a name that already holds character 30. The companies table
// keeps its intranet rows under these names.
int IntranetName(const AnalysisContextBase* context, const char* name, std::string* out);

// Title-cases a name in place: its first letter, and a letter after a blank,
// ',', '-' or '&', become upper case; so does a letter followed by '.' when
// the character two places after that '.' is '.' too ("u.s.a." becomes
// "U.S.a."). A text beginning with "e.g." (any case) keeps its first letter
// and its abbreviations. Only the letters a to z change.
void TitleCaseWords(char* text);

#if !ZAN_FLAVOR_STREAM
// The company lookup step of the per-hit analysis (analysis/HitSteps.h): a
// new visitor's szDomain when a table of the visitors' origin or company is
// enabled; fills companyLooked, companyFound and company.
int CompanyLookupStep(HitAnalysis& hit);
#endif

ZAN_NAMESPACE_END
