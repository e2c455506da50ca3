// One event-log entry as the event-log monitor and its filter see it, and
// its texts: the written time, the source, the type, the category (the
// syslog facility's name) and the description (the entry's message).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvm {

struct EventRecord {
    int32_t WrittenTime = 0;   // seconds since 1970
    std::string_view Source;   // empty: none
    int32_t Type = 0;          // 1 Error, 2 Warning, 4 Information, 8 Audit Success, 16 Audit Failure; 0 none
    const char* Category = nullptr;  // null: none
    std::string_view Description;
    bool HasDescription = false;
};

// "Error", "Warning", "Information", "Audit Success", "Audit Failure"; ""
// for any other type.
const char* EventTypeText(int32_t type);
// "%02d/%02d/%04d %02d:%02d:%02d%c" of a time in local time: month, day,
// year, hour on the 12-hour clock (0 shown as 12), minute, second, 'a'
// before noon and 'p' from noon.
std::string EventTimeText(int32_t time);

// The category text: its length, 0 with no text (*text then empty).
size_t GetEventCategoryText(const EventRecord& record, const char* log, std::string* text);
// The description text: its length, 0 with no text. A message holding a
// zero byte reads up to it.
size_t GetEventDescriptionText(const EventRecord& record, const char* log, std::string* text);

// The text of an event: time, source, type, category and description on
// their lines ("...\r\nSource:\t%s\r\nType:\t%s\r\nCategory:\t%s\r\n%s\r\n"),
// at most 1023 characters.
std::string EventText(const EventRecord& record, const char* log);

}  // namespace qvm
