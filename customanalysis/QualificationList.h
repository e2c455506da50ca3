// An owning, ordered list of qualification rules (QualifyingHit.h) with its
// INI form: all keys of one list lie in one section, each key name made of
// the owner's prefix and a fixed part. A commerce level uses the prefix
// "Level<n>", so level 0 keeps its count under Level0QualificationCount.
//
//   <P>QualificationCount        number of rules
//   <P>Qualification<j>Type      0 URL rule, 1 content-group rule
//   <P>Qualification<j>...       the rule's own keys (QualifyingHit.h)
//
// A content-group rule read from a file names its group by ProfileID only;
// QualificationList_DropUnknownContentGroups binds it to a loaded group (or
// removes it). Until then it matches nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "customanalysis/QualifyingHit.h"
#include "foundation/Flavor.h"
#include "profile/ContentGroups.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvQualificationList {
public:
    qvQualificationList() = default;
    virtual ~qvQualificationList() = default;
    // Copies are made with Assign.
    qvQualificationList(const qvQualificationList&) = delete;
    qvQualificationList& operator=(const qvQualificationList&) = delete;
    qvQualificationList(qvQualificationList&&) = default;
    qvQualificationList& operator=(qvQualificationList&&) = default;

    // Replaces the rules by the list's form in section. For each rule its
    // Type key decides the kind; a type other than 0 and 1 (a missing key
    // too) ends the reading with 0, the rules read before it staying in the
    // list. 1 when every rule was read.
    int ReadINI(qvConfig* config, std::string_view section, std::string_view prefix);
    // Writes the count, then each rule's Type key and own keys in list
    // order; 0 at the first write that fails.
    int WriteINI(qvConfig* config, std::string_view section, std::string_view prefix) const;
    // The rules become clones of other's, in order (content-group rules
    // stay bound as other's were).
    void Assign(const qvQualificationList& other);

    size_t size() const { return rules_.size(); }
    bool empty() const { return rules_.empty(); }
    qvQualifyingHit& operator[](size_t i) { return *rules_[i]; }
    const qvQualifyingHit& operator[](size_t i) const { return *rules_[i]; }
    void Append(std::unique_ptr<qvQualifyingHit> rule) {
        if (rule) rules_.push_back(std::move(rule));
    }
    void Clear() { rules_.clear(); }

    std::vector<std::unique_ptr<qvQualifyingHit>>& Rules() { return rules_; }

private:
    std::vector<std::unique_ptr<qvQualifyingHit>> rules_;
};

// Binds every content-group rule of the list to the first group of groups
// with its ProfileID and removes the content-group rules whose group is not
// there; URL rules stay. The groups must outlive the list's use of them. A
// null list does nothing.
void QualificationList_DropUnknownContentGroups(qvQualificationList* list, const ContentGroupList& groups);

ZAN_NAMESPACE_END
