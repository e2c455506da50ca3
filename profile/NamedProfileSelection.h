// The selection of named profiles by an include list of id texts, the one
// rule every named profile kind follows: a first entry "*" keeps every
// profile, an empty list none, any other list the profiles whose ProfileID it
// names (entries that are not valid ids are skipped). The profiles kept are
// ordered by ProfileID (profiles of one id keep their file order, or only
// the first of them is kept where a kind asks for one profile per id).
#pragma once

#include <algorithm>
#include <vector>

#include "foundation/Flavor.h"
#include "profile/qvProfileHeader.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

enum class RepeatedIDs { kKeepAll, kKeepFirst };

// idOf(profile) gives the profile's ProfileID.
template <class Profile, class IdOf>
void SelectNamedProfiles(std::vector<Profile>* list, const FilterString* include, IdOf idOf,
                         RepeatedIDs repeated = RepeatedIDs::kKeepAll) {
    if (!list) return;
    switch (FilterType(const_cast<FilterString*>(include))) {
        case 1:  // empty: nothing
            list->clear();
            return;
        case 0:  // "*": everything
            break;
        default: {
            ProfileIDSet wanted;
            CollectProfileIDs(include, &wanted);
            std::erase_if(*list, [&](const Profile& p) { return !wanted.count(idOf(p)); });
            break;
        }
    }
    std::stable_sort(list->begin(), list->end(),
                     [&](const Profile& a, const Profile& b) { return idOf(a) < idOf(b); });
    if (repeated == RepeatedIDs::kKeepFirst)
        list->erase(std::unique(list->begin(), list->end(),
                                [&](const Profile& a, const Profile& b) { return idOf(a) == idOf(b); }),
                    list->end());
}

ZAN_NAMESPACE_END
