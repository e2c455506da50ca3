/*
 * Answers one report token at a time: the token's text is tested against six groups in a fixed
 * order, and the first group that knows it writes the value. Figures come from the per-slot totals
 * and from the numbered summary tables of the analysis context; cells of repeated sections are
 * handed on to the report element processor. The context is shared and is changed on the way: sort
 * tokens reorder table rows for the tokens that follow, and per-day averages store the day count.
 * Within a group, exact and longer names must be tested before the prefixes that contain them.
 */
#include "streamreport/GeneralTokens.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/CountryNames.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportStrings.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TokenRowIndex.h"
#include "analysis/WorkHours.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/TimeFunctions.h"
#include "foundation/ValueFormat.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "report/ReportText.h"
#include "streamanalysis/StreamDaySummary.h"
#include "streamanalysis/StreamTableSorting.h"
#include "streamanalysis/StreamTableValues.h"
#include "streamreport/ReportElement.h"
#include "streamreport/StreamChapterTokens.h"
#include "streamreport/TokenValue.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

using T = StreamTable;

// These markers are written in place of a value. Keep and RemoveChapter answer the tokens that end
// a chapter or section; Remove answers a single value that has nothing to show.
constexpr const char* kKeep = "%%Keep%%";
constexpr const char* kRemove = "%%Remove%%";
constexpr const char* kRemoveChapter = "%%RemoveChapter%%";
// The length of the per-slot arrays in the totals, and so the upper limit for every slot loop.
constexpr uint32_t kSlotArraySize = 32;

// The day names that name the rows of TopWeekdays, Sunday first, as the
// analysis names them.
constexpr const char* kDefaultDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// One token asked of the family.
struct Call : TokenValueWriter {
    // May be null as far as this family is concerned: ServerToken checks it before it reads the
    // profile.
    ReportRun* run;
    AnalysisContext* context;
    // A view of the caller's text, which must outlive the call. Functions that take a C string get
    // a std::string copy, since a view does not promise a NUL at its end.
    std::string_view token;
    // Handed on untyped; only PathToken calls it, after a cast to ZAN_StatusFn.
    void* statusCallback;

    // Bytes in whole kilobytes, a started kilobyte counting as one.
    void Kilobytes(uint64_t bytes) const {
        char text[48];
        // Rounds up without adding to the byte count first, so huge counts cannot overflow: 1024
        // bytes give 1KB, 1025 give 2KB and 0 gives 0KB.
        FormatThousandsU64(text, sizeof text, bytes / 1024 + (bytes % 1024 ? 1 : 0));
        Put(std::string(text) + "KB");
    }
    // The quality of samples: "n/a" without samples.
    void Quality(uint64_t sum, uint64_t count) const {
        if (count == 0)
            Put("n/a");
        else
            Percent(sum, count * 100);
    }

    // Compares the whole token, so a name with a row index behind it, such as
    // "TopServerHitsSent[3]", does not match. Tokens that carry an index need Begins.
    bool Is(const char* name) const { return qv::text::EqualsNoCase(token, name); }
    // Whether the token is the parts joined (without making the name).
    bool Is(std::initializer_list<std::string_view> parts) const {
        // The parts "TopHours", "WorkHours" and "Users" match the token "TopHoursWorkHoursUsers",
        // in any case of letters.
        return qv::text::EqualsJoinedNoCase(token, parts);
    }
    bool Begins(const char* prefix) const { return qv::text::StartsWithNoCase(token, prefix); }

    const TemplateTables& totals() const { return context->templateTables; }
    // Clamped to the array length, because the context's slot count is used as a loop bound over
    // arrays of 32.
    uint32_t slots() const { return std::min<uint32_t>(context->slotCount, kSlotArraySize); }
    // For these two report kinds the user figures and several other values are answered with the
    // Remove marker.
    bool usersRemoved() const {
        return context->reportKind == kReportKindReferrerLog || context->reportKind == kReportKindAgentLog;
    }
    SummaryTable* table(uint32_t number) const {
        const TemplateTables& t = context->templateTables;
        // Null when the context has no tables or the number is past the last one. Element is also
        // called with T::kCount for sections that are tied to no single table.
        return t.tables && number < t.tableCount ? &t.tables[number] : nullptr;
    }
};

// Adds 32-bit counters into 64 bits, so the sum of full slots does not wrap. The caller must pass
// at most 32 slots, which Call::slots ensures.
uint64_t SlotSum(const uint32_t (&values)[32], uint32_t slots) {
    uint64_t sum = 0;
    for (uint32_t s = 0; s < slots; ++s) sum += values[s];
    return sum;
}

// The same sum for byte totals, which are kept as doubles; callers clamp or convert the result
// themselves.
double SlotSum(const double (&values)[32], uint32_t slots) {
    double sum = 0;
    for (uint32_t s = 0; s < slots; ++s) sum += values[s];
    return sum;
}

uint64_t SuccessfulHits(const Call& call) {
    uint64_t hits = SlotSum(call.totals().hitsBySlot, call.slots());
    uint64_t failed = SlotSum(call.totals().failedHitsBySlot, call.slots());
    // The subtraction is unsigned, so more failures than hits must give 0 here instead of wrapping
    // to a huge count.
    return hits > failed ? hits - failed : 0;
}

// A cell of a section: the report element processor writes the section and
// chapter markers and the cells of the section's rows.
void Element(const Call& call, const char* section, uint32_t tableNumber) {
    // Row indexes stay in the token text, which is passed on whole. The table number goes along
    // with the table pointer, so the processor still learns the number when the pointer is null.
    ExpandReportElement(call.run, call.context, call.value, call.size, std::string(call.token).c_str(), section,
                        call.table(tableNumber), tableNumber, 0, call.markerFlag, call.statusCallback);
}

// The chapters of the per-stream sub-entries of tables 62 and 63.
void StreamChapter(const Call& call) {
    SectionTableNumber(call.run, call.context, std::string(call.token).c_str(), call.value, call.size,
                       call.markerFlag, call.statusCallback);
}

// --- Day and hour sets -------------------------------------------------------

const char* DayName(const AnalysisContext* context, uint32_t day) {
    const ReportStrings* strings = context->reportStrings.get();
    // The result points into the context's strings or at a constant, so it must not be kept longer
    // than the context. The day must be 0 to 6; it is not checked here. An empty name in the
    // strings falls back to the English one for that day alone.
    return strings && !strings->shortWeekdays[day].empty() ? strings->shortWeekdays[day].c_str() : kDefaultDays[day];
}

std::string HourName(uint16_t hour) {
    char name[32];
    // Hour 9 becomes "09:00-09:59". This text is the key by which HourFigures looks up rows, so
    // its form must agree exactly with the row names of the table.
    std::snprintf(name, sizeof name, "%02u:00-%02u:59", static_cast<unsigned>(hour), static_cast<unsigned>(hour));
    return name;
}

// The figures of a set of rows, added up over the rows named by the set.
struct SetFigures {
    // Wide enough to add up many rows; the quality sum and its sample count stay apart so that the
    // average is formed only once, over the whole set. Averaging per row would give a quiet hour
    // the same weight as a busy one.
    uint64_t hits = 0, users = 0, sent = 0, received = 0, resent = 0, bytes = 0, qualitySum = 0, qualityCount = 0;

    // Rows are found by name and not by position, so the result does not depend on how the table
    // has been sorted.
    void Add(const SummaryTable* table, const char* name) {
        hits += SummaryTable_HitsByName(table, name);
        users += SummaryTable_UsersByName(table, name);
        sent += SummaryTable_PacketsSentByName(table, name);
        received += SummaryTable_PacketsReceivedByName(table, name);
        resent += SummaryTable_PacketsResentByName(table, name);
        bytes += SummaryTable_BytesByName(table, name);
        qualitySum += SummaryTable_QualitySumByName(table, name);
        qualityCount += SummaryTable_QualityCountByName(table, name);
    }
};

enum class DaySet { kWeekday, kWeekend, kTotal };

SetFigures DayFigures(const Call& call, DaySet set) {
    SetFigures figures;
    const SummaryTable* days = call.table(T::TopWeekdays);
    for (uint32_t day = 0; day < 7; ++day) {
        // Day 0 is Sunday and day 6 Saturday, following the order of kDefaultDays.
        bool weekend = day == 0 || day == 6;
        if ((set == DaySet::kWeekday && weekend) || (set == DaySet::kWeekend && !weekend)) continue;
        figures.Add(days, DayName(call.context, day));
    }
    return figures;
}

enum class HourSet { kWorkHours, kAfterHours, kTotal };

SetFigures HourFigures(const Call& call, HourSet set) {
    SetFigures figures;
    const SummaryTable* hours = call.table(T::TopHours);
    const ReportStrings* strings = call.context->reportStrings.get();
    std::vector<uint16_t> list;
    // The total covers all 24 hours and needs no strings. Work and after hours come from the
    // configured lists; without strings the list stays empty and all figures are 0.
    if (set == HourSet::kTotal)
        for (uint16_t hour = 0; hour < 24; ++hour) list.push_back(hour);
    else if (strings)
        list = set == HourSet::kWorkHours ? strings->workHours : strings->afterHours;
    for (uint16_t hour : list) figures.Add(hours, HourName(hour).c_str());
    return figures;
}

// Adds up every row present, whatever its name, which makes it the whole for the percentages of
// weekday and hour sets. Empty row pointers are skipped.
uint64_t AllHits(const SummaryTable* table) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < StreamRowCount(table); ++i)
        if (const NameTableItem* row = table->items[i]) sum += row->hits;
    return sum;
}

// The packet tokens of a set: "Sent", "Received", "Resent", "ResentPercent"
// and "Total" after the set's name. True when the rest of the token is one
// of them (the value is then written).
bool PacketKind(const Call& call, std::string_view rest, const SetFigures& f) {
    using qv::text::EqualsNoCase;
    // The comparisons cover the complete rest, so "Resent" cannot catch "ResentPercent" and the
    // order of the tests does not matter.
    if (EqualsNoCase(rest, "Sent"))
        call.Thousands(f.sent);
    else if (EqualsNoCase(rest, "Received"))
        call.Thousands(f.received);
    else if (EqualsNoCase(rest, "Resent"))
        call.Thousands(f.resent);
    else if (EqualsNoCase(rest, "ResentPercent"))
        call.Percent(f.resent, f.sent);
    else if (EqualsNoCase(rest, "Total"))
        call.Thousands(f.sent + f.received + f.resent);
    else
        return false;
    return true;
}

// "TopPacketsWeekdays" or "TopPacketHours" followed by a set's name and a
// packet kind.
template <typename Set, size_t N>
bool PacketSetToken(const Call& call, const char* family, const std::array<std::pair<const char*, Set>, N>& sets,
                    SetFigures (*figures)(const Call&, Set)) {
    // "TopPacketsWeekdaysWeekendSent" is split into the family, the set "Weekend" and the kind
    // "Sent". A false result writes nothing, so the caller can still treat the token as a cell of
    // the section.
    if (!call.Begins(family)) return false;
    std::string_view rest = call.token.substr(std::strlen(family));
    for (const auto& [name, set] : sets) {
        if (!qv::text::StartsWithNoCase(rest, name)) continue;
        std::string_view kind = rest.substr(std::strlen(name));
        using qv::text::EqualsNoCase;
        // The kind is checked before the figures are added up, since a sum costs eight look-ups by
        // name for every day or hour in the set. "TopPacketHoursTotal" has an empty kind and so is
        // refused here.
        if (!EqualsNoCase(kind, "Sent") && !EqualsNoCase(kind, "Received") && !EqualsNoCase(kind, "Resent") &&
            !EqualsNoCase(kind, "ResentPercent") && !EqualsNoCase(kind, "Total"))
            continue;
        return PacketKind(call, kind, figures(call, set));
    }
    return false;
}

// Keep when the rows of the table hold quality samples, else the chapter
// goes.
void QualityChapterEnd(const Call& call, const SummaryTable* table) {
    // Counts samples and not rows: a table full of rows that never recorded a quality still loses
    // its chapter, as does an empty one.
    uint64_t samples = 0;
    for (uint32_t i = 0; i < StreamRowCount(table); ++i)
        if (const NameTableItem* row = table->items[i]) samples += NameTableItem_Figures(row).qualityCount;
    call.Marker(samples > 0 ? kKeep : kRemoveChapter);
}

// The name of the first row with the most (or fewest) of a figure; the
// earliest of equal rows.
template <typename Figure>
void ExtremeRow(const Call& call, const SummaryTable* table, bool most, Figure figure) {
    uint32_t rows = StreamRowCount(table);
    const NameTableItem* best = nullptr;
    for (uint32_t i = 0; i < rows; ++i) {
        const NameTableItem* row = table->items[i];
        if (!row) continue;
        // The strict comparison keeps the earlier of two equal rows, so the answer follows the
        // present order of the table.
        if (!best || (most ? figure(row) > figure(best) : figure(row) < figure(best))) best = row;
    }
    // No rows, or a chosen row without a name, give an empty value instead of a null pointer.
    call.Put(best && best->name ? best->name : "");
}

// The per-day averages: value over the days of the analysis, "0" without
// days; the day count goes into the totals.
void PerDay(const Call& call, uint64_t value) {
    // The current time is passed along with the range.
    uint32_t days = RangeDayCount(call.context->rangeStart, call.context->rangeEnd,
                                         static_cast<uint32_t>(std::time(nullptr)));
    // Stored before the test for zero, so the totals hold the count of the latest call even when
    // no average can be formed.
    call.context->templateTables.dayCount = days;
    if (days == 0)
        call.Put("0");
    else
        call.Count(value / days);
}

// The folder of a path: cut after its last separator (':', '\' or '/'), the
// separator left at the end dropped; a path without one stays whole.
std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of(":\\/");
    if (cut == std::string::npos) return path;
    std::string folder = path.substr(0, cut + 1);
    // "C:\a\b.ini" gives "C:\a". A colon is kept, so "C:b.ini" gives "C:", and a file directly
    // under "/" gives an empty text.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// The web domain of the report header: "http://" and the host of an http
// home page, else the home page as the profile gives it.
std::string WebDomain(const AnalysisContext* context) {
    // Both buffers start empty, so a parse that fills neither leads to the home page as it stands.
    // An https address takes that way too and is shown with its path.
    char scheme[QVUI_MAX_SCHEME] = "";
    char host[QVUI_MAX_PATH] = "";
    QVUI_ParseURL(context->homePageURL.c_str(), scheme, host, nullptr, nullptr);
    if (qv::text::EqualsNoCase(scheme, "http") && host[0]) return std::string("http://") + host;
    return context->homePageURL;
}

// Sorts each row's (text, count) entries by their counts, largest first.
void SortSubEntriesByCount(SummaryTable* table) {
    for (uint32_t i = 0; i < StreamRowCount(table); ++i) {
        NameTableItem* row = table->items[i];
        // The kind must be checked before the cast below: sub-entries are held untyped, and only
        // the TextCounts kind is an array of TextCount.
        if (!row || row->subKind != SubEntryKind::TextCounts || !row->subEntries) continue;
        TextCount* entries = static_cast<TextCount*>(row->subEntries);
        // Sorts in place, and stably, so entries with equal counts keep the order they had.
        std::stable_sort(entries, entries + row->subCount,
                         [](const TextCount& a, const TextCount& b) { return a.count > b.count; });
    }
}

// --- The family's groups, in the order of the tests ---------------------------

bool PathToken(const Call& call) {
    if (call.Is("QuorvanePath")) {
        call.Put(FolderOf(call.context->tempPaths[0]));
    } else if (call.Is("QuorvaneINIFile")) {
        call.Put(ModuleIniPath());
    } else if (call.Is("MSWordAutoExitOrNot")) {
    } else if (call.Is("MSWordAutoPrintOrNot")) {
        call.Marker("");
    } else if (call.Is("MSWordProgressWindow")) {
        // The callback receives the value buffer itself, so the value is emptied again afterwards
        // whatever the callback left in it. Without a callback the token is still answered.
        if (auto status = reinterpret_cast<ZAN_StatusFn>(call.statusCallback)) status(0, call.value, 1);
        call.Put("");
    } else {
        return false;
    }
    return true;
}

// Tokens of the report header, each matched whole. Most read the totals directly, and only the
// per-day averages write to the context.
bool HeaderToken(const Call& call) {
    const TemplateTables& t = call.totals();
    const AnalysisContext& c = *call.context;
    uint32_t slots = call.slots();
    bool removed = call.usersRemoved();
    // The user count is the sum of visits over the slots. It serves the user total, the origin
    // percentages and the average per day, so these figures agree with each other.
    uint64_t users = SlotSum(t.visitsBySlot, slots);
    if (call.Is("TitleLogDescription")) {
        call.Put(c.description);
    } else if (call.Is("HeaderWebDomain")) {
        call.Put(WebDomain(&c));
    } else if (call.Is("HeaderGeneratedOn")) {
        call.Put(c.creationTimeText);
    } else if (call.Is("HeaderReportRange")) {
        removed ? call.Marker(kRemove) : call.Put(c.rangeText);
    } else if (call.Is("HeaderHomePagePath")) {
        removed ? call.Marker(kRemove) : call.Put(c.homePageURL.empty() ? std::string("/") : c.homePageURL);
    } else if (call.Is("HeaderCountry")) {
        // A profile without a home country is shown as the United States.
        call.Put(LookupCountryName(&c, c.homeCountry.empty() ? std::string_view("US") : c.homeCountry));
    } else if (call.Is("HeaderHomePageHits")) {
        uint64_t home = SlotSum(t.homePageHitsBySlot, slots);
        home ? call.Count(home) : call.Put("n/a");
    } else if (call.Is("HeaderPageTotalPageImpressions")) {
        call.Count(t.pageViews);
    } else if (call.Is("HeaderTotalHits")) {
        call.Count(SuccessfulHits(call));
    } else if (call.Is("HeaderTotalBytes")) {
        // The clamp comes before the conversion, because turning a negative double into an
        // unsigned integer is undefined.
        call.Kilobytes(static_cast<uint64_t>(std::max(0.0, SlotSum(t.bytesBySlot, slots))));
    } else if (call.Is("HeaderTotalPackets")) {
        call.Thousands(t.packetsSent);
    } else if (call.Is("HeaderTotalPacketsResent")) {
        call.Thousands(t.packetsResent);
    } else if (call.Is("HeaderTotalPacketsResentPct")) {
        call.Percent(t.packetsResent, t.packetsSent);
    } else if (call.Is("HeaderTotalUsers")) {
        removed ? call.Marker(kRemove) : call.Count(users);
    } else if (call.Is("HeaderUSAUsersPercent")) {
        removed ? call.Marker(kRemove) : call.Percent(SlotSum(t.domesticHitsBySlot, slots), users);
    } else if (call.Is("HeaderInternationalUsersPercent")) {
        removed ? call.Marker(kRemove) : call.Percent(SlotSum(t.foreignHitsBySlot, slots), users);
    } else if (call.Is("HeaderOriginUnknownUsersPercent")) {
        removed ? call.Marker(kRemove) : call.Percent(SlotSum(t.unknownCountryHitsBySlot, slots), users);
    } else if (call.Is("HeaderTotalHitsNoStats")) {
        call.Count(t.hitsWithoutClientOs);
    } else if (call.Is("HeaderTotalHitsNoStatsPct")) {
        call.Percent(t.hitsWithoutClientOs, SuccessfulHits(call));
    } else if (call.Is("HeaderTotalConcurrentStreams")) {
        t.maxTotalClients ? call.Count(t.maxTotalClients) : call.Marker(kRemove);
    } else if (call.Is("HeaderAverageStreamQuality")) {
        // Tested first, as the division below needs at least one sample; without any the whole
        // value is removed.
        if (t.qualityCount == 0) {
            call.Marker(kRemove);
        } else {
            char text[64];
            // Unlike Call::Quality this prints the average itself with two decimals: a sum of 170
            // over 2 samples gives "85.00%".
            std::snprintf(text, sizeof text, "%2.2f%%", static_cast<double>(t.qualitySum) / t.qualityCount);
            call.Put(text);
        }
    } else if (call.Is("HeaderAveragePageImprPerDay")) {
        PerDay(call, t.pageViews);
    } else if (call.Is("HeaderAverageHitsPerDay")) {
        PerDay(call, SuccessfulHits(call));
    } else if (call.Is("HeaderAverageUsersPerDay")) {
        // The day count is written even when the value is removed.
        PerDay(call, users);
        if (removed) call.Marker(kRemove);
    } else if (call.Is("CurrentTime")) {
        call.Count(static_cast<uint64_t>(std::time(nullptr)));
    } else if (call.Is("HeaderAverageUsersTime")) {
        // The stream analysis keeps no visit times: there is no average to
        // show.
        removed ? call.Marker(kRemove) : call.Put("n/a");
    } else {
        return false;
    }
    return true;
}

// Once a prefix such as GeneralStats or TechnicalStats matches, the token counts as answered. A
// name that none of the inner tests knows then goes to the element processor or leaves the value
// empty, and no later group sees it.
bool StatisticsToken(const Call& call) {
    const TemplateTables& t = call.totals();
    uint32_t slots = call.slots();
    bool removed = call.usersRemoved();
    if (call.Begins("GeneralStats")) {
        if (call.Is("GeneralStatsHeaderSearchEnginesHits"))
            call.Count(AllHits(call.table(T::TopSearchKeywords)));
        else if (call.Is("GeneralStatsSearchKeywordsHits"))
            call.Count(AllHits(call.table(T::TopSearchEngines)));
        else if (call.Is("GeneralStatsHeaderSearchPhraseEnginesHits"))
            call.Count(AllHits(call.table(T::TopSearchPhraseEngines)));
        else if (call.Is("GeneralStatsSearchKeyPhrasesHits"))
            call.Count(AllHits(call.table(T::TopSearchKeyPhrases)));
        else if (call.Is("GeneralStatsEndChapter") || call.Is("GeneralStatsEndSection"))
            call.Marker(kKeep);
        else if (call.Is("GeneralStatsBeginChapter"))
            Element(call, "GeneralStats", T::kCount);
        return true;
    }
    if (call.Begins("SummaryByDay")) {
        SummaryByDayToken(call.context, call.context->reportKind, std::string(call.token).c_str(), call.value,
                          call.size, call.markerFlag);
        return true;
    }
    if (call.Begins("ActivityStats")) {
        if (call.Is("ActivityStatsEndChapter") || call.Is("ActivityStatsEndSection"))
            call.Marker(kKeep);
        else
            Element(call, "ActivityStats", T::kCount);
        return true;
    }
    // The figure that ranks the rows is passed as a function, so the busiest and quietest hour by
    // hits and by buffering time share the search in ExtremeRow.
    auto hitsOf = [](const NameTableItem* row) { return row->hits; };
    auto waitOf = [](const NameTableItem* row) { return NameTableItem_Figures(row).bufferTime; };
    if (call.Is("SummaryByHourMostActiveHour")) {
        ExtremeRow(call, call.table(T::TopHours), true, hitsOf);
        return true;
    }
    if (call.Is("SummaryByHourLeastActiveHour")) {
        ExtremeRow(call, call.table(T::TopHours), false, hitsOf);
        return true;
    }
    if (call.Is("WaitByHourMostActiveHour")) {
        ExtremeRow(call, call.table(T::TopWaitHours), true, waitOf);
        return true;
    }
    if (call.Is("WaitByHourLeastActiveHour")) {
        ExtremeRow(call, call.table(T::TopWaitHours), false, waitOf);
        return true;
    }
    if (call.Begins("TechnicalStats")) {
        // Failed hits are part of these hits, so the failed percentage is taken of all hits and
        // not of the successful ones.
        uint64_t hits = SlotSum(t.hitsBySlot, slots);
        uint64_t failed = SlotSum(t.failedHitsBySlot, slots);
        if (call.Is("TechnicalStatsTotalHits"))
            removed ? call.Marker(kRemove) : call.Count(hits);
        else if (call.Is("TechnicalStatsSuccessfulHits"))
            removed ? call.Marker(kRemove) : call.Count(SuccessfulHits(call));
        else if (call.Is("TechnicalStatsFailedHits"))
            removed ? call.Marker(kRemove) : call.Count(failed);
        else if (call.Is("TechnicalStatsFailedHitsAsPercent"))
            removed ? call.Marker(kRemove) : call.Percent(failed, hits);
        else if (call.Is("TechnicalStatsEndChapter") || call.Is("TechnicalStatsEndSection"))
            call.Marker(kKeep);
        else
            Element(call, "TechnicalStats", T::kCount);
        return true;
    }
    // The form counters of the totals: records seen and failed ones.
    if (call.Is("FormsSubmittedSuccess")) {
        call.Count(t.keptCounter1);
        return true;
    }
    if (call.Is("FormsSubmittedFailed")) {
        call.Count(t.keptCounter2);
        return true;
    }
    if (call.Is("FormsSubmittedFailedAsPercent")) {
        call.Percent(t.keptCounter2, t.keptCounter1);
        return true;
    }
    // The position in the list is the index into the counters, so names must stay in step with
    // that array: 503 is read from serverErrors[3].
    static const char* const kServerErrors[] = {"WebServerError_500", "WebServerError_501", "WebServerError_502",
                                                "WebServerError_503"};
    for (size_t i = 0; i < std::size(kServerErrors); ++i)
        if (call.Is(kServerErrors[i])) {
            call.Count(t.serverErrors[i]);
            return true;
        }
    // Paired by position in the same way: 404 is read from clientErrors[4].
    static const char* const kClientErrors[] = {"WebClientError_400", "WebClientError_401", "WebClientError_402",
                                                "WebClientError_403", "WebClientError_404"};
    for (size_t i = 0; i < std::size(kClientErrors); ++i)
        if (call.Is(kClientErrors[i])) {
            call.Count(t.clientErrors[i]);
            return true;
        }
    return false;
}

// The row index of the token ("[n]" at its end; 0 without one).
long RowIndex(const Call& call) { return ParseTokenRowIndex(std::string(call.token).c_str()); }

// The day name of a token's row index: 0 to 6, else none.
const char* IndexedDayName(const Call& call) {
    long day = RowIndex(call);
    // The index must be checked here because DayName does not check it. A token without an index
    // counts as 0 and so means Sunday.
    return day >= 0 && day < 7 ? DayName(call.context, static_cast<uint32_t>(day)) : nullptr;
}

// Exact names of the sets come first and the plain prefixes behind them; moving a prefix test up
// would send the set totals to the element processor as if they were cells.
bool WeekdayToken(const Call& call) {
    const SummaryTable* days = call.table(T::TopWeekdays);
    static const std::array<std::pair<const char*, DaySet>, 3> kSets = {
        {{"Weekday", DaySet::kWeekday}, {"Weekend", DaySet::kWeekend}, {"Total", DaySet::kTotal}}};
    if (call.Is("TopWeekdaysWeekdayStreams") || call.Is("TopWeekdaysWeekendStreams")) {
        call.Count(DayFigures(call, call.Is("TopWeekdaysWeekdayStreams") ? DaySet::kWeekday : DaySet::kWeekend).hits);
        return true;
    }
    if (call.Is("TopWeekdaysWeekdayAsPercent") || call.Is("TopWeekdaysWeekendAsPercent")) {
        uint64_t hits =
            DayFigures(call, call.Is("TopWeekdaysWeekdayAsPercent") ? DaySet::kWeekday : DaySet::kWeekend).hits;
        // A set without hits shows a bare "0", and no percentage is formed.
        hits ? call.Percent(hits, AllHits(days)) : call.Put("0");
        return true;
    }
    if (call.Is("TopWeekdaysWeekdayUsers") || call.Is("TopWeekdaysWeekendUsers")) {
        call.Count(DayFigures(call, call.Is("TopWeekdaysWeekdayUsers") ? DaySet::kWeekday : DaySet::kWeekend).users);
        return true;
    }
    // The names are joined in the comparison, so "TopQualityWeekdaysTotalQuality" is answered here
    // and never reaches the prefix test for TopQualityWeekdays below.
    for (const auto& [name, set] : kSets)
        if (call.Is({"TopQualityWeekdays", name, "Quality"})) {
            SetFigures f = DayFigures(call, set);
            call.Quality(f.qualitySum, f.qualityCount);
            return true;
        }
    if (call.Begins("TopWeekdays")) {
        Element(call, "TopWeekdays", T::TopWeekdays);
        return true;
    }
    // Must stay ahead of the shorter TopQualityWeekdays prefix, which would take this token as
    // well.
    if (call.Begins("TopQualityWeekdaysEndChapter")) {
        QualityChapterEnd(call, days);
        return true;
    }
    if (call.Begins("TopQualityWeekdays")) {
        Element(call, "TopQualityWeekdays", T::TopWeekdays);
        return true;
    }
    if (PacketSetToken(call, "TopPacketsWeekdays", kSets, DayFigures)) return true;
    if (call.Begins("TopPacketsWeekdays")) {
        Element(call, "TopPacketsWeekdays", T::TopWeekdays);
        return true;
    }
    // The whole for both kinds of byte percentages is the sum over the slots, not the sum of the
    // weekday rows.
    double allBytes = SlotSum(call.totals().bytesBySlot, call.slots());
    if (call.Begins("TopBytesWeekdaysSent")) {
        // "TopBytesWeekdaysSent[2]" shows Tuesday. An index outside the week writes nothing but
        // still counts as answered, so the cell is empty.
        if (const char* day = IndexedDayName(call)) call.Kilobytes(SummaryTable_BytesByName(days, day));
        return true;
    }
    if (call.Begins("TopBytesWeekdaysPercent")) {
        if (const char* day = IndexedDayName(call))
            call.PercentValue(static_cast<double>(SummaryTable_BytesByName(days, day)), allBytes);
        return true;
    }
    for (const auto& [name, set] : kSets) {
        if (call.Is({"TopBytesWeekdays", name, "Sent"})) {
            // The set's bytes are added up first and rounded to kilobytes once; rounding each day
            // would count up to one extra kilobyte per day.
            call.Kilobytes(DayFigures(call, set).bytes);
            return true;
        }
        if (call.Is({"TopBytesWeekdays", name, "Percent"})) {
            call.PercentValue(static_cast<double>(DayFigures(call, set).bytes), allBytes);
            return true;
        }
    }
    if (call.Begins("TopBytesWeekdays")) {
        Element(call, "TopBytesWeekdays", T::TopWeekdays);
        return true;
    }
    return false;
}

bool ServerToken(const Call& call) {
    SummaryTable* servers = call.table(T::TopServerPackets);
    if (call.Begins("TopServerPacketsSort")) {
        // A sort token writes no value. Its effect is the new row order in the shared table, so it
        // has to be asked before the cells that are to appear in that order.
        SortTableByKey(servers, kStreamSortPackets);
        return true;
    }
    // Taken from the rows themselves, so these sums are the same in any sort order.
    SetFigures all;
    for (uint32_t i = 0; i < StreamRowCount(servers); ++i)
        if (const NameTableItem* row = servers->items[i]) {
            all.sent += NameTableItem_Figures(row).packetsSent;
            all.received += NameTableItem_Figures(row).packetsReceived;
            all.resent += NameTableItem_Figures(row).packetsResent;
            all.bytes += NameTableItem_Figures(row).bytes64;
        }
    if (call.Begins("TopServerPacketsTotal") &&
        PacketKind(call, call.token.substr(std::strlen("TopServerPacketsTotal")), all))
        return true;
    if (call.Begins("TopServerPackets")) {
        Element(call, "TopServerPackets", T::TopServerPackets);
        return true;
    }
    if (call.Begins("TopServerStreamHitsSort")) {
        // This is the same table that TopServerPacketsSort orders by packets, so the latest sort
        // token decides the order for both chapters. The entries inside each row are sorted as
        // well.
        SortTableByKey(servers, kStreamSortHits);
        SortSubEntriesByCount(servers);
        return true;
    }
    if (call.Begins("TopServerStreamHits")) {
        StreamChapter(call);
        return true;
    }
    if (call.Begins("TopStreamReturnCodeSort")) {
        // Return codes have a table of their own, so this sort leaves the server rows alone.
        SummaryTable* codes = call.table(T::TopStreamReturnCode);
        SortTableByKey(codes, kStreamSortHits);
        SortSubEntriesByCount(codes);
        return true;
    }
    if (call.Begins("TopStreamReturnCode")) {
        StreamChapter(call);
        return true;
    }
    if (call.Begins("TopServerHitsSent")) {
        // Only a row of the server table has bytes to show.
        long n = RowIndex(call);
        // The sign is tested before the cast, since a negative index would turn into a huge one.
        // The index refers to the present row order; a row out of range or missing leaves the cell
        // empty.
        if (n >= 0 && static_cast<uint64_t>(n) < StreamRowCount(servers))
            if (const NameTableItem* row = servers->items[static_cast<size_t>(n)])
                call.Kilobytes(NameTableItem_Figures(row).bytes64);
        return true;
    }
    if (call.Is("TopServerHitsTotalSent")) {
        call.Kilobytes(all.bytes);
        return true;
    }
    if (call.Begins("TopServerHits")) {
        Element(call, "TopServerHits", T::TopServerPackets);
        return true;
    }
    if (call.Begins("ServerStats")) {
        const AnalysisProfile* profile = call.run ? call.run->profile : nullptr;
        // A missing run or profile counts as no servers.
        uint32_t count = profile ? profile->Servers.Count : 0;
        // A comparison of servers needs at least two, so with fewer the chapter is removed at its
        // end token; other ServerStats tokens go on to the element processor.
        if (call.Begins("ServerStatsEndChapter") && count < 2)
            call.Marker(kRemoveChapter);
        else
            Element(call, "ServerStats", T::TopBandwidth);
        return true;
    }
    return false;
}

// Tokens of the hours follow the weekday pattern of set totals first and section prefixes last,
// and the packet streams close the family.
bool HourToken(const Call& call) {
    const SummaryTable* hours = call.table(T::TopHours);
    static const std::array<std::pair<const char*, HourSet>, 3> kSets = {
        {{"WorkHours", HourSet::kWorkHours}, {"AfterHours", HourSet::kAfterHours}, {"Total", HourSet::kTotal}}};
    struct Named {
        const char* name;
        bool work;
    };
    for (Named set : {Named{"WorkHours", true}, Named{"AfterHours", false}}) {
        // Summed only for the two tokens that show it: every token no
        // family before this one knew passes here.
        auto hits = [&] {
            // Hits come from the work-hour helpers, while users and quality below are added up by
            // HourFigures from the configured lists.
            return set.work ? SumWorkHoursHits(call.context, hours) : SumAfterHoursHits(call.context, hours);
        };
        if (call.Is({"TopHours", set.name, "Streams"})) {
            call.Count(hits());
            return true;
        }
        if (call.Is({"TopHours", set.name, "AsPercent"})) {
            const uint32_t sum = hits();
            sum ? call.Percent(sum, AllHits(hours)) : call.Put("0");
            return true;
        }
        HourSet which = set.work ? HourSet::kWorkHours : HourSet::kAfterHours;
        if (call.Is({"TopHours", set.name, "Users"})) {
            call.Count(HourFigures(call, which).users);
            return true;
        }
        if (call.Is({"TopQualityHours", set.name, "Quality"})) {
            SetFigures f = HourFigures(call, which);
            call.Quality(f.qualitySum, f.qualityCount);
            return true;
        }
    }
    // Stands outside the loop because the loop knows only work and after hours; the total runs
    // over all 24 hours.
    if (call.Is("TopQualityHoursTotalQuality")) {
        SetFigures f = HourFigures(call, HourSet::kTotal);
        call.Quality(f.qualitySum, f.qualityCount);
        return true;
    }
    if (call.Begins("TopHours")) {
        Element(call, "TopHours", T::TopHours);
        return true;
    }
    if (call.Begins("TopConnectionHoursEndChapter")) {
        QualityChapterEnd(call, hours);
        return true;
    }
    if (call.Begins("TopQualityHours")) {
        Element(call, "TopQualityHours", T::TopHours);
        return true;
    }
    // Tried before the section prefix, so "TopPacketHoursWorkHoursSent" gives the set's sum and
    // only tokens it refuses become cells.
    if (PacketSetToken(call, "TopPacketHours", kSets, HourFigures)) return true;
    if (call.Begins("TopPacketHours")) {
        Element(call, "TopPacketHours", T::TopHours);
        return true;
    }
    if (call.Begins("TopPacketStreamSort")) {
        // Sorts in place for the TopPacketStream cells below, which read the same table; the value
        // stays empty.
        SortTableByKey(call.table(T::TopPlayRewindForward), kStreamSortPackets);
        return true;
    }
    if (call.Begins("TopPacketStream")) {
        Element(call, "TopPacketStream", T::TopPlayRewindForward);
        return true;
    }
    return false;
}

}  // namespace

// Returns 1 when a group knew the token, even if the value stayed empty, and 0 otherwise. Without
// a context it returns before the value buffer is touched.
int GetGeneralTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                         int* markerFlag, void* statusCallback) {
    if (!context) return 0;
    Call call{{value, size, markerFlag}, run, context, token ? std::string_view(token) : std::string_view(),
              statusCallback};
    // Clears the value before any test, so unknown tokens, sort tokens, cells out of range and a
    // null token all leave an empty text and not that of an earlier call.
    call.Put("");
    if (!token) return 0;
    // The chain stops at the first group that answers, so each token is written once and the later
    // groups do no sums for it.
    bool answered = PathToken(call) || HeaderToken(call) || StatisticsToken(call) || WeekdayToken(call) ||
                    ServerToken(call) || HourToken(call);
    return answered ? 1 : 0;
}

ZAN_NAMESPACE_END
