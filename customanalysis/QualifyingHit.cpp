/*
 * Decides whether a hit satisfies a rule, either by a URL pattern with conditions on query
 * parameters or by the words of a bound content group. URL rules and conditions keep the user's
 * text beside a compiled form: setters and ReadINI store the text and compile it, matching uses
 * the compiled form, and WriteINI and Describe use the text. A URL rule hands its key prefix, and
 * the rest of its description buffer, on to each condition in turn.
 */
#include "customanalysis/QualifyingHit.h"

#include <algorithm>
#include <cstring>

#include "foundation/qvConfig.h"
#include "logsource/QueryParamMap.h"
#include "profile/qvProfileHeader.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Conditions beyond the keys a section has cannot have been written: a
// count larger than that is not followed (a damaged count would otherwise
// make millions of empty conditions).
int BoundedCount(qvConfig* config, std::string_view section, int count) {
    if (count <= 0) return 0;
    auto it = config->sections().find(section);
    size_t keys = it == config->sections().end() ? 0 : it->second.size();
    // With 12 keys in the section, a count of 5000000 becomes 12 and a count of 3 stays 3.
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(count), keys));
}

}  // namespace

// Prefix "Level0" and index 2 give "Level0Qualification2", to which callers add "Type", "URL" and
// so on.
std::string QualificationKeyPrefix(std::string_view prefix, int index) {
    return std::string(prefix) + "Qualification" + std::to_string(index);
}

// --- DescriptionText ---------------------------------------------------------

DescriptionText::DescriptionText(char* buffer, size_t size) : buffer_(size ? buffer : nullptr), size_(buffer ? size : 0) {
    // A null buffer and a size of 0 both leave buffer_ null, so one test covers either case here
    // and in Append.
    if (buffer_) buffer_[0] = '\0';
}

bool DescriptionText::Append(std::string_view part) {
    // A part goes in whole or not at all, with one byte kept for the terminator: with room for 4,
    // "abc" fits and "abcd" is refused, leaving the text as it was.
    if (!buffer_ || part.size() + 1 > room()) return false;
    std::memcpy(buffer_ + length_, part.data(), part.size());
    length_ += part.size();
    buffer_[length_] = '\0';
    return true;
}

// --- qvQualifyingHit ---------------------------------------------------------

size_t qvQualifyingHit::Describe(char* buffer, size_t size) const {
    if (!buffer || !size) return 0;
    size_t length = strnlen(buffer, size);
    DescriptionText text(buffer, size);
    text.Advance(std::min(length, size - 1));
    text.Append("qvQualifyingHit base class?");
    return text.length();
}

// --- qvURLParameterRule ------------------------------------------------------

bool qvURLParameterRule::SetName(const char* name) {
    // A name that does not fit with its terminator is refused and the old one stays, which is also
    // what keeps the strcpy within Name.
    if (!name || std::strlen(name) >= kNameSize) return false;
    std::strcpy(Name, name);
    return true;
}

// Rebuilds only the form that the current match type uses. The other one may be stale, which does
// not matter because matching and comparing choose by MatchType_ first.
void qvURLParameterRule::Compile() {
    if (MatchType_ == kWildcard || MatchType_ == kRegularExpression) {
        // The option decides how the text is read, so it has to be set before Compile.
        pattern_.SetOption(MatchType_ == kWildcard ? 1 : 0);
        pattern_.Compile(value_.c_str());
    } else if (MatchType_ == kNumeric) {
        numbers_.Parse(value_.c_str());
    }
}

// Compiles the stored value again, so type and value can be set in either order: "1-5" set as a
// wildcard becomes a range once the type is numeric.
void qvURLParameterRule::SetMatchType(int32_t type) {
    MatchType_ = type;
    Compile();
}

bool qvURLParameterRule::SetValue(const char* text) {
    value_ = text ? text : "";
    Compile();
    return IsUsable();
}

bool qvURLParameterRule::IsUsable() const {
    switch (MatchType_) {
        case kWildcard:
        case kRegularExpression:
            return pattern_.IsCompiled();
        case kNumeric:
            // A failed Parse empties the list's text, so the value "7-3" differs from "" and is
            // unusable. An empty value parses well and counts as usable.
            return std::string_view(numbers_.GetText()) == value_;
        default:
            return false;
    }
}

bool qvURLParameterRule::Matches(const char* value) {
    if (!value) value = "";
    switch (MatchType_) {
        case kWildcard:
        case kRegularExpression:
            return pattern_.Match(value, std::strlen(value));
        case kNumeric:
            // ReadRangeNumber gives 0 for text without a number, so without this test "abc" would
            // match a list that contains 0. Signed and empty values are refused too, while "12abc"
            // is read as 12.
            if (*value < '0' || *value > '9') return false;
            return numbers_.Contains(ReadRangeNumber(value));
        default:
            return false;
    }
}

bool qvURLParameterRule::Equals(const qvURLParameterRule& other) const {
    // Names are compared with regard to case.
    if (MatchType_ != other.MatchType_ || std::strcmp(Name, other.Name) != 0) return false;
    switch (MatchType_) {
        case kWildcard:
        case kRegularExpression:
            return value_ == other.value_ && pattern_.Equals(other.pattern_);
        case kNumeric:
            return value_ == other.value_ && numbers_ == other.numbers_;
        default:
            // A condition of an unknown type is not even equal to itself, so a URL rule that holds
            // one never equals its own clone.
            return false;
    }
}

size_t qvURLParameterRule::Describe(char* buffer, size_t size) const {
    DescriptionText text(buffer, size);
    text.Append(Name);
    text.Append("=");
    if (MatchType_ == kWildcard || MatchType_ == kRegularExpression || MatchType_ == kNumeric) text.Append(value_);
    return text.length();
}

void qvURLParameterRule::ReadINI(qvConfig* config, std::string_view section, const std::string& keyPrefix, int m) {
    const std::string number = std::to_string(m);
    // The current name is the default, so a missing key leaves it alone, as does a stored name
    // that is too long for SetName.
    SetName(config->GetString(keyPrefix + "URLParameter" + number, std::string(Name), section).c_str());
    MatchType_ = config->GetInt(keyPrefix + "URLParameterMatch" + number, kWildcard, section);
    if (MatchType_ == kWildcard || MatchType_ == kRegularExpression)
        value_ = config->GetString(keyPrefix + "URLTextValue" + number, value_, section);
    else if (MatchType_ == kNumeric)
        value_ = config->GetString(keyPrefix + "URLNumericValue" + number, value_, section);
    // Type and value were assigned directly above, so this one call builds the compiled form after
    // both are known.
    Compile();
}

bool qvURLParameterRule::WriteINI(qvConfig* config, std::string_view section, const std::string& keyPrefix,
                                  int m) const {
    const std::string number = std::to_string(m);
    if (!config->SetString(keyPrefix + "URLParameter" + number, Name, section)) return false;
    if (!config->SetInt(keyPrefix + "URLParameterMatch" + number, MatchType_, section)) return false;
    if (MatchType_ == kWildcard || MatchType_ == kRegularExpression)
        return config->SetString(keyPrefix + "URLTextValue" + number, value_, section) == 1;
    if (MatchType_ == kNumeric) return config->SetString(keyPrefix + "URLNumericValue" + number, value_, section) == 1;
    // An unknown type has no value key, and leaving it out does not count as a failure.
    return true;
}

// --- qvURLQualifyingHit ------------------------------------------------------

std::unique_ptr<qvQualifyingHit> qvURLQualifyingHit::Clone() const {
    // The copy takes over the text and conditions together with their compiled forms, so nothing
    // is compiled again.
    return std::make_unique<qvURLQualifyingHit>(*this);
}

bool qvURLQualifyingHit::Equals(const qvQualifyingHit& other) const {
    // Kind is compared first because the cast is valid only for an object of the same class.
    return other.Kind() == Kind() && EqualsSameKind(static_cast<const qvURLQualifyingHit&>(other));
}

bool qvURLQualifyingHit::EqualsSameKind(const qvURLQualifyingHit& other) const {
    if (URLMatch != other.URLMatch || url_ != other.url_ || !pattern_.Equals(other.pattern_)) return false;
    if (parameters_.size() != other.parameters_.size()) return false;
    // Conditions are compared by position, so the same ones in another order make the rules
    // unequal.
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (!parameters_[i].Equals(other.parameters_[i])) return false;
    return true;
}

void qvURLQualifyingHit::Compile() {
    // A type other than wildcard is compiled with option 0, as a regular expression.
    pattern_.SetOption(URLMatch == kWildcard ? 1 : 0);
    pattern_.Compile(url_.c_str());
}

bool qvURLQualifyingHit::SetURL(const char* text) {
    url_ = text ? text : "";
    Compile();
    return pattern_.IsCompiled();
}

void qvURLQualifyingHit::SetMatchType(int32_t type) {
    URLMatch = type;
    // Other numbers are stored for writing back, but the pattern compiled last stays in place.
    if (type == kWildcard || type == kRegularExpression) Compile();
}

bool qvURLQualifyingHit::MatchesURL(std::string_view text) { return pattern_.Match(text.data(), text.size()); }

bool qvURLQualifyingHit::MatchesURL(const char* text) { return text && MatchesURL(std::string_view(text)); }

bool qvURLQualifyingHit::Matches(const ZanRecord* hit) {
    if (!hit) return false;
    // The bounded length covers a URL that fills the array without a terminator.
    size_t length = strnlen(hit->szURL, sizeof hit->szURL);
    std::string_view url(hit->szURL, length);
    const QueryParamMap* params = hit->lpQueryParams;
    // Without a parameter map no condition can be met. A rule that has none is tried on the whole
    // URL text, query included.
    if (!params) return parameters_.empty() && MatchesURL(url);
    // The URL part ends at the "?" before the query text, when that lies in
    // the URL text; the part is matched where it lies.
    const char* query = hit->lpszURLQuery;
    // For "/a?x=1" query points to offset 3, and the part becomes the 3 - 1 = 2 characters "/a".
    // The test query > szURL keeps query[-1] inside the array, and "<=" lets an empty query, as in
    // "/a?", be cut off as well.
    if (query && query > hit->szURL && query <= hit->szURL + length && query[-1] == '?')
        url = url.substr(0, static_cast<size_t>(query - 1 - hit->szURL));
    if (!MatchesURL(url)) return false;
    for (qvURLParameterRule& condition : parameters_) {
        const char* value = params->Find(condition.GetName());
        // Every condition must hold. A parameter that is absent fails even where the pattern would
        // accept an empty value.
        if (!value || !condition.Matches(value)) return false;
    }
    return true;
}

// The pattern is tried on the page the caller passes, while the conditions still come from the
// hit.
bool qvURLQualifyingHit::MatchesPage(const ZanRecord* hit, std::string_view page) {
    return hit && MatchesParameters(hit) && MatchesURL(page);
}

bool qvURLQualifyingHit::MatchesParameters(const ZanRecord* hit) {
    if (!hit) return false;
    // Comes before the map test so that a rule without conditions also accepts hits that have no
    // parameter map.
    if (parameters_.empty()) return true;
    const QueryParamMap* params = hit->lpQueryParams;
    if (!params) return false;
    for (qvURLParameterRule& condition : parameters_) {
        const char* value = params->Find(condition.GetName());
        if (!value || !condition.Matches(value)) return false;
    }
    return true;
}

bool qvURLQualifyingHit::ReadINI(qvConfig* config, int index, std::string_view section, std::string_view prefix) {
    if (!config) return true;
    const std::string key = QualificationKeyPrefix(prefix, index);
    url_ = config->GetString(key + "URL", url_, section);
    URLMatch = config->GetInt(key + "URLMatch", kWildcard, section);
    Compile();
    parameters_.clear();
    int count = BoundedCount(config, section, config->GetInt(key + "URLParameterCount", 0, section));
    for (int m = 0; m < count; ++m) {
        // A new object for each index, so missing keys fall back to defaults and not to values of
        // the condition before.
        qvURLParameterRule condition;
        condition.ReadINI(config, section, key, m);
        parameters_.push_back(std::move(condition));
    }
    return true;
}

bool qvURLQualifyingHit::WriteINI(qvConfig* config, int index, std::string_view section,
                                  std::string_view prefix) const {
    if (!config) return false;
    const std::string key = QualificationKeyPrefix(prefix, index);
    if (!config->SetString(key + "URL", url_, section) || !config->SetInt(key + "URLMatch", URLMatch, section))
        return false;
    config->SetInt(key + "URLParameterCount", static_cast<int>(parameters_.size()), section);
    for (size_t m = 0; m < parameters_.size(); ++m)
        if (!parameters_[m].WriteINI(config, section, key, static_cast<int>(m))) break;
    return true;
}

size_t qvURLQualifyingHit::Describe(char* buffer, size_t size) const {
    DescriptionText text(buffer, size);
    text.Append(url_);
    if (!parameters_.empty() && text.Append("?")) {
        for (size_t m = 0; m < parameters_.size(); ++m) {
            if (m && !text.Append("&")) break;
            // The condition writes straight into the space left and its length is then added, so a
            // URL "/a" grows to "/a?item=shoe*" and then "/a?item=shoe*&qty=1-5".
            text.Advance(parameters_[m].Describe(text.end(), text.room()));
        }
    }
    return text.length();
}

// --- qvContentGroupQualifyingHit ---------------------------------------------

std::unique_ptr<qvQualifyingHit> qvContentGroupQualifyingHit::Clone() const {
    // The clone shares the group pointer, so it stays bound and depends on the same group staying
    // alive.
    return std::make_unique<qvContentGroupQualifyingHit>(*this);
}

bool qvContentGroupQualifyingHit::Equals(const qvQualifyingHit& other) const {
    return other.Kind() == Kind() && EqualsSameKind(static_cast<const qvContentGroupQualifyingHit&>(other));
}

bool qvContentGroupQualifyingHit::Matches(const ZanRecord* hit) {
    if (!hit || !group_) return false;
    // The group's words are in lower case, so the lower-case URL is preferred. The plain one
    // serves only when that field is empty.
    const char* url = hit->szURLLower[0] ? hit->szURLLower : hit->szURL;
    return ContentGroup_MatchesURL(*group_, url);
}

bool qvContentGroupQualifyingHit::ReadINI(qvConfig* config, int index, std::string_view section,
                                          std::string_view prefix) {
    if (!config) return true;
    std::string text = config->GetString(QualificationKeyPrefix(prefix, index) + "ContentGroup", std::string(), section);
    // Only the ID is set. The group pointer is not touched here, so binding has to follow.
    groupID_ = qvProfileHeader::IDOfText(text.c_str());
    return true;
}

bool qvContentGroupQualifyingHit::WriteINI(qvConfig* config, int index, std::string_view section,
                                           std::string_view prefix) const {
    if (!config) return false;
    qvProfileHeader id;
    id.SetID(groupID_);
    char text[qvProfileHeader::kIDTextSize];
    id.IDToText(text);
    return config->SetString(QualificationKeyPrefix(prefix, index) + "ContentGroup", text, section) == 1;
}

size_t qvContentGroupQualifyingHit::Describe(char* buffer, size_t size) const {
    if (!buffer || !size) return 0;
    buffer[0] = '\0';
    if (!group_) return 0;
    // A long name is cut here, where DescriptionText would leave it out whole: "Sale" with a size
    // of 4 gives min(4, 3) = 3 characters, "Sal".
    size_t length = std::min(std::strlen(group_->header.GetName()), size - 1);
    std::memcpy(buffer, group_->header.GetName(), length);
    buffer[length] = '\0';
    return length;
}

ZAN_NAMESPACE_END
