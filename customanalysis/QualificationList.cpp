/*
 * Saves rules under numbered keys, rebuilds them by letting each Type key choose the class to
 * create, and copies them through Clone. Content-group rules come back from a file with an ID
 * only, so the binding function at the end has to run before they can match.
 */
#include "customanalysis/QualificationList.h"

#include <string>

#include "foundation/qvConfig.h"

ZAN_NAMESPACE_BEGIN

int qvQualificationList::ReadINI(qvConfig* config, std::string_view section, std::string_view prefix) {
    rules_.clear();
    if (!config) return 0;
    int count = config->GetInt(std::string(prefix) + "QualificationCount", 0, section);
    for (int j = 0; j < count; ++j) {
        // The default of -1 is neither kind, so a count of 3 with only two rules in the section
        // stops at j = 2.
        int type = config->GetInt(QualificationKeyPrefix(prefix, j) + "Type", -1, section);
        std::unique_ptr<qvQualifyingHit> rule;
        if (type == kURLQualification)
            rule = std::make_unique<qvURLQualifyingHit>();
        else if (type == kContentGroupQualification)
            rule = std::make_unique<qvContentGroupQualifyingHit>();
        else
            return 0;
        if (rule->ReadINI(config, j, section, prefix)) rules_.push_back(std::move(rule));
    }
    return 1;
}

int qvQualificationList::WriteINI(qvConfig* config, std::string_view section, std::string_view prefix) const {
    if (!config) return 0;
    if (!config->SetInt(std::string(prefix) + "QualificationCount", static_cast<int>(rules_.size()), section)) return 0;
    for (size_t j = 0; j < rules_.size(); ++j) {
        int index = static_cast<int>(j);
        if (!config->SetInt(QualificationKeyPrefix(prefix, index) + "Type", rules_[j]->Kind(), section)) return 0;
        if (!rules_[j]->WriteINI(config, index, section, prefix)) return 0;
    }
    return 1;
}

void qvQualificationList::Assign(const qvQualificationList& other) {
    // Without this test, clearing rules_ would destroy the source before it is cloned.
    if (&other == this) return;
    rules_.clear();
    for (const auto& rule : other.rules_) rules_.push_back(rule->Clone());
}

void QualificationList_DropUnknownContentGroups(qvQualificationList* list, const ContentGroupList& groups) {
    if (!list) return;
    std::erase_if(list->Rules(), [&](const std::unique_ptr<qvQualifyingHit>& rule) {
        if (rule->Kind() != kContentGroupQualification) return false;
        // The Kind test above is what makes this cast valid.
        auto* groupRule = static_cast<qvContentGroupQualifyingHit*>(rule.get());
        groupRule->Bind(nullptr);
        for (const ContentGroupProfile& group : groups) {
            if (group.header.GetID() == groupRule->GroupID()) {
                // The rule keeps the address of this element, so groups must not move its elements
                // while the rule is in use.
                groupRule->Bind(&group);
                return false;
            }
        }
        return true;
    });
}

ZAN_NAMESPACE_END
