// The URL-replacement rules of an installation and how a run uses them.
//
// Rules are named profiles kept in the settings file "Default.ini" of the
// folder "URLReplacement" below the analysis profile folder; "Predefined.ini"
// beside it has the same form and holds rules shipped ready-made. Layout:
//
//   [Default]
//   URLReplacementProfileCount = 2
//   [URLReplacementProfile0]
//   ProfileID = 5ibZNAcs8V4         (base-62, see qvProfileHeader.h)
//   ProfileName = Java session ids
//   ProfileVersion = 1
//   UseGateString = N
//   GateString =
//   LeadinMatchType = startOfFirstPattern
//   LeadinString = ;jsessionid=
//   TrailerMatchType =              (the empty name is type 0, startOfNext)
//   TrailerString = ?
//   ReplacementString =
//   UseToTrackSession = Y
//   TestURL = /shop/cart.jsp;jsessionid=ABC123?item=5
//   [URLReplacementProfile1]
//   ...
//
// A run loads the rules, keeps those its include list selects (ordered by
// id, which is the order of their creation) and rewrites every hit's URL with
// the first rule that applies. The file is written through qvConfig, so its
// comments and blank lines survive a save.
//
// Lists are used by one thread at a time: applying a rule records its match
// positions inside the rule.
#pragma once

#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "profile/qvURLReplacementProfile.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

// The rules in order, held by value.
using qvURLReplacementList = std::vector<qvURLReplacementProfile>;

// The settings file: the analysis profile folder, "URLReplacement/", then
// "Default.ini" or, with predefined set, "Predefined.ini". Empty when the
// profile folder is not known.
std::string URLReplacementFilePath(bool predefined);

// Deletes *list when set, stores a new empty list in *list and fills it from
// Default.ini / Predefined.ini. A rule whose section cannot be read is skipped
// (its index is not reused). False when the file cannot be read (the list
// stays empty) or list is null.
bool URLReplacement_Load(qvURLReplacementList** list);
bool URLReplacement_LoadPredefined(qvURLReplacementList** list);
// Writes the list into Default.ini, creating the folder "URLReplacement" when
// missing. A rule without a valid id gets a new one first that neither
// another rule of the list nor a section of the existing file holds. The
// comments and blank lines of the old file stay. True when written; a null
// list succeeds without writing. False when the file cannot be opened or
// written (the old file is then untouched).
bool URLReplacement_Save(qvURLReplacementList* list);
// Deletes the list (null is ignored).
void URLReplacement_Free(qvURLReplacementList* list);
// The number of rules (0 for null) and the name of rule i (null when there
// is no rule i).
int URLReplacement_Count(const qvURLReplacementList* list);
const char* URLReplacement_GetName(const qvURLReplacementList* list, int i);
// Keeps the rules an include list of id texts selects: a first entry "*"
// selects every rule, an empty list none, any other list the rules whose ids
// it names (texts that are not valid ids are ignored). The rules kept are
// ordered by id; of several rules with one id only the first stays.
void URLReplacement_Select(qvURLReplacementList* list, const FilterString* include);
// Tries the rules in order on url; the first one that succeeds writes the
// rewritten URL into out (room for outSize bytes) and ends the call with 1.
// A rule with UseToTrackSession gets the session output (room for
// sessionSize bytes, may be null) for the stretch it cut out; before a rule
// without it the session output is cleared. 0 when no rule applies (out then
// holds nothing useful; the caller keeps the URL as it was).
int URLReplacement_Apply(qvURLReplacementList* list, const char* url, char* out, int outSize, char* session,
                         int sessionSize);
// The same, answering the index of the rule that rewrote the URL, or -1.
int URLReplacement_ApplyIndex(qvURLReplacementList* list, const char* url, char* out, int outSize, char* session,
                              int sessionSize);

// Reading and writing a settings file of this form at any path (what Load,
// LoadPredefined and Save do with their file). LoadFile replaces the contents
// of *list.
bool URLReplacement_LoadFile(const std::string& path, qvURLReplacementList* list);
bool URLReplacement_SaveFile(const std::string& path, qvURLReplacementList* list);

ZAN_NAMESPACE_END
