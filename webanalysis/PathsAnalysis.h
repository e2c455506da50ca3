// The paths analysis: which sequences of pages the visitors follow.
//
// A path profile (profile/PathsAnalysisProfile.h) names a root page and two
// depths. While a visit runs, every page view (a TopDocuments or TopForms
// row) is appended to the visit's forward and reverse step lists, key lists
// 11 and 15 of the visitor row; when the visit closes, every step that is
// the root of a profile counts one path in the profile's row of TopPaths
// (the steps from the root on) or TopReversePaths (the steps that lead up to
// the root). A row counts the visits with a path in `visits`; each distinct
// path is a SubEntry of the row whose name is the path text and whose
// `users` count how often it was followed.
//
// Without profiles (or when the include list keeps none) a run follows the
// built-in profile "All Entry Pages" (root "*", depth 5): the path of every
// visit from its first page.
//
// Step codes: the page's row number in TopDocuments, or the row number with
// kFormStepBit for TopForms (webanalysis/PathStepCode.h). A path text is the
// codes in order, each as 8 lower-case hexadecimal digits ("%08x"), without
// separators. During a run a row's number is its position; the end-of-run
// sort keeps it in `rowNumber`, by which report texts are decoded.
//
// Step lists: entry 0 is a header word, the steps follow from entry 1. The
// forward header counts the steps that may still be appended; the reverse
// header is the index of the last root step (0 before the first).
//
// This module also fits stored paths to the current profiles, turns the
// older stored form into the current one, re-bases the steps of a stored
// period onto a run's rows, builds the report text of a path, and adjusts
// the host's report element list (PathsAnalysis_HackContentList). Web engine
// only; used on the host's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/PathStepCode.h"
#include "analysis/SummaryTable.h"
#include "foundation/Flavor.h"
#include "profile/PathsAnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

using PathsProfileList = qvPathsAnalysisProfileList;

inline constexpr const char kAllEntryPagesName[] = "All Entry Pages";
inline constexpr size_t kPathStepDigits = 8;
// The longest path a profile can give (a root and 20 steps).
inline constexpr size_t kLongestPath = qvPathsAnalysisProfile::kLargestDepth + 1;

// Characters of the report text of a path.
inline constexpr char kPathTextPartSeparator = 29;  // between titles, names and names
inline constexpr char kPathTextStepSeparator = 30;  // between the steps of one part

// --- Profile lists -------------------------------------------------------

// An empty list, or null when memory is short.
PathsProfileList* PathsProfiles_New();
// Frees *list and clears the pointer; null does nothing.
void PathsProfiles_Free(PathsProfileList** list);
size_t PathsProfiles_Count(const PathsProfileList* list);
// *out := a copy of every profile (null for a null list). Answers 1, or 0
// when memory is short (*out null).
int PathsProfiles_Clone(PathsProfileList** out, const PathsProfileList* list);
// The built-in profile "All Entry Pages": root "*", depth 5, no reverse
// depth, 10000 table entries.
qvPathsAnalysisProfile AllEntryPagesProfile();
// True when the list's first profile has the root "*".
bool IsAllPagesList(const PathsProfileList* list);

// Empties the list; loads the profiles of the settings file and keeps those
// the include list selects (profile/NamedProfileSelection.h); when none
// remains, adds the built-in profile. Answers 1.
int PathsAnalysis_Setup(PathsProfileList* list, const FilterString* include);

// The profiles of a context: its attachment's, or the built-in list when it
// has none (never null).
const PathsProfileList* PathsProfilesOf(const AnalysisContext* context);
// Gives the context its profiles (tests and the loader).
void PathsAnalysis_Attach(AnalysisContext* context, PathsProfileList profiles);
// The loader CreateRunAnalysis runs for the paths profiles (PathsAnalysis_
// Setup with the run's include list); a cloned context gets a copy.
std::unique_ptr<RunAttachment> PathsAnalysis_LoadForRun(AnalysisContext& context, ReportRun& run,
                                                        const RunIncludeLists& include);

// --- Roots ---------------------------------------------------------------

// 0 when the page matches the root, 1 when not. An all-pages list matches
// every page. A page longer than the root is also compared without the
// context's home-page URL in front of it, without its protocol prefix, or
// without its host ("www.site.com/a.html" as "/a.html" or "a.html"); case is
// ignored and '/' and '\' match each other.
int PathRootMatches(const PathsProfileList* list, const char* root, const char* page,
                    const AnalysisContext* context);
// 0 none, 1 forward root, 2 reverse root, 3 both: by the first profile whose
// root matches the page and that has a depth or a reverse depth.
int PathRootKind(const PathsProfileList* list, const char* page, const AnalysisContext* context);
// The first profile whose root matches the page; null when none.
const qvPathsAnalysisProfile* FindProfileForPage(const PathsProfileList* list, const char* page,
                                                 const AnalysisContext* context);
// The first profile whose ProfileName equals name (any case); null when none.
const qvPathsAnalysisProfile* FindProfileByName(const PathsProfileList* list, const char* name);

// --- Steps of a visit ----------------------------------------------------

// Marks a new TopDocuments or TopForms row as a forward (flag 4) or reverse
// (0x80) root of the context's profiles and keeps its number in rowNumber.
void PathsAnalysis_MarkNewPageRow(AnalysisContext* context, NameTableItem* row, int32_t rowNumber);

// Appends a page view to the visitor's forward list (key list 11). root: the
// page row's flag 4; firstPage: the visit has seen no page yet (with the
// all-pages list it stands for the root flag). A root page and at most Depth
// further pages are recorded; a page equal to the last step is not recorded
// again. 0 when memory runs out.
int RecordForwardStep(AnalysisContext* context, NameTableItem* visitor, const char* page, int32_t rowNumber,
                      bool isForm, bool root, bool firstPage);
// Appends a page view to the visitor's reverse list (key list 15), keeping
// everything up to the last root and at most the greatest ReverseDepth of
// the profiles after it. 0 when memory runs out.
int RecordReverseStep(AnalysisContext* context, NameTableItem* visitor, const char* page, int32_t rowNumber,
                      bool isForm, bool root);

// The per-hit recording of a page or form view (both lists, when TopPaths or
// TopReversePaths is enabled): called by the accumulators after the page's
// row was found. 0 when memory runs out.
int PathsAnalysis_RecordPage(AnalysisContext* context, NameTableItem* visitor, const NameTableItem* page,
                             int32_t rowNumber, bool isForm, bool firstPage);

// Counts the visit's paths when it closes (CloseVisit).
void ClosePathsForward(AnalysisContext* context, SummaryTable* topPaths, NameTableItem* visitor);
void ClosePathsReverse(AnalysisContext* context, SummaryTable* topReversePaths, NameTableItem* visitor);
// A closing visit's paths (webanalysis/VisitClosing): the two above on the
// context's tables, when the table is enabled.
void CloseVisitPaths(AnalysisContext* context, NameTableItem* visitor);
// The same for a visitor whose key lists, with the context's tables and the
// tables' descriptors, the closing visit holds already (none of them null).
void CloseVisitPathsOf(AnalysisContext* context, SummaryTable* tables, const SubKeyList* lists,
                       const ReportTableDescriptors& d);

// --- Path texts ----------------------------------------------------------

// The step at index (0 first) of a path text, read from its 8 characters
// (any character that is not a hexadecimal digit counts as 0); false when
// the text ends before it.
bool PathText_Step(const char* pathText, size_t index, uint32_t* code);
// The number of steps of a path text.
size_t PathText_StepCount(const char* pathText);

// Where a page's title comes from: the report's title fetcher (with the
// host's title callback), which lies above this layer. Answers the title's
// length (0: the page has no title).
using FetchRowTitleFn = size_t (*)(AnalysisContextBase* context, uint16_t table, const NameTableItem* row,
                                   void* titleCallback, char* out, size_t size);

// The TopDocuments or TopForms row of a step code (by rowNumber); null when
// none.
const NameTableItem* PathStepRow(const AnalysisContext* context, uint32_t code);

// The report text of a path into out (room size): the titles, character 29,
// the page names, character 29, the page names again; within each part the
// steps are separated by character 30. A step without a page or with an
// empty name ends the path. When the texts do not fit, two characters 29.
// Each step's title comes from fetchTitle (given titleCallback); without a
// fetcher the titles are empty. Answers the text's length (0 with an empty
// text when memory is short).
size_t PathText_Build(AnalysisContext* context, const char* pathText, char* out, size_t size,
                      FetchRowTitleFn fetchTitle, void* titleCallback);

// --- Stored paths --------------------------------------------------------

// Fits a stored TopPaths table to the current profiles: a row whose profile
// (by name) exists with a depth keeps its paths, each cut to at most Depth
// + 1 steps (paths that become equal are merged); any other row is
// destroyed and removed. 0 when memory runs out (the table is then as the
// stored one was, less the rows already dealt with).
int PathsAnalysis_AttachTopPaths(const PathsProfileList* list, SummaryTable* table, AnalysisContext* context);
// The same for TopReversePaths with ReverseDepth, keeping the last
// ReverseDepth + 1 steps of each path.
int PathsAnalysis_AttachReversePaths(const PathsProfileList* list, SummaryTable* table, AnalysisContext* context);
// Turns a stored path table of the older form (one row per path, named by
// its path text, its visits the times it was followed) into one row, that
// of the first profile, with one SubEntry per old row (codes passed through
// PathStepCode_FromStored; users := the old visits; the row's visits grow
// by one per old row). 0 when memory runs out.
int PathsAnalysis_LoadPathRows(const PathsProfileList* list, SummaryTable* table);
// Rewrites every path of a stored period's path table for the run's tables
// (after the period's TopDocuments and TopForms rows were merged into the
// run's): each step's row is found by name in the run's table of its kind
// and takes that row's number; a step whose page the run lacks ends the
// path there. 0 when memory runs out.
int PathsAnalysis_RebasePathSteps(AnalysisContext* mainContext, AnalysisContext* periodContext,
                                  SummaryTable* periodTable);

ZAN_NAMESPACE_END
