// The products of the commerce settings with their levels, and the product
// categories.
//
// A product is reached by a visit in levels: each level is a list of
// qualification rules with a rank (0, 1 or 2, 2 the highest), a value (what a
// visitor at this level is worth) and whether every rule must hold or any
// one. A product may hold levels of other ranks, and several of one rank;
// lookups by rank take the first in list order. A category groups products
// by their ProfileID and has no levels.
//
// Keys of section "ProductProfile<k>":
//   ProfileID, ProfileName, ProfileVersion (1; 0 or missing: skipped)
//   LevelCount
//   Level<n>Rank            missing (or -1): the level is skipped
//   Level<n>Value           a money settings text (Money.h)
//   Level<n>RequireAll      "True" or "False"
//   Level<n>Qualification...  the rules (customanalysis/QualificationList.h);
//                           a rule of unknown type skips the level
// Keys of section "CategoryProfile<k>", members first:
//   MemberProfileCount, MemberProfile<m>  (a member's ProfileID text; a text
//                           that names no id is left out)
//   ProfileID, ProfileName, ProfileVersion
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commerce/Money.h"
#include "customanalysis/QualificationList.h"
#include "foundation/Flavor.h"
#include "profile/ContentGroups.h"
#include "profile/qvProfileHeader.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvROILevel : public qvQualificationList {
public:
    // No rules, value 0, rank 0, every rule required.
    qvROILevel() = default;
    // Copies clone the rules (qvQualificationList::Assign).
    qvROILevel(const qvROILevel& other);
    qvROILevel& operator=(const qvROILevel& other);
    qvROILevel(qvROILevel&&) = default;
    qvROILevel& operator=(qvROILevel&&) = default;

    // Reads level number n from section. False when the level is to be
    // skipped: no rank (or -1), or a rule of unknown type. A value without a
    // digit leaves 0; RequireAll is 0 only for the word false (any letter
    // case), else 1.
    bool ReadINI(qvConfig* config, int n, std::string_view section);
    // Writes rank, value, RequireAll and the rules as level number n; false
    // at the first key that cannot be written.
    bool WriteINI(qvConfig* config, int n, std::string_view section) const;

    // Cuts a default document (one of the names of defaults, any letter
    // case) from the end of every wildcard URL rule: "/shop/index.html"
    // becomes "/shop/", "index.html" the empty text. Regular-expression and
    // content-group rules stay as they are.
    void TrimDefaultDocuments(const FilterString* defaults);

    qvMoney Value;
    int32_t Rank = 0;
    uint8_t RequireAll = 1;
};

// The key prefix of level n's rules: "Level<n>".
std::string ROILevelPrefix(int n);

class qvROIProductProfile {
public:
    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }

    bool HasLevel(int32_t rank) const { return FindLevel(rank) != nullptr; }
    // The first level of the rank in list order, or null.
    qvROILevel* FindLevel(int32_t rank);
    const qvROILevel* FindLevel(int32_t rank) const;

    // For the ranks 0, 1 and 2 in turn, on the first level of that rank:
    // qvROILevel::TrimDefaultDocuments, and the binding of its content-group
    // rules to groups (rules of groups that are not there are removed). The
    // groups must outlive the levels' use of them.
    void TrimDefaultDocuments(const FilterString* defaults);
    void DropUnknownContentGroups(const ContentGroupList& groups);

    // Reads the product from section; false when it is to be skipped (empty
    // name, ProfileVersion 0 or missing). Levels that are to be skipped are
    // left out; the others keep the file's order.
    bool ReadINI(qvConfig* config, std::string_view section);
    bool WriteINI(qvConfig* config, std::string_view section);

    std::vector<qvROILevel> Levels;

private:
    qvProfileHeader header_;
};

class qvROICategoryProfile {
public:
    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }

    bool HasMember(uint64_t productID) const { return Members.count(productID) != 0; }

    // Reads the category from section; false when it is to be skipped
    // (empty name, ProfileVersion 0 or missing).
    bool ReadINI(qvConfig* config, std::string_view section);
    // The members (in id order), then the header and version.
    bool WriteINI(qvConfig* config, std::string_view section);

    // The member products' ids, in the order of their values.
    std::set<uint64_t> Members;

private:
    qvProfileHeader header_;
};

ZAN_NAMESPACE_END
