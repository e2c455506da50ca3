/*
 * Moves the commerce settings between an INI file and a qvROIConfig, then cuts them down to what
 * one run includes. Load and Save open the file and hand it to ReadINI and WriteINI, which use
 * shared templates, so campaigns, products and categories follow one scheme: a count and numbered
 * sections. The current currency is held outside the object: reading a file can change it, writing
 * one records it. Narrowing edits the vectors in place, so it comes after reading, and what it
 * drops returns only with another read.
 */
#include "commerce/ROIConfig.h"

#include <algorithm>
#include <string>

#include "commerce/NumberedNames.h"
#include "foundation/qvConfig.h"
#include "platform/trace/Trace.h"
#include "profile/NamedProfileFiles.h"
#include "profile/qvProfileHeader.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kDefaultSection = "Default";
constexpr const char* kCurrencyKey = "CurrencySymbol";
// Used when the file lacks the currency key, so such a file selects the dollar instead of leaving
// the current currency alone.
constexpr const char* kDefaultCurrency = "US Dollar";

// Reads the profiles of one kind: section "<pattern><k>" for k below the
// count key's value (and below the sections the file holds), each profile
// that reads kept in file order.
template <class Profile>
void ReadProfiles(qvConfig* config, const char* countKey, const char* pattern, std::vector<Profile>* list) {
    // Bounding the count by the numbers in the file keeps a count of 2000000000 from driving the
    // loop two billion times.
    const int count = CountWithin(config->GetInt(countKey, 0, kDefaultSection),
                                  LastNumberedName(config->sections(), pattern));
    for (int k = 0; k < count; ++k) {
        Profile profile;
        // k moves on past a profile that fails to read, so a gap in the numbering costs only that
        // profile.
        if (profile.ReadINI(config, pattern + std::to_string(k))) list->push_back(std::move(profile));
    }
}

template <class Profile>
bool WriteProfiles(qvConfig* config, const char* countKey, const char* pattern, std::vector<Profile>& list) {
    // Sections are numbered anew from 0 by position in the list: a campaign read from section 4 as
    // the only one is written as section 0 with a count of 1.
    if (!config->SetInt(countKey, static_cast<int>(list.size()), kDefaultSection)) return false;
    for (size_t k = 0; k < list.size(); ++k)
        if (!list[k].WriteINI(config, pattern + std::to_string(k))) return false;
    return true;
}

// Keeps the profiles whose id is among ids, in ascending id order, the
// first (in the list's order) of each id.
template <class Profile>
void KeepListed(std::vector<Profile>* list, const ProfileIDSet& ids) {
    auto idOf = [](const Profile& p) { return p.Header().GetID(); };
    // Sorting puts equal ids side by side, which std::unique needs, and its stability leaves the
    // first of each id in front. Ids 7, 3, 7 with 7 listed become 3, 7, 7, then 7, 7, then the 7
    // that came first.
    std::stable_sort(list->begin(), list->end(), [&](const Profile& a, const Profile& b) { return idOf(a) < idOf(b); });
    std::erase_if(*list, [&](const Profile& p) { return ids.count(idOf(p)) == 0; });
    list->erase(std::unique(list->begin(), list->end(),
                            [&](const Profile& a, const Profile& b) { return idOf(a) == idOf(b); }),
                list->end());
}

// The values must equal what FilterType returns, since KindOf casts that number straight to this
// type.
enum IncludeKind { kAll = 0, kNone = 1, kListed = 2 };

IncludeKind KindOf(const FilterString* list) {
    return static_cast<IncludeKind>(FilterType(const_cast<FilterString*>(list)));
}

ProfileIDSet IDsOf(const FilterString* list) {
    ProfileIDSet ids;
    CollectProfileIDs(list, &ids);
    return ids;
}

// Applies one include list to the profiles of one kind.
template <class Profile>
void Select(std::vector<Profile>* list, const FilterString* include) {
    switch (KindOf(include)) {
        case kAll:
            return;
        case kNone:
            list->clear();
            return;
        default:
            // A list that yields no ids gives an empty set, and KeepListed then removes every
            // profile.
            KeepListed(list, IDsOf(include));
            return;
    }
}

}  // namespace

int qvROIConfig::Load(const char* path) {
    if (!path) return 0;
    qvConfig config;
    if (!config.Load(path, qvConfig::kRead)) {
        qvTrace("Commerce settings %s cannot be read: no commerce analysis", path);
        return 0;
    }
    const int read = ReadINI(&config);
    config.Close(0);
    if (!read) qvTrace("Commerce settings %s: NonQualifiedUserValue holds no amount: no commerce analysis", path);
    return read;
}

int qvROIConfig::Save(const char* path) {
    if (!path) return 0;
    qvConfig config;
    if (!config.OpenFile(path, qvConfig::kReadWrite)) return 0;
    if (!WriteINI(&config)) {
        config.Close(0);
        return 0;
    }
    // Closing with 1 puts the new text in place and can itself fail, so success is known only from
    // its result.
    return config.Close(1) == 1 ? 1 : 0;
}

int qvROIConfig::ReadINI(qvConfig* config) {
    if (!config) return 0;
    // Every vector starts empty, so that reading twice into one object does
    // not list a category twice.
    AdCampaigns.clear();
    Products.clear();
    Categories.clear();
    int ok = Currency_ParseValue(&NonQualifiedUserValue,
                                 config->GetString("NonQualifiedUserValue", std::string(), kDefaultSection).c_str());
    if (ok) {
        ReadProfiles(config, "AdCampaignProfileCount", "AdCampaignProfile", &AdCampaigns);
        ReadProfiles(config, "ProductProfileCount", "ProductProfile", &Products);
        ReadProfiles(config, "CategoryProfileCount", "CategoryProfile", &Categories);
    }
    // This also runs when the value failed, so a reading that returns 0 can still change the
    // current currency.
    Currency_Select(config->GetString(std::string_view(kCurrencyKey), std::string(kDefaultCurrency), kDefaultSection).c_str());
    return ok;
}

int qvROIConfig::WriteINI(qvConfig* config) {
    if (!config) return 0;
    config->SetString("NonQualifiedUserValue", Currency_SettingsText(NonQualifiedUserValue), kDefaultSection);
    config->SetString(kCurrencyKey, Currency_CurrentRow().Name, kDefaultSection);
    return WriteProfiles(config, "AdCampaignProfileCount", "AdCampaignProfile", AdCampaigns) &&
                   WriteProfiles(config, "ProductProfileCount", "ProductProfile", Products) &&
                   WriteProfiles(config, "CategoryProfileCount", "CategoryProfile", Categories)
               ? 1
               : 0;
}

std::string ROIConfig_FilePath() { return NamedProfilesFilePath("Vendalux"); }

void ROIConfig_ApplyIncludeLists(qvROIConfig* config, const FilterString* campaigns, const FilterString* categories,
                                 const FilterString* products) {
    if (!config) return;
    Select(&config->AdCampaigns, campaigns);
    switch (KindOf(categories)) {
        case kAll:
            Select(&config->Products, products);
            return;
        case kNone:
            config->Products.clear();
            return;
        default: {
            // The categories are narrowed before their members are gathered, so a product that
            // belongs only to dropped categories goes too. A member id without a product simply
            // matches nothing.
            KeepListed(&config->Categories, IDsOf(categories));
            ProfileIDSet members;
            for (const qvROICategoryProfile& category : config->Categories)
                members.insert(category.Members.begin(), category.Members.end());
            KeepListed(&config->Products, members);
            return;
        }
    }
}

ZAN_NAMESPACE_END
