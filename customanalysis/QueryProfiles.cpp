#include "customanalysis/QueryProfiles.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/FileUtilities.h"
#include "foundation/qvConfig.h"
#include "platform/trace/Trace.h"
#include "profile/NamedProfileFiles.h"
#include "profile/NamedProfileSelection.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFolder = "DynamicPages";
constexpr const char* kCountKey = "QueryProfileCount";
constexpr int kCurrentVersion = 2;

std::string SectionOf(int index) { return "QueryProfile" + std::to_string(index); }

bool SetText(char* field, const char* text) {
    if (!text || std::strlen(text) >= qvQueryParameter::kTextSize) return false;
    std::strcpy(field, text);
    return true;
}

// Reads a parameter text into a field of a fresh parameter; a text that is
// too long leaves the field empty and is traced. False for such a text.
template <class Setter>
bool ReadParameterText(qvConfig* config, const std::string& section, const std::string& key, qvQueryParameter* p,
                       Setter set) {
    std::string text = config->GetString(key, std::string(), section);
    if ((p->*set)(text.c_str())) return true;
    qvTrace("query profiles: [%s] %s is %zu characters long (at most %zu are kept); it is not taken",
            section.c_str(), key.c_str(), text.size(), qvQueryParameter::kTextSize - 1);
    return false;
}

// A parameter from the keys name, map and display (display may be null): a
// name is needed (an empty one skips the parameter, and so does one that is
// too long); a map file or display name that is too long stays empty. A
// text is kept up to a NUL byte, so a name that begins with one is empty.
void ReadParameter(qvConfig* config, const std::string& section, const std::string& name, const std::string& map,
                   const char* display, std::vector<qvQueryParameter>* parameters) {
    qvQueryParameter parameter;  // a fresh holder for every parameter
    if (!ReadParameterText(config, section, name, &parameter, &qvQueryParameter::SetName)) return;
    if (parameter.GetName()[0] == '\0') return;
    ReadParameterText(config, section, map, &parameter, &qvQueryParameter::SetMapFile);
    if (display) ReadParameterText(config, section, display, &parameter, &qvQueryParameter::SetDisplayParm);
    parameters->push_back(parameter);
}

// Parameters named beyond the keys a section has cannot have been written:
// a larger count is not followed.
int BoundedCount(qvConfig* config, const std::string& section, int count) {
    if (count <= 0) return 0;
    auto it = config->sections().find(section);
    size_t keys = it == config->sections().end() ? 0 : it->second.size();
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(count), keys));
}

}  // namespace

bool qvQueryParameter::SetName(const char* text) { return SetText(Name, text); }
bool qvQueryParameter::SetDisplayParm(const char* text) { return SetText(DisplayParm, text); }
bool qvQueryParameter::SetMapFile(const char* text) { return SetText(MapFile, text); }

bool qvQueryProfile::ReadINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    if (!header_.ReadINI(config, section)) return false;
    int version = config->GetInt("ProfileVersion", 0, section);
    if (version == 0) return false;
    parameters_.clear();
    if (version == 1) {
        std::string page = config->GetString("Page", std::string(), section);
        if (page.empty()) return false;
        pageRule_.SetURL(page.c_str());
        ReadParameter(config, section, "Parameter", "MapFile", nullptr, &parameters_);
        IsRegExp = 0;
        return true;
    }
    pageRule_.ReadINI(config, index, section, "");
    IsRegExp = config->GetInt("IsRegExp", 0, section) != 0 ? 1 : 0;
    int count = BoundedCount(config, section, config->GetInt("NumParams", 0, section));
    for (int j = 0; j < count; ++j) {
        const std::string number = std::to_string(j);
        const std::string display = "DisplayParm" + number;
        ReadParameter(config, section, "Parameter" + number, "MapFile" + number, display.c_str(), &parameters_);
    }
    return true;
}

bool qvQueryProfile::WriteINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    if (!header_.WriteINI(config, section) || !config->SetInt("ProfileVersion", kCurrentVersion, section))
        return false;
    pageRule_.WriteINI(config, index, section, "");
    config->SetInt("IsRegExp", IsRegExp ? 1 : 0, section);
    config->SetInt("NumParams", static_cast<int>(parameters_.size()), section);
    for (size_t j = 0; j < parameters_.size(); ++j) {
        const std::string number = std::to_string(j);
        config->SetString("Parameter" + number, parameters_[j].GetName(), section);
        config->SetString("MapFile" + number, parameters_[j].GetMapFile(), section);
        config->SetString("DisplayParm" + number, parameters_[j].GetDisplayParm(), section);
    }
    return true;
}

std::string QueryProfilesFilePath() { return NamedProfilesFilePath(kFolder); }

bool QueryProfileList_LoadFile(const std::string& path, qvQueryProfileList* list) {
    return LoadNamedProfileFile(path, kCountKey, list, [](qvConfig* config, int index, qvQueryProfile* profile) {
        return profile->ReadINI(config, index);
    });
}

bool QueryProfileList_SaveFile(const std::string& path, qvQueryProfileList* list) {
    if (!list) return true;
    return SaveNamedProfileFile(path, kCountKey, *list);
}

int QueryProfileList_Load(qvQueryProfileList** list) {
    if (!list) return 0;
    delete *list;
    *list = nullptr;
    try {
        *list = new qvQueryProfileList;
    } catch (...) {
        return 0;
    }
    std::string path = QueryProfilesFilePath();
    return !path.empty() && QueryProfileList_LoadFile(path, *list) ? 1 : 0;
}

int QueryProfileList_Save(qvQueryProfileList* list) {
    if (!list) return 1;
    return SaveNamedProfilesOf(kFolder, kCountKey, *list) ? 1 : 0;
}

void QueryProfileList_Select(qvQueryProfileList* list, const FilterString* include) {
    SelectNamedProfiles(list, include, [](const qvQueryProfile& p) { return p.Header().GetID(); },
                        RepeatedIDs::kKeepFirst);
}

void QueryProfileList_Copy(qvQueryProfileList** out, const qvQueryProfileList* list) {
    if (!out) return;
    *out = list ? new qvQueryProfileList(*list) : new qvQueryProfileList;
}

void QueryProfileList_Free(qvQueryProfileList* list) { delete list; }

ZAN_NAMESPACE_END
