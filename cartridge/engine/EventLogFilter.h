// The advanced filter of an event-log monitor: one or two text conditions on
// an event's category or description, joined by a boolean operator: its
// record, its stored form and the test of an event against it.
//
// Stored in the profile file in the section "EVL_" + name ("EVL_Monitor" for
// a profile's settings), or "EVL_Default" without a name: Param1, Param2
// (texts of at most 79 characters, default empty), BoolOp, StrOp1, StrOp2,
// DataField1, DataField2, Enabled (integers, default 0, written as unsigned
// decimal).
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/engine/EventRecord.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

struct EventLogFilter {
    static constexpr size_t kParamLength = 79;

    int32_t BoolOp = 0;      // 1 condition 1, 2 and, 4 or, 8 and not
    int32_t StrOp1 = 0;      // 1 contains, 2 does not contain, 4 equals, 8 differs, 16 begins, 32 ends
    int32_t DataField1 = 0;  // 1 category, 2 description, 4 no text
    std::string Param1;
    int32_t StrOp2 = 0;
    int32_t DataField2 = 0;
    std::string Param2;
    int32_t Enabled = 0;

    EventLogFilter() = default;
    // Reads the filter of name from the document.
    EventLogFilter(const qv::ini::Document& doc, const char* name) { Read(doc, name); }

    static std::string SectionName(const char* name);
    // Both answer 1.
    int Read(const qv::ini::Document& doc, const char* name);
    int Write(qv::ini::Document& doc, const char* name) const;
    // The same on a file by name.
    int Read(const std::string& file, const char* name);
    int Write(const std::string& file, const char* name) const;

    // Whether the event passes: a filter that is not Enabled passes every
    // event. Condition 1 decides alone (BoolOp 1), rejects (2 and 8 when
    // false) or passes (4 when true); otherwise condition 2 passes the event
    // when true with 2 or 4, or false with 8. A condition on a text the event
    // lacks holds when Param is empty for contains, equals, begins and ends
    // with, and when it is not for does not contain and does not equal.
    // Contains compares with case, the others without (ASCII). "Does not
    // contain" on the category, an unknown StrOp and an unknown BoolOp
    // reject.
    bool Matches(const EventRecord& record, const char* log) const;

    bool operator==(const EventLogFilter&) const = default;
};

}  // namespace qvm
