// The commerce settings of an installation: the advertising campaigns, the
// products with their levels, the product categories, the value of a visitor
// who qualifies for nothing, and the currency. One file holds them,
// "Default.ini" of the folder "Vendalux" below the analysis profile folder
// (ROIConfig_FilePath), read at the start of every analysis run and narrowed
// to what the run's analysis profile includes (ROIConfig_ApplyIncludeLists).
//
// Section "Default" of the file, in the order it is written:
//   NonQualifiedUserValue   a money settings text; a text without a digit
//                           fails the whole reading
//   CurrencySymbol          the currency's name (not its symbol): "US Dollar"
//   AdCampaignProfileCount  then the sections "AdCampaignProfile<k>"
//   ProductProfileCount     then the sections "ProductProfile<k>"
//   CategoryProfileCount    then the sections "CategoryProfile<k>"
// The profiles' own keys are told in AdCampaignProfile.h and
// ProductProfile.h. A profile that is skipped while reading leaves no trace;
// the rest of the file is still read.
#pragma once

#include <string>
#include <vector>

#include "commerce/AdCampaignProfile.h"
#include "commerce/Money.h"
#include "commerce/ProductProfile.h"
#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvROIConfig {
public:
    qvROIConfig() = default;
    // Copies are deep (the levels' rules are cloned).
    qvROIConfig(const qvROIConfig&) = default;
    qvROIConfig& operator=(const qvROIConfig&) = default;
    qvROIConfig(qvROIConfig&&) = default;
    qvROIConfig& operator=(qvROIConfig&&) = default;

    // Loads the file at path and reads it (ReadINI). 1 when the file was
    // loaded and read whole; 0 otherwise (a file that cannot be loaded, a
    // NonQualifiedUserValue without a digit), with a trace naming the file:
    // a run then has no commerce analysis.
    int Load(const char* path);
    // Writes the settings to the file at path (WriteINI), keeping the
    // comments and the order of its lines; the file is replaced whole
    // through a temporary file. 1 on success; 0, the old file left as it
    // was, when it cannot be written.
    int Save(const char* path);

    // Empties the campaigns and products (categories read are added to those
    // held), then reads the value of a non-qualified visitor, the campaigns,
    // the products and the categories, stopping at the first step that
    // fails; whatever happened, then makes the currency named by
    // CurrencySymbol current (an unknown name keeps the current one). 1 when
    // every step succeeded.
    int ReadINI(qvConfig* config);
    // Writes every key in the file's order: the value, the current
    // currency's name, then the campaigns, products and categories. 1, or 0
    // at the first profile that cannot be written.
    int WriteINI(qvConfig* config);

    qvMoney NonQualifiedUserValue;
    std::vector<qvROIAdCampaignProfile> AdCampaigns;
    std::vector<qvROIProductProfile> Products;
    std::vector<qvROICategoryProfile> Categories;
};

// "<analysis profile folder>Vendalux/Default.ini"; empty when the analysis
// profile folder is unknown.
std::string ROIConfig_FilePath();

// Narrows config to what one analysis profile includes. Each list is one of
// the profile's include lists (IncludeAdCampaigns, IncludeProductCategories,
// IncludeProducts): "*" first keeps all in file order, an empty (or null)
// list none, any other list the profiles whose ProfileID it names, in
// ascending ProfileID order and one profile of each id.
//   campaigns   by the campaign list;
//   categories  by the category list: with all, every category stays and the
//               products follow the product list; with none, every product
//               goes (the categories stay as read) and the product list is
//               not asked; listed, the listed categories stay and exactly the
//               products that are members of one of them (in ascending
//               ProfileID order), whatever the product list says.
void ROIConfig_ApplyIncludeLists(qvROIConfig* config, const FilterString* campaigns, const FilterString* categories,
                                 const FilterString* products);

ZAN_NAMESPACE_END
