// The exported currencies and commerce settings (include/zanthor/Commerce.h).
// No exception leaves an export.
#include <cstring>
#include <memory>
#include <string>

#include "commerce/ROIConfig.h"
#include "customanalysis/QualificationExport.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "zanthor/Commerce.h"

namespace {

// The cast checks nothing, so the handle must be one that ZAN_Commerce_Load returned and that has
// not been freed. Null stays null, and the callers test for it.
zan::qvROIConfig* SettingsOf(void* settings) { return static_cast<zan::qvROIConfig*>(settings); }

// Valid indexes run from 0 to size - 1. The sign is tested before the cast, which would turn a
// negative index into a huge one.
template <class List>
bool HasIndex(const List& list, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

void CopyHeader(const zan::qvProfileHeader& header, uint64_t* id, char* idText, char* name, size_t nameSize) {
    *id = header.GetID();
    // No size is passed on here, so the caller's idText must have room for the whole id text; only
    // the name is bounded.
    header.IDToText(idText);
    QVUI_BufCopy(name, header.GetName(), nameSize);
}

// Answers the text's full length without the terminator, whether or not it fitted or out was
// given. A caller can pass null to learn the length and then offer length + 1 bytes; an answer of
// size or more means the text did not fit, as with 10 characters for a size of 8.
int32_t CopyText(const std::string& text, char* out, int32_t size) {
    if (out && size > 0) QVUI_BufCopy(out, text.c_str(), static_cast<size_t>(size));
    return static_cast<int32_t>(text.size());
}

// Null when the settings are null or either index is out of range. The pointer leads into the
// settings' own lists, so it must not be kept beyond a change to them or their release.
const zan::qvROILevel* LevelOf(void* settings, int32_t product, int32_t level) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config || !HasIndex(config->Products, product)) return nullptr;
    const auto& levels = config->Products[static_cast<size_t>(product)].Levels;
    return HasIndex(levels, level) ? &levels[static_cast<size_t>(level)] : nullptr;
}

}  // namespace

// --- Currencies --------------------------------------------------------------

int32_t ZAN_Currency_Select(const char* name) {
    // The first argument of Guarded is what the export answers when the lambda throws, so 0 covers
    // failure by exception too.
    return qv::Guarded(0, [&] { return zan::Currency_Select(name); });
}

int32_t ZAN_Currency_Get(int32_t index, ZanCurrency* out) {
    if (!out) return 0;
    return qv::Guarded(0, [&] {
        // An index of -1 asks for the current currency. The row actually used is reported in
        // Index, so the caller learns which one that was.
        const int32_t row = index == -1 ? zan::Currency_Current() : index;
        const zan::qvCurrency* currency = zan::Currency_Row(row);
        if (!currency) return 0;
        // Cleared only once the row is known to exist, so an unknown index leaves the caller's
        // struct untouched.
        std::memset(out, 0, sizeof *out);
        out->Index = row;
        QVUI_BufCopy(out->Country, currency->Country, sizeof out->Country);
        QVUI_BufCopy(out->Name, currency->Name, sizeof out->Name);
        QVUI_BufCopy(out->Symbol, currency->Symbol, sizeof out->Symbol);
        return 1;
    });
}

int32_t ZAN_Currency_ParseValue(const char* text, double* amount) {
    if (!amount) return 0;
    return qv::Guarded(0, [&] {
        // Parsing starts from the caller's amount and the result is stored only on success, so a
        // text that cannot be read leaves *amount alone.
        zan::qvMoney money(*amount);
        const int read = zan::Currency_ParseValue(&money, text);
        if (read) *amount = money.Amount();
        return read;
    });
}

int32_t ZAN_Currency_SettingsText(double amount, char* out, int32_t size) {
    return qv::Guarded(0, [&] { return CopyText(zan::Currency_SettingsText(zan::qvMoney(amount)), out, size); });
}

int32_t ZAN_Currency_FormatValue(double amount, char* out, int32_t size) {
    return qv::Guarded(0, [&] { return CopyText(zan::Currency_FormatValue(zan::qvMoney(amount)), out, size); });
}

// --- Settings ----------------------------------------------------------------

void* ZAN_Commerce_Load(int32_t* loaded) {
    // Set before the guarded part, so an exception there still leaves a defined 0.
    if (loaded) *loaded = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        auto config = std::make_unique<zan::qvROIConfig>();
        const std::string path = zan::ROIConfig_FilePath();
        const int ok = path.empty() ? 0 : config->Load(path.c_str());
        // A failed load is reported here alone: the settings object is returned all the same, and
        // null means that an exception was caught. The caller therefore has to look at loaded as
        // well as the pointer.
        if (loaded) *loaded = ok;
        // Until this point the unique_ptr frees the object if anything throws; from here the
        // caller owns it and must hand it to ZAN_Commerce_Free.
        return config.release();
    });
}

void ZAN_Commerce_Free(void* settings) {
    // Deleting null does nothing, so a null handle needs no test.
    qv::Guarded([&] { delete SettingsOf(settings); });
}

int32_t ZAN_Commerce_Save(void* settings) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config) return 0;
    return qv::Guarded(0, [&] {
        const std::string path = zan::ROIConfig_FilePath();
        // Writes to the path ROIConfig_FilePath gives now, the same source that loading uses; with
        // no path the answer is 0 and nothing is saved.
        return path.empty() ? 0 : config->Save(path.c_str());
    });
}

void ZAN_Commerce_ApplyIncludeLists(void* settings, FilterString* campaigns, FilterString* categories,
                                    FilterString* products) {
    qv::Guarded([&] { zan::ROIConfig_ApplyIncludeLists(SettingsOf(settings), campaigns, categories, products); });
}

int32_t ZAN_Commerce_Get(void* settings, ZanCommerceSettings* out) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config || !out) return 0;
    return qv::Guarded(0, [&] {
        std::memset(out, 0, sizeof *out);
        out->NonQualifiedUserValue = config->NonQualifiedUserValue.Amount();
        // The three counts bound the index arguments of the campaign, product and category calls,
        // which accept 0 to count - 1.
        out->CampaignCount = static_cast<int32_t>(config->AdCampaigns.size());
        out->ProductCount = static_cast<int32_t>(config->Products.size());
        out->CategoryCount = static_cast<int32_t>(config->Categories.size());
        return 1;
    });
}

int32_t ZAN_Commerce_GetCampaign(void* settings, int32_t index, ZanCommerceCampaign* out) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config || !out || !HasIndex(config->AdCampaigns, index)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvROIAdCampaignProfile& c = config->AdCampaigns[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        CopyHeader(c.Header(), &out->ProfileID, out->IDText, out->ProfileName, sizeof out->ProfileName);
        out->StartTime = c.StartTime.Value();
        out->EndTime = c.EndTime.Value();
        // A time of -1 gives an empty day text here, unlike the 00/00/0000 that the settings file
        // holds for it.
        QVUI_BufCopy(out->FirstDay, zan::ROIDate_Text(c.StartTime).c_str(), sizeof out->FirstDay);
        QVUI_BufCopy(out->LastDay, zan::ROIDate_Text(c.EndTime).c_str(), sizeof out->LastDay);
        out->Cost = c.Cost.Amount();
        out->IDMethod = c.IDMethod;
        QVUI_BufCopy(out->Referrer, c.Referrer(), sizeof out->Referrer);
        QVUI_BufCopy(out->EntryPage, c.EntryPage(), sizeof out->EntryPage);
        QVUI_BufCopy(out->ImagePath, c.ImagePath(), sizeof out->ImagePath);
        return 1;
    });
}

int32_t ZAN_Commerce_GetProduct(void* settings, int32_t index, ZanCommerceProduct* out) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config || !out || !HasIndex(config->Products, index)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvROIProductProfile& p = config->Products[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        CopyHeader(p.Header(), &out->ProfileID, out->IDText, out->ProfileName, sizeof out->ProfileName);
        // Bounds the level argument of ZAN_Commerce_GetLevel and ZAN_Commerce_GetLevelRule for
        // this product.
        out->LevelCount = static_cast<int32_t>(p.Levels.size());
        return 1;
    });
}

int32_t ZAN_Commerce_GetLevel(void* settings, int32_t product, int32_t level, ZanCommerceLevel* out) {
    const zan::qvROILevel* l = LevelOf(settings, product, level);
    if (!l || !out) return 0;
    return qv::Guarded(0, [&] {
        std::memset(out, 0, sizeof *out);
        out->Rank = l->Rank;
        out->Value = l->Value.Amount();
        out->RequireAll = l->RequireAll;
        // Bounds j in ZAN_Commerce_GetLevelRule: with 3 qualifications, j may be 0, 1 or 2.
        out->QualificationCount = static_cast<int32_t>(l->size());
        return 1;
    });
}

int32_t ZAN_Commerce_GetLevelRule(void* settings, int32_t product, int32_t level, int32_t j, ZanQualification* out) {
    const zan::qvROILevel* l = LevelOf(settings, product, level);
    if (!l || !out || j < 0 || static_cast<size_t>(j) >= l->size()) return 0;
    return qv::Guarded(0, [&] {
        zan::DescribeQualification((*l)[static_cast<size_t>(j)], out);
        return 1;
    });
}

int32_t ZAN_Commerce_GetCategory(void* settings, int32_t index, ZanCommerceCategory* out) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config || !out || !HasIndex(config->Categories, index)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvROICategoryProfile& c = config->Categories[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        CopyHeader(c.Header(), &out->ProfileID, out->IDText, out->ProfileName, sizeof out->ProfileName);
        out->MemberCount = static_cast<int32_t>(c.Members.size());
        return 1;
    });
}

int32_t ZAN_Commerce_GetMember(void* settings, int32_t category, int32_t m, uint64_t* id, char* idText) {
    zan::qvROIConfig* config = SettingsOf(settings);
    if (!config || !id || !idText || !HasIndex(config->Categories, category)) return 0;
    const auto& members = config->Categories[static_cast<size_t>(category)].Members;
    // Must come before std::advance, since stepping past the end of the members is undefined.
    if (m < 0 || static_cast<size_t>(m) >= members.size()) return 0;
    return qv::Guarded(0, [&] {
        auto it = members.begin();
        // std::advance suits any iterator kind, but goes one step at a time where the container
        // has no random access.
        std::advance(it, m);
        // A member is stored as a bare id, so a temporary header is used to format it; the text
        // then has the same form as the IDText of a campaign, product or category.
        zan::qvProfileHeader header;
        header.SetID(*it);
        *id = *it;
        header.IDToText(idText);
        return 1;
    });
}
