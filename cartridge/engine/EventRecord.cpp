/*
 * Turns one EventRecord into display text. EventText is the entry that joins the rest: it collects
 * category and description through the two getters, then appends them with the formatted time,
 * source and type name in a fixed order. The helpers keep no state, and a part that is absent
 * leaves its label in place with nothing after it.
 */
#include "cartridge/engine/EventRecord.h"

#include <cstdio>
#include <ctime>

namespace qvm {

const char* EventTypeText(int32_t type) {
    switch (type) {
        case 1: return "Error";
        case 2: return "Warning";
        case 4: return "Information";
        case 8: return "Audit Success";
        case 16: return "Audit Failure";
        default: return "";
    }
}

std::string EventTimeText(int32_t time) {
    const time_t t = time;
    struct tm local {};
    if (!::localtime_r(&t, &local)) return "";
    // Hours 0 and 12 both show as 12: 00:05 gives "12:05:00a", 12:05 gives "12:05:00p" and 13:05
    // gives "01:05:00p".
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d%c", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour, local.tm_min, local.tm_sec, local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

size_t GetEventCategoryText(const EventRecord& record, const char*, std::string* text) {
    text->clear();
    // std::string cannot be assigned from a null pointer, so a null category has to stop here.
    if (record.Category) text->assign(record.Category);
    return text->size();
}

size_t GetEventDescriptionText(const EventRecord& record, const char*, std::string* text) {
    text->clear();
    if (!record.HasDescription) return 0;
    std::string_view message = record.Description;
    const size_t zero = message.find('\0');
    if (zero != std::string_view::npos) message = message.substr(0, zero);
    text->assign(message);
    return text->size();
}

std::string EventText(const EventRecord& record, const char* log) {
    std::string category, description;
    GetEventCategoryText(record, log, &category);
    GetEventDescriptionText(record, log, &description);
    std::string text = EventTimeText(record.WrittenTime);
    text += "\r\nSource:\t";
    text.append(record.Source);
    text += "\r\nType:\t";
    text += EventTypeText(record.Type);
    text += "\r\nCategory:\t";
    text += category;
    text += "\r\n";
    text += description;
    text += "\r\n";
    // The limit counts bytes of the whole text, labels included, and cuts the tail, so the closing
    // line break goes first and then the end of the description.
    if (text.size() > 1023) text.resize(1023);
    return text;
}

}  // namespace qvm
