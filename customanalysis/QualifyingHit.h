// Qualification rules: conditions that one hit satisfies or not. A commerce
// level is reached by the hits that satisfy its list of rules
// (QualificationList.h), and a query profile names its page with one URL rule.
//
// Two kinds:
//   qvURLQualifyingHit           the hit's URL (up to its "?") matches a
//                                pattern, wildcard text or a regular
//                                expression, and each of the rule's
//                                conditions on query parameters holds
//   qvContentGroupQualifyingHit  the hit's URL belongs to a content group
//                                (profile/ContentGroups.h)
//
// A hit is handed over as its record; the fields read are the URL text
// (szURL), the start of its query text (lpszURLQuery) and its query
// parameters (lpQueryParams). The URL is matched where it lies: no copy is
// made, so a URL of any length is matched whole.
//
// INI form of one rule j under a key prefix P (the count and type keys of a
// list are QualificationList.h's):
//   P Qualification<j>URL            the URL pattern's text
//   P Qualification<j>URLMatch       0 wildcard text, 1 regular expression
//   P Qualification<j>URLParameterCount
//   P Qualification<j>URLParameter<m>       the parameter's name
//   P Qualification<j>URLParameterMatch<m>  0 wildcard, 1 regular expression,
//                                           2 numeric list
//   P Qualification<j>URLTextValue<m>       the text (match types 0 and 1)
//   P Qualification<j>URLNumericValue<m>    the numbers (match type 2)
//   P Qualification<j>ContentGroup          the content group's ProfileID
//
// A rule keeps the texts it was given even when they do not compile (a
// pattern that does not compile, a numeric list that does not parse): the
// rule then matches nothing, and writing it back writes the text as the user
// wrote it rather than an empty one (an empty regular expression would match
// every URL).
//
// Rules run on the caller's thread; matching changes the compiled patterns'
// match positions, so one rule is matched from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/qvPattern.h"
#include "customanalysis/NumericRangeList.h"
#include "foundation/Flavor.h"
#include "profile/ContentGroups.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

// Kinds of rule (the "Type" key of a list).
enum QualifyingHitKind : int32_t {
    kURLQualification = 0,
    kContentGroupQualification = 1,
};

// Appends parts to a caller's text buffer, each part only when it fits
// whole with the terminating zero.
class DescriptionText {
public:
    DescriptionText(char* buffer, size_t size);
    bool Append(std::string_view part);
    size_t length() const { return length_; }
    char* end() { return buffer_ ? buffer_ + length_ : nullptr; }
    size_t room() const { return size_ > length_ ? size_ - length_ : 0; }
    // Takes note of text that was written at end() by someone else.
    void Advance(size_t count) { length_ += count; }

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
};

class qvQualifyingHit {
public:
    virtual ~qvQualifyingHit() = default;

    // A new rule of the same kind with the same content.
    virtual std::unique_ptr<qvQualifyingHit> Clone() const = 0;
    // Same kind and same content.
    virtual bool Equals(const qvQualifyingHit& other) const = 0;
    // Whether the hit satisfies the rule; a null hit never does.
    virtual bool Matches(const ZanRecord* hit) = 0;
    // Reads / writes the rule's own keys for rule number index under the key
    // prefix in a section. Reading always succeeds; writing answers false at
    // the first key it cannot write.
    virtual bool ReadINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) = 0;
    virtual bool WriteINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) const = 0;
    // A readable text of the rule into buffer (room for size bytes; the
    // text starts empty); answers the characters written.
    virtual size_t Describe(char* buffer, size_t size) const;
    virtual int32_t Kind() const = 0;

protected:
    qvQualifyingHit() = default;
    qvQualifyingHit(const qvQualifyingHit&) = default;
    qvQualifyingHit& operator=(const qvQualifyingHit&) = default;
};

// One condition of a URL rule on a query parameter of the hit.
class qvURLParameterRule {
public:
    static constexpr size_t kNameSize = 128;  // a name is shorter than this
    enum MatchKind : int32_t { kWildcard = 0, kRegularExpression = 1, kNumeric = 2 };

    // Empty name, wildcard text, empty text and numbers.
    qvURLParameterRule() = default;

    // Takes name when it is shorter than kNameSize characters; else (or for
    // null) the old name stays and the answer is false.
    bool SetName(const char* name);
    const char* GetName() const { return Name; }
    // 0 makes the text a wildcard text, 1 a regular expression (the kept
    // text is compiled again); the value is stored in any case.
    void SetMatchType(int32_t type);
    int32_t MatchType() const { return MatchType_; }
    // The value text of the match type: a pattern (types 0 and 1) compiled
    // in the form the match type gives, or a numeric list (type 2). Answers
    // whether it is usable; an unusable text is kept and matches nothing.
    bool SetValue(const char* text);
    // The value text as given.
    const std::string& Value() const { return value_; }
    // Whether the value compiled or parsed.
    bool IsUsable() const;

    // Whether the parameter's value (null reads as the empty text)
    // satisfies the condition: types 0 and 1 match the pattern; type 2 needs
    // a value that begins with a decimal digit whose leading number lies in
    // the list; other types never hold.
    bool Matches(const char* value);
    // Matches of type 2 for a value whose leading number (read by
    // ReadRangeNumber from its first digit) is n: whether n lies in the
    // list. For a caller that reads one value for many conditions.
    bool MatchesNumber(int32_t n) const { return MatchType_ == kNumeric && numbers_.Contains(n); }
    // The numbers of a type 2 condition (empty for other types and for an
    // unusable list).
    const qvNumericRangeList& Numbers() const { return numbers_; }
    // Same match type and name (case-sensitive), and the same pattern
    // (types 0, 1) or the same numbers (type 2); other types are never equal.
    bool Equals(const qvURLParameterRule& other) const;
    // "name=value" into buffer (parts that do not fit are left out);
    // answers the characters written.
    size_t Describe(char* buffer, size_t size) const;

    // The condition's keys with the given key prefix (the rule's
    // "<P>Qualification<j>") and condition number.
    void ReadINI(qvConfig* config, std::string_view section, const std::string& keyPrefix, int m);
    bool WriteINI(qvConfig* config, std::string_view section, const std::string& keyPrefix, int m) const;

private:
    void Compile();

    char Name[kNameSize] = {};
    int32_t MatchType_ = kWildcard;
    std::string value_;
    qv::qvWildcardPattern pattern_;
    qvNumericRangeList numbers_;
};

class qvURLQualifyingHit : public qvQualifyingHit {
public:
    enum URLMatchKind : int32_t { kWildcard = 0, kRegularExpression = 1 };

    // Empty text, wildcard form, no conditions.
    qvURLQualifyingHit() = default;
    qvURLQualifyingHit(const qvURLQualifyingHit&) = default;
    qvURLQualifyingHit& operator=(const qvURLQualifyingHit&) = default;

    std::unique_ptr<qvQualifyingHit> Clone() const override;
    bool Equals(const qvQualifyingHit& other) const override;
    // Without query parameters: only a rule without conditions holds, when
    // its pattern matches the whole URL text. With them: the pattern must
    // match the URL up to its "?", then every condition must hold for the
    // first parameter of its name (a missing parameter fails; a parameter
    // without a value is the empty text).
    bool Matches(const ZanRecord* hit) override;
    bool ReadINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) override;
    bool WriteINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) const override;
    // The pattern's text, then "?" and the conditions joined by "&":
    // /cart/checkout.asp?item=shoe*&qty=1-5
    size_t Describe(char* buffer, size_t size) const override;
    int32_t Kind() const override { return kURLQualification; }

    // The pattern against a page text of the hit (its URL without the
    // query, with or without the site, as the caller chooses), then every
    // condition on the hit's query parameters as Matches tests them (a rule
    // with conditions needs parameters). The text is matched where it lies.
    bool MatchesPage(const ZanRecord* hit, std::string_view page);
    // The conditions on the hit's query parameters alone (true when the
    // rule has none).
    bool MatchesParameters(const ZanRecord* hit);
    // The pattern alone against a text (null never matches).
    bool MatchesURL(const char* text);
    bool MatchesURL(std::string_view text);
    bool EqualsSameKind(const qvURLQualifyingHit& other) const;

    // Compiles text in the form URLMatch gives; answers whether it compiled
    // (the text is kept either way).
    bool SetURL(const char* text);
    const std::string& URL() const { return url_; }
    bool IsUsable() const { return pattern_.IsCompiled(); }
    // 0 wildcard text, 1 regular expression (the kept text is compiled
    // again); the value is stored in any case.
    void SetMatchType(int32_t type);
    int32_t MatchType() const { return URLMatch; }

    std::vector<qvURLParameterRule>& Parameters() { return parameters_; }
    const std::vector<qvURLParameterRule>& Parameters() const { return parameters_; }

private:
    void Compile();

    qv::qvWildcardPattern pattern_;
    std::string url_;
    int32_t URLMatch = kWildcard;
    std::vector<qvURLParameterRule> parameters_;
};

class qvContentGroupQualifyingHit : public qvQualifyingHit {
public:
    // No group, unbound.
    qvContentGroupQualifyingHit() = default;
    qvContentGroupQualifyingHit(const qvContentGroupQualifyingHit&) = default;
    qvContentGroupQualifyingHit& operator=(const qvContentGroupQualifyingHit&) = default;

    // The clone is bound to the same group.
    std::unique_ptr<qvQualifyingHit> Clone() const override;
    bool Equals(const qvQualifyingHit& other) const override;
    // False while unbound; else whether the lower-case copy of the hit's URL
    // belongs to the group (the group's words are lower case).
    bool Matches(const ZanRecord* hit) override;
    bool ReadINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) override;
    bool WriteINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) const override;
    // The bound group's name, cut to the buffer; empty while unbound.
    size_t Describe(char* buffer, size_t size) const override;
    int32_t Kind() const override { return kContentGroupQualification; }

    bool EqualsSameKind(const qvContentGroupQualifyingHit& other) const { return groupID_ == other.groupID_; }

    uint64_t GroupID() const { return groupID_; }
    void SetGroupID(uint64_t id) { groupID_ = id; }
    // The group the rule is bound to, or null. The group must outlive the
    // binding (QualificationList_DropUnknownContentGroups makes it).
    const ContentGroupProfile* Group() const { return group_; }
    void Bind(const ContentGroupProfile* group) { group_ = group; }

private:
    uint64_t groupID_ = 0;
    const ContentGroupProfile* group_ = nullptr;
};

// The key prefix of rule index under prefix: "<prefix>Qualification<index>".
std::string QualificationKeyPrefix(std::string_view prefix, int index);

ZAN_NAMESPACE_END
