/*
 * Decides whether an event passes a two-condition text filter, and moves that filter to and from
 * an ini section. Each condition yields true, false or reject, and Matches joins them, asking the
 * second one only when the first leaves the answer open. The file versions of Read and Write wrap
 * the document versions, so the keys and defaults stand in one place.
 */
#include "cartridge/engine/EventLogFilter.h"

#include <string_view>

#include "cartridge/engine/IniValues.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

// kReject is not the same as false: a condition that rejects when asked fails the event whatever
// BoolOp says.
enum Outcome { kFalse, kTrue, kReject };

Outcome Of(bool value) { return value ? kTrue : kFalse; }

// One condition on the event's category (field 1) or description (2).
Outcome Condition(const EventRecord& record, int32_t op, int32_t field, std::string_view param) {
    std::string_view text;
    bool have = false;
    if (field == 1 && record.Category && *record.Category) {
        text = record.Category;
        have = true;
    } else if (field == 2 && record.HasDescription) {
        // The description ends at its first NUL byte: "hi\0x" is tested as "hi", and one that
        // starts with NUL counts as no text.
        text = record.Description.substr(0, record.Description.find('\0'));
        have = !text.empty();
    }
    // A data field other than 1 and 2, such as 4, also lands here without text.
    if (!have) {
        switch (op) {
            case 1:
            case 4:
            case 16:
            case 32: return Of(param.empty());
            case 2:
            case 8: return Of(!param.empty());
            default: return kReject;
        }
    }
    switch (op) {
        case 1: return Of(text.find(param) != std::string_view::npos);
        case 2:
            if (field != 2) return kReject;
            return Of(text.find(param) == std::string_view::npos);
        case 4: return Of(qv::text::EqualsNoCase(text, param));
        case 8: return Of(!qv::text::EqualsNoCase(text, param));
        case 16:
            // A text not longer than Param must equal it whole.
            return Of(qv::text::StartsWithNoCase(text, param));
        case 32:
            // A Param as long as the text ends it when it equals it.
            return Of(qv::text::EndsWithNoCase(text, param));
        default: return kReject;
    }
}

}  // namespace

bool EventLogFilter::Matches(const EventRecord& record, const char*) const {
    if (!Enabled) return true;
    const Outcome first = Condition(record, StrOp1, DataField1, Param1);
    // Comes before the BoolOp cases so that a rejecting condition 1 fails even an "or" whose
    // condition 2 would hold.
    if (first == kReject) return false;
    if (first == kTrue && BoolOp == 4) return true;
    if (first == kFalse && (BoolOp == 2 || BoolOp == 8)) return false;
    // With BoolOp 1 an unknown StrOp2 does not matter, since condition 2 is not evaluated.
    if (BoolOp == 1) return first == kTrue;
    const Outcome second = Condition(record, StrOp2, DataField2, Param2);
    if (second == kReject) return false;
    // With 8, first true and second false pass; an unknown BoolOp such as 3 matches neither half
    // and gives false.
    return (second == kTrue && (BoolOp == 2 || BoolOp == 4)) || (second == kFalse && BoolOp == 8);
}

std::string EventLogFilter::SectionName(const char* name) {
    return std::string("EVL_") + (name && *name ? name : "Default");
}

int EventLogFilter::Read(const qv::ini::Document& doc, const char* name) {
    const std::string section = SectionName(name);
    Param1 = GetText(doc, section, "Param1", "", kParamLength);
    Param2 = GetText(doc, section, "Param2", "", kParamLength);
    BoolOp = GetInt(doc, section, "BoolOp", 0);
    StrOp1 = GetInt(doc, section, "StrOp1", 0);
    StrOp2 = GetInt(doc, section, "StrOp2", 0);
    DataField1 = GetInt(doc, section, "DataField1", 0);
    DataField2 = GetInt(doc, section, "DataField2", 0);
    Enabled = GetInt(doc, section, "Enabled", 0);
    return 1;
}

int EventLogFilter::Write(qv::ini::Document& doc, const char* name) const {
    const std::string section = SectionName(name);
    SetText(doc, section, "Param1", Cut(Param1, kParamLength));
    SetText(doc, section, "Param2", Cut(Param2, kParamLength));
    // The cast turns a negative value into its unsigned form: -1 is written as 4294967295.
    SetUInt(doc, section, "BoolOp", static_cast<uint32_t>(BoolOp));
    SetUInt(doc, section, "StrOp1", static_cast<uint32_t>(StrOp1));
    SetUInt(doc, section, "StrOp2", static_cast<uint32_t>(StrOp2));
    SetUInt(doc, section, "DataField1", static_cast<uint32_t>(DataField1));
    SetUInt(doc, section, "DataField2", static_cast<uint32_t>(DataField2));
    SetUInt(doc, section, "Enabled", static_cast<uint32_t>(Enabled));
    return 1;
}

int EventLogFilter::Read(const std::string& file, const char* name) {
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    return Read(doc, name);
}

int EventLogFilter::Write(const std::string& file, const char* name) const {
    qv::ini::Update(file, [&](qv::ini::Document& doc) {
        Write(doc, name);
        return true;
    });
    return 1;
}

}  // namespace qvm
