// The INI records of the alert kinds and recovery actions, each described
// once as a table of fields: the key (as the writer spells it, and as the
// reader and the validity test spell it where they differ), what kind of
// value it is, its width, the reader's default, whether an empty text is
// stored as "<mt>", whether a queue file needs it to be valid, and which
// file forms read it. One reader, one writer and one validity test walk a
// table; what a record does beyond its table (schedules, defaults applied
// after reading, older layouts) stays in the record's own code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "cartridge/alerts/MessageText.h"
#include "cartridge/engine/IniSecrets.h"
#include "cartridge/engine/IniValues.h"
#include "platform/ini/IniDocument.h"

namespace qvm::fields {

inline constexpr const char* kEmptyMarker = "<mt>";
inline constexpr const char* kMissingText = "<err>";

enum class Kind : uint8_t {
    kText,       // a text; "<mt>" rule as the field says
    kSecret,     // a credential, stored enciphered (the "<mt>" marker enciphered too)
    kMessage,    // an alert text, escaped (EscapeMessage)
    kTemplate,   // a message template: "<mt>" or a missing key reads the default
    kInt,        // an integer written as unsigned decimal
    kFlag,       // 1 or 0; true only for 1
    kAtLeastOne  // 1 or 0; any value of 1 or more reads true
};

enum class Need : uint8_t {
    kNone,            // not needed for a valid file
    kPresent,         // the key must be there
    kNonEmptySecret,  // the credential must decipher to a non-empty text
};

// Which readers take a field: the current form, and the oldest layout.
inline constexpr uint8_t kCurrent = 1;
inline constexpr uint8_t kOld = 2;
inline constexpr uint8_t kBoth = kCurrent | kOld;

template <typename R>
struct Field {
    using Member = std::variant<std::string R::*, int32_t R::*, bool R::*, TemplateText R::*>;
    const char* key;      // as written
    const char* readKey;  // as read and tested; null: key
    Kind kind;
    uint16_t width;       // texts: at most this many characters, read and written
    int32_t readDefault;  // integers and flags: when the key is missing
    bool mt;              // texts: empty written "<mt>", "<mt>" read as empty
    Need need;
    uint8_t forms;
    Member member;

    const char* ReadKey() const { return readKey ? readKey : key; }
};

// Reads the fields of the form into record. *inClear is set when a credential
// was stored in clear (the caller rewrites the file).
template <typename R, size_t N>
void Read(const qv::ini::Document& doc, std::string_view section, const Field<R> (&table)[N], uint8_t form,
          R& record, bool* inClear) {
    for (const Field<R>& field : table) {
        if (!(field.forms & form)) continue;
        auto raw = doc.Get(section, field.ReadKey());
        switch (field.kind) {
            case Kind::kText:
            case Kind::kMessage: {
                std::string text(raw.value_or(""));
                if (field.mt && text == kEmptyMarker) text.clear();
                if (field.kind == Kind::kMessage) text = UnescapeMessage(text);
                record.*std::get<std::string R::*>(field.member) = text.substr(0, field.width);
                break;
            }
            case Kind::kSecret: {
                std::string text = raw ? DecodeSecret(*raw, 4095, inClear) : std::string();
                if (field.mt && text == kEmptyMarker) text.clear();
                record.*std::get<std::string R::*>(field.member) = text.substr(0, field.width);
                break;
            }
            case Kind::kTemplate: {
                TemplateText& target = record.*std::get<TemplateText R::*>(field.member);
                if (!raw || *raw == kEmptyMarker) {
                    target.SetDefault();
                } else {
                    target.assign(*raw);
                }
                break;
            }
            case Kind::kInt:
                record.*std::get<int32_t R::*>(field.member) = GetInt(doc, section, field.ReadKey(), field.readDefault);
                break;
            case Kind::kFlag:
                record.*std::get<bool R::*>(field.member) = GetInt(doc, section, field.ReadKey(), field.readDefault) == 1;
                break;
            case Kind::kAtLeastOne:
                record.*std::get<bool R::*>(field.member) = GetInt(doc, section, field.ReadKey(), field.readDefault) >= 1;
                break;
        }
    }
}

// A text as its field holds it: at most the field's width, the most the
// reader takes back, so that a file written from a record reads back as the
// record it stores (an alert text made from a long template is cut here, not
// only when its queue file is read).
template <typename R>
std::string_view Width(const std::string& text, const Field<R>& field) {
    return std::string_view(text).substr(0, field.width);
}

// Writes every field in table order, each text cut to its width. False when
// a credential cannot be enciphered (do not save the document then).
template <typename R, size_t N>
bool Write(qv::ini::Document& doc, std::string_view section, const Field<R> (&table)[N], const R& record) {
    for (const Field<R>& field : table) {
        switch (field.kind) {
            case Kind::kText:
            case Kind::kMessage: {
                const std::string_view text = Width(record.*std::get<std::string R::*>(field.member), field);
                if (field.mt && text.empty()) {
                    doc.Set(section, field.key, kEmptyMarker);
                } else if (field.kind == Kind::kMessage) {
                    doc.Set(section, field.key, EscapeMessage(text));
                } else {
                    doc.Set(section, field.key, text);
                }
                break;
            }
            case Kind::kSecret: {
                const std::string_view text = Width(record.*std::get<std::string R::*>(field.member), field);
                if (!WriteSecret(doc, section, field.key, field.mt && text.empty() ? kEmptyMarker : text)) return false;
                break;
            }
            case Kind::kTemplate: {
                const TemplateText& text = record.*std::get<TemplateText R::*>(field.member);
                doc.Set(section, field.key, text.empty() ? kEmptyMarker : text.str());
                break;
            }
            case Kind::kInt:
                SetUInt(doc, section, field.key, static_cast<uint32_t>(record.*std::get<int32_t R::*>(field.member)));
                break;
            case Kind::kFlag:
            case Kind::kAtLeastOne:
                SetUInt(doc, section, field.key, record.*std::get<bool R::*>(field.member) ? 1 : 0);
                break;
        }
    }
    return true;
}

// Whether the section holds every field the table needs: texts present (not
// missing, not "<err>"), integers present and not -1, credentials that
// decipher to a non-empty text.
template <typename R, size_t N>
bool Valid(const qv::ini::Document& doc, std::string_view section, const Field<R> (&table)[N]) {
    for (const Field<R>& field : table) {
        if (field.need == Need::kNone) continue;
        auto raw = doc.Get(section, field.ReadKey());
        if (field.need == Need::kNonEmptySecret) {
            if (!raw || DecodeSecret(*raw, 4095, nullptr).empty()) return false;
            continue;
        }
        if (field.kind == Kind::kInt || field.kind == Kind::kFlag || field.kind == Kind::kAtLeastOne) {
            if (GetInt(doc, section, field.ReadKey(), -1) == -1) return false;
        } else if (!raw || *raw == kMissingText) {
            return false;
        }
    }
    return true;
}

}  // namespace qvm::fields
