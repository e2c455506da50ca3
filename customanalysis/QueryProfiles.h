// Query profiles (dynamic-page profiles): one page of the site and the query
// parameters of that page whose values the query analysis counts. One
// parameter gives a value list of the page, two give a two-parameter table.
//
// The profiles are named profiles kept in "Default.ini" of the folder
// "DynamicPages" below the analysis profile folder:
//
//   [Default]
//   QueryProfileCount = 1
//   [QueryProfile0]
//   ProfileID = 5ibZNAcs8V4        (base-62, see qvProfileHeader.h)
//   ProfileName = Orders
//   ProfileVersion = 2             (0 or missing: the profile is skipped)
//   Qualification0URL = /cgi-bin/order.asp   (the page rule, QualifyingHit.h,
//   Qualification0URLMatch = 0                 numbered by the profile's own
//                                              section number)
//   IsRegExp = 0                   (1: a pattern profile)
//   NumParams = 2
//   Parameter0 = item              (an empty name skips the parameter)
//   MapFile0 = items.map
//   DisplayParm0 = Item
//   ...
//
// The old form (ProfileVersion 1) has "Page" (empty: skipped), "Parameter"
// and "MapFile" instead; it is read, and always written in the form above.
// A profile without a name is skipped; the others keep their file order.
//
// A run keeps the profiles that its include list selects, ordered by
// ProfileID; a profile's position in that selection is its profile index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "customanalysis/QualifyingHit.h"
#include "foundation/Flavor.h"
#include "profile/qvProfileHeader.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvQueryParameter {
public:
    static constexpr size_t kTextSize = 260;  // each text is shorter than this

    // Each setter takes a text shorter than kTextSize characters and answers
    // true; a longer text (or null) is not taken and the field keeps its
    // content.
    bool SetName(const char* text);
    bool SetDisplayParm(const char* text);
    bool SetMapFile(const char* text);
    const char* GetName() const { return Name; }
    // The label reports show; empty: the name.
    const char* GetDisplayParm() const { return DisplayParm; }
    // The map file that translates values into display names; empty: none.
    const char* GetMapFile() const { return MapFile; }

private:
    char Name[kTextSize] = {};
    char DisplayParm[kTextSize] = {};
    char MapFile[kTextSize] = {};
};

class qvQueryProfile {
public:
    // Reset header, an empty page rule in wildcard form, a plain profile
    // without parameters.
    qvQueryProfile() = default;

    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }
    // The page rule: its text is the page (plain profile) or the pattern.
    qvURLQualifyingHit& PageRule() { return pageRule_; }
    const qvURLQualifyingHit& PageRule() const { return pageRule_; }
    const std::string& Page() const { return pageRule_.URL(); }
    std::vector<qvQueryParameter>& Parameters() { return parameters_; }
    const std::vector<qvQueryParameter>& Parameters() const { return parameters_; }

    // 1: a pattern profile, matched through its page rule; 0: a plain
    // profile, found by its exact page text.
    uint8_t IsRegExp = 0;

    // Reads section "QueryProfile<index>"; false when the profile is to be
    // skipped. A parameter text that is too long leaves that field empty and
    // is traced with its section and key.
    bool ReadINI(qvConfig* config, int index);
    // Writes the section in the current form; false when the header or the
    // version cannot be written (the other keys' results are not checked).
    bool WriteINI(qvConfig* config, int index);

private:
    qvProfileHeader header_;
    qvURLQualifyingHit pageRule_;
    std::vector<qvQueryParameter> parameters_;
};

// The profiles, held by value: in file order, or in ProfileID order once
// selected.
using qvQueryProfileList = std::vector<qvQueryProfile>;

// The settings file: the analysis profile folder, "DynamicPages/Default.ini";
// empty when the profile folder is not known.
std::string QueryProfilesFilePath();

// Frees the list *list holds, stores a new empty list and reads the settings
// file into it. 1 when the file was read, 0 when it cannot be (the new list
// then stays empty) or list is null.
int QueryProfileList_Load(qvQueryProfileList** list);
// Writes the list into the settings file, creating its folder when missing.
// A null list is a success with nothing written. 0 when the file cannot be
// opened, a profile's header or version cannot be written or the save
// fails: the old file then stays as it was.
int QueryProfileList_Save(qvQueryProfileList* list);
// Keeps the profiles the include list selects ("*" every profile, an empty
// list none, else the ids it names), ordered by ProfileID; of profiles that
// share a ProfileID one is kept. A null list does nothing.
void QueryProfileList_Select(qvQueryProfileList* list, const FilterString* include);
// *out := a new list with copies of list's profiles in order (an empty list
// for a null one).
void QueryProfileList_Copy(qvQueryProfileList** out, const qvQueryProfileList* list);
// Deletes the list; null is allowed.
void QueryProfileList_Free(qvQueryProfileList* list);

// The same file operations at any path.
bool QueryProfileList_LoadFile(const std::string& path, qvQueryProfileList* list);
bool QueryProfileList_SaveFile(const std::string& path, qvQueryProfileList* list);

ZAN_NAMESPACE_END
