/*
 * Loads and saves product and category profiles as sections of a configuration. A product's levels
 * are stored by position under the prefixes Level0, Level1 and so on, but looked up by rank, so
 * the two numbers need not agree. A category is stored as a list of product ids. Reading limits
 * each stored count to the numbered keys the section really holds, and a profile without a version
 * is skipped. Level values are written with the current currency's symbol, which reading ignores.
 */
#include "commerce/ProductProfile.h"

#include <string>

#include "commerce/DefaultDocument.h"
#include "commerce/NumberedNames.h"
#include "foundation/StringHelpers.h"
#include "foundation/qvConfig.h"

ZAN_NAMESPACE_BEGIN

namespace {

// LevelKey(0, "Rank") gives "Level0Rank".
std::string LevelKey(int n, const char* part) { return ROILevelPrefix(n) + part; }

// The keys of section, or null when the configuration has no such section.
const qvConfig::Keys* KeysOf(const qvConfig& config, std::string_view section) {
    // An empty section name stands for the configuration's current section.
    auto it = config.sections().find(section.empty() ? std::string_view(config.GetCurrentSection()) : section);
    return it == config.sections().end() ? nullptr : &it->second;
}

long long LastNumberedKey(const qvConfig& config, std::string_view section, std::string_view prefix) {
    const qvConfig::Keys* keys = KeysOf(config, section);
    return keys ? LastNumberedName(*keys, prefix) : -1;
}

// The profile's header and version: false when it is to be skipped.
bool ReadHeader(qvConfig* config, qvProfileHeader* header, std::string_view section) {
    if (!header->ReadINI(config, section)) return false;
    return config->GetInt("ProfileVersion", 0, section) != 0;
}

}  // namespace

std::string ROILevelPrefix(int n) { return "Level" + std::to_string(n); }

qvROILevel::qvROILevel(const qvROILevel& other) : qvQualificationList() { *this = other; }

qvROILevel& qvROILevel::operator=(const qvROILevel& other) {
    if (this == &other) return *this;
    Assign(other);
    Value = other.Value;
    Rank = other.Rank;
    RequireAll = other.RequireAll;
    return *this;
}

bool qvROILevel::ReadINI(qvConfig* config, int n, std::string_view section) {
    if (!config) return false;
    Rank = config->GetInt(LevelKey(n, "Rank"), -1, section);
    // -1 doubles as the default for a missing key, so a level without a rank is not read.
    if (Rank == -1) return false;
    // The answer is ignored: a text without a number leaves Value as it was.
    Currency_ParseValue(&Value, config->GetString(LevelKey(n, "Value"), std::string(), section).c_str());
    const std::string requireAll = config->GetString(LevelKey(n, "RequireAll"), "True", section);
    // Only "false", in any letter case, turns this off; a missing key or other text means 1.
    RequireAll = qv::text::EqualsNoCase(requireAll, "false") ? 0 : 1;
    return qvQualificationList::ReadINI(config, section, ROILevelPrefix(n)) == 1;
}

bool qvROILevel::WriteINI(qvConfig* config, int n, std::string_view section) const {
    if (!config) return false;
    // The chain stops at the first failed write, and the later parts are not attempted.
    return config->SetInt(LevelKey(n, "Rank"), Rank, section) &&
           config->SetString(LevelKey(n, "Value"), Currency_SettingsText(Value), section) &&
           config->SetBool(LevelKey(n, "RequireAll"), RequireAll, section) &&
           qvQualificationList::WriteINI(config, section, ROILevelPrefix(n)) == 1;
}

void qvROILevel::TrimDefaultDocuments(const FilterString* defaults) {
    for (auto& rule : Rules()) {
        // The kind test makes the cast below valid.
        if (rule->Kind() != kURLQualification) continue;
        auto& url = static_cast<qvURLQualifyingHit&>(*rule);
        if (url.MatchType() != qvURLQualifyingHit::kWildcard) continue;
        const std::string trimmed = TrimDefaultDocument(url.URL(), defaults);
        if (trimmed != url.URL()) url.SetURL(trimmed.c_str());
    }
}

qvROILevel* qvROIProductProfile::FindLevel(int32_t rank) {
    // If two levels share a rank, the first is found. The pointer leads into Levels and may dangle
    // once levels are added or cleared.
    for (qvROILevel& level : Levels)
        if (level.Rank == rank) return &level;
    return nullptr;
}

const qvROILevel* qvROIProductProfile::FindLevel(int32_t rank) const {
    for (const qvROILevel& level : Levels)
        if (level.Rank == rank) return &level;
    return nullptr;
}

void qvROIProductProfile::TrimDefaultDocuments(const FilterString* defaults) {
    // Reaches ranks 0 to 2 only, through FindLevel; a level of another rank keeps its texts.
    for (int32_t rank = 0; rank <= 2; ++rank)
        if (qvROILevel* level = FindLevel(rank)) level->TrimDefaultDocuments(defaults);
}

void qvROIProductProfile::DropUnknownContentGroups(const ContentGroupList& groups) {
    for (int32_t rank = 0; rank <= 2; ++rank)
        if (qvROILevel* level = FindLevel(rank)) QualificationList_DropUnknownContentGroups(level, groups);
}

bool qvROIProductProfile::ReadINI(qvConfig* config, std::string_view section) {
    if (!config || !ReadHeader(config, &header_, section)) return false;
    // Cleared only after the header was accepted, so a skipped profile keeps the levels it had.
    Levels.clear();
    // With a LevelCount of 1000000 and keys up to Level2Rank the last number is 2, so three levels
    // are tried.
    const int count =
        CountWithin(config->GetInt("LevelCount", 0, section), LastNumberedKey(*config, section, "Level"));
    // An unreadable level leaves no gap: if Level0 is read and Level1 fails, Level2 lands at
    // Levels[1] and is written back as Level1.
    for (int n = 0; n < count; ++n) {
        qvROILevel level;
        if (level.ReadINI(config, n, section)) Levels.push_back(std::move(level));
    }
    return true;
}

bool qvROIProductProfile::WriteINI(qvConfig* config, std::string_view section) {
    if (!config || !header_.WriteINI(config, section) || !config->SetInt("ProfileVersion", 1, section) ||
        !config->SetInt("LevelCount", static_cast<int>(Levels.size()), section))
        return false;
    for (size_t n = 0; n < Levels.size(); ++n)
        if (!Levels[n].WriteINI(config, static_cast<int>(n), section)) return false;
    return true;
}

bool qvROICategoryProfile::ReadINI(qvConfig* config, std::string_view section) {
    if (!config) return false;
    // Members are replaced before the header is judged, so they change even when the header is
    // then refused.
    Members.clear();
    const int count = CountWithin(config->GetInt("MemberProfileCount", 0, section),
                                  LastNumberedKey(*config, section, "MemberProfile"));
    for (int m = 0; m < count; ++m) {
        // A missing or unreadable member text names no product (the empty
        // id): it is left out, so that the category writes back as it reads.
        const std::string id = config->GetString("MemberProfile" + std::to_string(m), std::string(), section);
        if (const uint64_t member = qvProfileHeader::IDOfText(id.c_str())) Members.insert(member);
    }
    return ReadHeader(config, &header_, section);
}

bool qvROICategoryProfile::WriteINI(qvConfig* config, std::string_view section) {
    if (!config || !config->SetInt("MemberProfileCount", static_cast<int>(Members.size()), section)) return false;
    int m = 0;
    for (uint64_t id : Members) {
        qvProfileHeader member;
        member.SetID(id);
        char text[qvProfileHeader::kIDTextSize];
        member.IDToText(text);
        if (!config->SetString("MemberProfile" + std::to_string(m++), text, section)) return false;
    }
    // ReadHeader refuses version 0, so a nonzero version has to be written for the profile to load
    // again.
    return header_.WriteINI(config, section) && config->SetInt("ProfileVersion", 1, section);
}

ZAN_NAMESPACE_END
