/*
 * Holds two maps from page to validator, one for monitor type pages and one for alert and recovery
 * pages. The setters exchange an entry and hand back the one it replaced, and the Validate
 * functions look one up and run it. A page with no entry passes.
 */
#include "cartridge/dialogs/PageValidators.h"

#include <map>
#include <utility>

#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"

namespace qvm {
namespace {

// Only the user-interface thread registers and calls validators.
std::map<int32_t, PageValidator>& TypeValidators() {
    // Built on the first call, so a page in another source file can register during static
    // initialisation, whatever order the files are initialised in.
    static std::map<int32_t, PageValidator> validators;
    return validators;
}
std::map<AlertPageSlot, PageValidator>& AlertValidators() {
    static std::map<AlertPageSlot, PageValidator> validators;
    return validators;
}

template <typename Map, typename Key>
PageValidator Replace(Map& map, Key key, PageValidator validator) {
    PageValidator old;
    auto it = map.find(key);
    if (it != map.end()) {
        old = std::move(it->second);
        // The old entry has to go first, because emplace leaves an existing key as it is.
        map.erase(it);
    }
    if (validator) map.emplace(key, std::move(validator));
    return old;
}

int32_t SlotOf(int32_t type) { return IsProtocolType(type) ? kProtocolValidatorSlot : type; }

}  // namespace

// The key is stored as given, while lookups go through SlotOf, so the protocol page must register
// under kProtocolValidatorSlot.
PageValidator SetTypeValidator(int32_t typeOrProtocolSlot, PageValidator validator) {
    return Replace(TypeValidators(), typeOrProtocolSlot, std::move(validator));
}

PageValidator SetAlertValidator(AlertPageSlot slot, PageValidator validator) {
    return Replace(AlertValidators(), slot, std::move(validator));
}

bool HasTypeValidator(int32_t type) { return TypeValidators().count(SlotOf(type)) != 0; }

bool ValidateTypePage(qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode) {
    auto it = TypeValidators().find(SlotOf(profile.GetSettings()->GetType()));
    if (it == TypeValidators().end()) return true;
    PageValidator validator = it->second;  // a validator may replace itself
    return validator(window, profile, sheetMode);
}

bool ValidateAlertPage(AlertPageSlot slot, qv::ui::Dialog& window, MonitorProfile& profile, int sheetMode) {
    auto it = AlertValidators().find(slot);
    if (it == AlertValidators().end()) return true;
    PageValidator validator = it->second;
    return validator(window, profile, sheetMode);
}

}  // namespace qvm
