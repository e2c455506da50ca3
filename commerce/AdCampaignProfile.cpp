/*
 * Loads, stores and evaluates advertising campaigns. ReadINI turns a settings section into fields,
 * with ROIDate_Read splitting a date text and ROIDate_Time making a local time of it, where -1
 * stands for a date that cannot be represented; WriteINI goes the opposite way through
 * SettingsDate. Matching and cost work on the loaded fields alone, and the cost rests on
 * ActiveSpanInRange.
 */
#include "commerce/AdCampaignProfile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "common/CalendarFields.h"
#include "foundation/StringHelpers.h"
#include "foundation/qvConfig.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The longest date text read.
constexpr size_t kDateTextLimit = 127;

// Copies the whole text or nothing. The terminator needs a byte too, so a length equal to size is
// refused; a shortened page or referrer would compare equal to a different one.
bool CopyIfShorter(char* field, size_t size, const char* text) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length >= size) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

// One "%d" of a scan: blanks, an optional sign and at least one digit;
// false (p unchanged) when there is no number. Values beyond the int range
// are clamped.
bool ScanInt(const char*& p, int* value) {
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    // Only q has moved so far, so a lone "-" leaves the caller's p in front of its blanks.
    if (*q < '0' || *q > '9') return false;
    long long n = 0;
    // Holding n at INT_MAX + 1 in each round keeps the product far inside long long however many
    // digits follow. The extra one lets -2147483648 be reached: "99999999999" stops at 2147483648
    // and is clamped to 2147483647 below.
    for (; *q >= '0' && *q <= '9'; ++q) n = std::min<long long>(n * 10 + (*q - '0'), INT_MAX + 1LL);
    if (negative) n = -n;
    *value = static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
    p = q;
    return true;
}

}  // namespace

void ROIDate_Read(const char* text, int* month, int* day, int* year) {
    if (!text) return;
    const std::string limited(text, std::min(std::strlen(text), kDateTextLimit));
    const char* p = limited.c_str();
    int* fields[3] = {month, day, year};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // The slash must follow the number directly, while blanks after it are skipped by
            // ScanInt: "7/ 4" gives both numbers, "7 /4" only the month.
            if (*p != '/') return;
            ++p;
        }
        if (!ScanInt(p, fields[i])) return;
    }
}

qvTime ROIDate_Time(int month, int day, int year, int hour, int minute, int second) {
    // Checked before mktime, which normalises instead of refusing: month 13 of 2000 would become
    // January 2001.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1970 || year > 3000) return qvTime(-1, 1);
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second, -1);
    const time_t value = ::mktime(&fields);
    // Catches mktime's own failure value and also dates that pass the year check but lie before
    // the epoch: midnight of 1/1/1970 one hour east of UTC is -3600.
    if (value < 0) return qvTime(-1, 1);
    return qvTime(static_cast<int64_t>(value), 1);
}

std::string ROIDate_Text(const qvTime& time) {
    if (time.Value() < 0) return std::string();
    char text[32];
    return time.Format("%m/%d/%Y", text, sizeof text);
}

bool qvROIAdCampaignProfile::SetReferrer(const char* text) { return CopyIfShorter(Referrer_, sizeof Referrer_, text); }
bool qvROIAdCampaignProfile::SetEntryPage(const char* text) { return CopyIfShorter(EntryPage_, sizeof EntryPage_, text); }
bool qvROIAdCampaignProfile::SetImagePath(const char* text) { return CopyIfShorter(ImagePath_, sizeof ImagePath_, text); }

bool qvROIAdCampaignProfile::MatchesVisit(const qvTime& time, const char* entryPage, const char* referrer) const {
    return time >= StartTime && time <= EndTime && IdentifiedBy(entryPage, referrer);
}

bool qvROIAdCampaignProfile::IdentifiedBy(const char* entryPage, const char* referrer) const {
    if (IDMethod == kByReferrer) return referrer && std::strcmp(referrer, Referrer_) == 0;
    if (IDMethod == kByEntryPage) return entryPage && std::strcmp(entryPage, EntryPage_) == 0;
    return false;
}

int64_t qvROIAdCampaignProfile::ActiveSpanInRange(const qvTime& from, const qvTime& to) const {
    if (StartTime >= EndTime || from >= to) return 0;
    const int64_t first = std::max(StartTime.Value(), from.Value());
    const int64_t last = std::min(EndTime.Value(), to.Value());
    return last > first ? last - first : 0;
}

qvMoney qvROIAdCampaignProfile::CostInRange(const qvTime& from, const qvTime& to) const {
    const int64_t overlap = ActiveSpanInRange(from, to);
    // A zero overlap covers the empty period as well, so the divisor below is always positive.
    if (overlap == 0) return qvMoney();
    const float ratio = static_cast<float>(overlap) / static_cast<float>(EndTime.Value() - StartTime.Value());
    return Cost * ratio;
}

int64_t qvROIAdCampaignProfile::RemainingSpan(const qvTime& time) const {
    if (EndTime <= time) return 0;
    if (StartTime > time) return EndTime.Value() - StartTime.Value();
    return EndTime.Value() - time.Value();
}

void qvROIAdCampaignProfile::TrimEntryPage(const FilterString* defaults) {
    if (IDMethod != kByEntryPage) return;
    // The trimmed text is never longer than the one it came from, so SetEntryPage cannot refuse it
    // for its length.
    SetEntryPage(TrimDefaultDocument(EntryPage_, defaults).c_str());
}

bool qvROIAdCampaignProfile::ReadINI(qvConfig* config, std::string_view section) {
    if (!config) return false;
    if (!header_.ReadINI(config, section)) return false;
    if (config->GetInt("ProfileVersion", 0, section) == 0) return false;
    // The setters' answers are ignored on purpose of loading: a text too long for its field leaves
    // the field as it was, and the campaign is still read.
    SetReferrer(config->GetString("Referrer", std::string(), section).c_str());
    SetEntryPage(config->GetString("EntryPage", std::string(), section).c_str());
    SetImagePath(config->GetString("ImagePath", std::string(), section).c_str());
    Currency_ParseValue(&Cost, config->GetString("Cost", std::string(), section).c_str());

    // The end date takes the numbers its text lacks from the start date, so
    // a campaign without an end lasts its first day.
    int month = 0, day = 0, year = 0;
    ROIDate_Read(config->GetString("StartTime", std::string(), section).c_str(), &month, &day, &year);
    StartTime = ROIDate_Time(month, day, year, 0, 0, 0);
    // The three variables still hold the start's numbers here: after 7/4/2000, an end of "7/5"
    // becomes 7/5/2000.
    ROIDate_Read(config->GetString("EndTime", std::string(), section).c_str(), &month, &day, &year);
    EndTime = ROIDate_Time(month, day, year, 23, 59, 59);

    // The comparison is exact, so "referrer" in lower case selects the entry page, as does the
    // empty text that WriteINI stores for an unknown method.
    IDMethod = config->GetString("IDMethod", "EntryPage", section) == "Referrer" ? kByReferrer : kByEntryPage;
    return true;
}

namespace {

// The date text a campaign's settings hold: a date that cannot be
// represented is written as the day 00/00/0000, which reads back as one (an
// empty end date would read back as the first day's end).
std::string SettingsDate(const qvTime& time) {
    std::string text = ROIDate_Text(time);
    return text.empty() ? "00/00/0000" : text;
}

}  // namespace

bool qvROIAdCampaignProfile::WriteINI(qvConfig* config, std::string_view section) {
    if (!config || !header_.WriteINI(config, section)) return false;
    const char* method = IDMethod == kByReferrer ? "Referrer" : IDMethod == kByEntryPage ? "EntryPage" : "";
    // The chain stops at the first failure; keys set before it stay in config.
    return config->SetInt("ProfileVersion", 1, section) && config->SetString("Referrer", Referrer_, section) &&
           config->SetString("EntryPage", EntryPage_, section) && config->SetString("ImagePath", ImagePath_, section) &&
           config->SetString("Cost", Currency_SettingsText(Cost), section) &&
           config->SetString("StartTime", SettingsDate(StartTime), section) &&
           config->SetString("EndTime", SettingsDate(EndTime), section) &&
           config->SetString("IDMethod", method, section);
}

ZAN_NAMESPACE_END
