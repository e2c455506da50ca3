// An advertising campaign of the commerce settings: its period (first day at
// 00:00:00 to last day at 23:59:59, local time), its cost, and how its
// visitors are recognised: by the referrer of a visit's first hit or by the
// visit's first page.
//
// Keys of section "AdCampaignProfile<k>" of the commerce settings file:
//   ProfileID, ProfileName  the header (qvProfileHeader)
//   ProfileVersion          1 (0 or missing: the campaign is skipped)
//   Referrer, EntryPage, ImagePath
//   Cost                    a money settings text (Money.h)
//   StartTime, EndTime      "%m/%d/%Y" in local time ("00/00/0000" for a
//                           date that cannot be represented)
//   IDMethod                "Referrer" or "EntryPage"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commerce/DefaultDocument.h"
#include "commerce/Money.h"
#include "foundation/Flavor.h"
#include "foundation/qvTime.h"
#include "profile/qvProfileHeader.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvROIAdCampaignProfile {
public:
    enum IDMethodKind : int32_t { kByReferrer = 1, kByEntryPage = 2 };

    static constexpr size_t kReferrerSize = 256;
    static constexpr size_t kPageSize = 260;

    // Empty header, both times 0, cost 0, empty texts, identified by entry
    // page.
    qvROIAdCampaignProfile() = default;

    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }

    // Each text is taken only when it is shorter than its field (255, 259
    // and 259 characters); a longer one (or null) leaves the old text and
    // answers false.
    bool SetReferrer(const char* text);
    bool SetEntryPage(const char* text);
    bool SetImagePath(const char* text);
    const char* Referrer() const { return Referrer_; }
    const char* EntryPage() const { return EntryPage_; }
    const char* ImagePath() const { return ImagePath_; }

    // Whether a visit that starts at time with the given first page and
    // referrer belongs to the campaign: the time lies in [StartTime,
    // EndTime], and the referrer (IDMethod 1) or the entry page (IDMethod 2)
    // is given and equals the campaign's text exactly. Any other IDMethod
    // never matches.
    bool MatchesVisit(const qvTime& time, const char* entryPage, const char* referrer) const;
    // The texts alone: whether the referrer or the entry page names the
    // campaign, whatever the time (a visit that fails this needs no time).
    bool IdentifiedBy(const char* entryPage, const char* referrer) const;
    // The seconds of [StartTime, EndTime] that lie in [from, to]; 0 when
    // either span is empty (start not before its end) or they do not meet.
    int64_t ActiveSpanInRange(const qvTime& from, const qvTime& to) const;
    // Cost times the part of the campaign's period that lies in [from, to]
    // (the ratio in single precision, the product in double); 0 when
    // ActiveSpanInRange is.
    qvMoney CostInRange(const qvTime& from, const qvTime& to) const;
    // The seconds of the period after time: the whole period when it starts
    // later, 0 when it ends at time or before.
    int64_t RemainingSpan(const qvTime& time) const;
    // With IDMethod 2 only: cuts a default document (one of the names in
    // defaults, compared without regard to case) from the end of EntryPage,
    // so that "/shop/index.html" becomes "/shop/".
    void TrimEntryPage(const FilterString* defaults);

    // Reads the campaign from section. Answers false when the campaign is to
    // be skipped (empty name, ProfileVersion 0 or missing); the fields read
    // before that may be set.
    bool ReadINI(qvConfig* config, std::string_view section);
    // Writes every key; false at the first that cannot be written.
    bool WriteINI(qvConfig* config, std::string_view section);

    qvTime StartTime;
    qvTime EndTime;
    qvMoney Cost;
    int32_t IDMethod = kByEntryPage;

private:
    qvProfileHeader header_;
    char Referrer_[kReferrerSize] = {};
    char EntryPage_[kPageSize] = {};
    char ImagePath_[kPageSize] = {};
};

// The dates of a campaign. A date text is month/day/year as three decimal
// numbers separated by '/' (at most 127 characters are read); the numbers
// the text does not give keep the values of *month, *day and *year.
void ROIDate_Read(const char* text, int* month, int* day, int* year);
// The local time of the day at hour:minute:second with the daylight-saving
// rule of that date; -1 for a date that cannot be represented (a month or
// day out of range, a year before 1970 such as a two-digit one, or a time
// before 1970).
qvTime ROIDate_Time(int month, int day, int year, int hour, int minute, int second);
// "%m/%d/%Y" of the local time; the empty text for a time before 1970 (a
// date that could not be represented).
std::string ROIDate_Text(const qvTime& time);

ZAN_NAMESPACE_END
