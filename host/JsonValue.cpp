/*
 * Parses JSON text by recursive descent into a tree of JsonValue nodes. Parse sets a JsonReader on
 * the text, and Whole asks Value for one value. Value picks a reader by the first byte after any
 * blanks and calls itself for array elements and object members. The readers share the cursor p_;
 * a false from one of them ends the parse, and Parse then drops the partly filled tree. The
 * accessors at the end answer shared empty objects when there is nothing to give.
 */
#include "host/JsonValue.h"

#include <cstdlib>

namespace quorvane {

class JsonReader {
public:
    // Keeps pointers into the text without copying it, so the string must outlive the reader and
    // stay unchanged.
    explicit JsonReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Blanks may follow the value, but nothing else: "1 2" fails because the cursor stops at the
    // 2.
    bool Whole(JsonValue* out) {
        if (!Value(out, 0)) return false;
        Space();
        return p_ == end_;
    }

private:
    void Space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    // Moves the cursor only on a full match. It does not look at what follows: in "nulls" the s is
    // left over and fails in the caller.
    bool Word(const char* word) {
        const char* q = p_;
        for (; *word; ++word, ++q)
            if (q >= end_ || *q != *word) return false;
        p_ = q;
        return true;
    }
    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Appends the code as one to four bytes, six bits in each byte after the first: 0x20AC becomes
    // E2 82 AC. The highest code String can pass is 0x10FFFF, which fits in four.
    static void Utf8(uint32_t code, std::string* out) {
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (code >> 18)));
            out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    bool Hex4(uint32_t* code) {
        if (end_ - p_ < 4) return false;
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            int h = Hex(p_[i]);
            if (h < 0) return false;
            *code = *code * 16 + static_cast<uint32_t>(h);
        }
        p_ += 4;
        return true;
    }
    // Expects the cursor on the opening quote and appends to out. Text that ends before the
    // closing quote is a failure.
    bool String(std::string* out) {
        if (p_ >= end_ || *p_ != '"') return false;
        ++p_;
        while (p_ < end_) {
            char c = *p_++;
            if (c == '"') return true;
            if (c != '\\') {
                out->push_back(c);  // texts are bytes: they pass through as they are
                continue;
            }
            if (p_ >= end_) return false;
            char e = *p_++;
            switch (e) {
            case '"': out->push_back('"'); break;
            case '\\': out->push_back('\\'); break;
            case '/': out->push_back('/'); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'u': {
                uint32_t code;
                if (!Hex4(&code)) return false;
                // A code above 0xFFFF is written as two escapes, a high and a low half. D83D and
                // DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Six more bytes are needed
                // for the second escape.
                if (code >= 0xD800 && code < 0xDC00 && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    // If the second escape is no low half, the cursor goes back so that the loop
                    // reads it as an escape of its own.
                    const char* back = p_;
                    p_ += 2;
                    uint32_t low;
                    if (Hex4(&low) && low >= 0xDC00 && low < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        p_ = back;
                }
                Utf8(code, out);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // Gathers the characters a number may contain and lets strtod judge them. It must use up the
    // whole run, so "1-2" fails at the second sign.
    bool Number(double* out) {
        const char* start = p_;
        if (p_ < end_ && *p_ == '-') ++p_;
        while (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == 'e' || *p_ == 'E' || *p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == start) return false;
        std::string digits(start, p_);
        char* stop = nullptr;
        *out = std::strtod(digits.c_str(), &stop);
        return stop && *stop == '\0';
    }
    bool Value(JsonValue* out, int depth) {
        // Bounds the recursion, so that deeply nested text cannot exhaust the stack. The outermost
        // value has depth 0.
        if (depth > 64) return false;
        Space();
        if (p_ >= end_) return false;
        switch (*p_) {
        case 'n': out->type_ = JsonValue::Type::Null; return Word("null");
        case 't': out->type_ = JsonValue::Type::Bool; out->bool_ = true; return Word("true");
        case 'f': out->type_ = JsonValue::Type::Bool; out->bool_ = false; return Word("false");
        case '"': out->type_ = JsonValue::Type::String; return String(&out->string_);
        case '[': {
            out->type_ = JsonValue::Type::Array;
            ++p_;
            Space();
            if (p_ < end_ && *p_ == ']') return ++p_, true;
            for (;;) {
                // The element is made first and filled in place. The recursion adds to the
                // element's own array, not to this one, so the reference from back() stays good.
                out->array_.emplace_back();
                if (!Value(&out->array_.back(), depth + 1)) return false;
                Space();
                if (p_ >= end_) return false;
                if (*p_ == ']') return ++p_, true;
                // After a comma another element must follow: in "[1,]" the bracket falls to
                // Number, which finds no characters and fails.
                if (*p_++ != ',') return false;
            }
        }
        case '{': {
            out->type_ = JsonValue::Type::Object;
            ++p_;
            Space();
            if (p_ < end_ && *p_ == '}') return ++p_, true;
            for (;;) {
                Space();
                std::string key;
                if (!String(&key)) return false;
                Space();
                if (p_ >= end_ || *p_++ != ':') return false;
                JsonValue member;
                if (!Value(&member, depth + 1)) return false;
                // A repeated key replaces the earlier member: {"a":1,"a":2} keeps 2.
                out->object_[key] = std::move(member);
                Space();
                if (p_ >= end_) return false;
                if (*p_ == '}') return ++p_, true;
                if (*p_++ != ',') return false;
            }
        }
        default: out->type_ = JsonValue::Type::Number; return Number(&out->number_);
        }
    }

    const char* p_;
    const char* end_;
};

std::optional<JsonValue> JsonValue::Parse(const std::string& text) {
    JsonValue value;
    JsonReader reader(text);
    if (!reader.Whole(&value)) return std::nullopt;
    return value;
}

const std::string& JsonValue::String() const {
    static const std::string empty;
    return type_ == Type::String ? string_ : empty;
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
    // A static, because a reference is returned. Its own object is empty, so chained lookups such
    // as v["a"]["b"] give null when "a" is missing, and a value of another type behaves the same
    // way.
    static const JsonValue null;
    auto it = object_.find(key);
    return it == object_.end() ? null : it->second;
}

}  // namespace quorvane
