// Query profiles for the tests of the query analysis, made field by field.
#pragma once

#include <string>
#include <vector>

#include "customanalysis/QueryProfiles.h"

ZAN_NAMESPACE_BEGIN

struct QueryTestParameter {
    std::string name;
    std::string mapFile;
};

// A plain profile (or, with pattern, a pattern profile in wildcard form) on
// page with the parameters in order.
inline qvQueryProfile QueryTestProfile(const std::string& name, const std::string& page,
                                       const std::vector<QueryTestParameter>& parameters, bool pattern = false) {
    qvQueryProfile profile;
    profile.Header().SetName(name.c_str());
    profile.PageRule().SetURL(page.c_str());
    profile.IsRegExp = pattern ? 1 : 0;
    for (const QueryTestParameter& p : parameters) {
        qvQueryParameter parameter;
        parameter.SetName(p.name.c_str());
        parameter.SetMapFile(p.mapFile.c_str());
        profile.Parameters().push_back(parameter);
    }
    return profile;
}

ZAN_NAMESPACE_END
