// A small JSON reader for the window descriptions a library gives its
// presenter (include/qvm/UiPresenter.h). It reads one value whole and
// answers nothing for text that is not JSON; it never reads past the text.
// Numbers are kept as doubles and as whole numbers when they are whole.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    // The value of the whole text, or nothing when it is not one JSON value
    // (trailing text, bad escapes, nesting deeper than 64).
    static std::optional<JsonValue> Parse(const std::string& text);

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    // Each answers its fallback when the value is of another type.
    bool Bool(bool fallback = false) const { return type_ == Type::Bool ? bool_ : fallback; }
    // A number beyond the range of int64_t (or not a number) answers it too.
    int64_t Int(int64_t fallback = 0) const {
        constexpr double kLimit = 9223372036854775808.0;  // 2^63
        if (type_ != Type::Number || !(number_ >= -kLimit && number_ < kLimit)) return fallback;
        return static_cast<int64_t>(number_);
    }
    const std::string& String() const;
    const std::vector<JsonValue>& Array() const { return array_; }
    // A member of an object; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    bool Has(const std::string& key) const { return object_.count(key) != 0; }

private:
    friend class JsonReader;
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<JsonValue> array_;
    std::map<std::string, JsonValue> object_;
};

}  // namespace quorvane
