// The configuration file registry: qvConfig files held by path for the
// life of the engine. The C functions (ConfigCache_*) are declared in
// include/zanthor/ConfigCache.h; this header adds what engine C++ needs.
#pragma once

#include <string>

#include "foundation/Flavor.h"
#include "zanthor/ConfigCache.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

// The form of a path that the registry holds it by: '\' read as '/', an
// existing file found whatever the case of its name, made absolute, with
// "." and ".." steps and symbolic links of existing folders resolved.
std::string CanonicalConfigPath(const std::string& path);

// The held object of a path, or null. Valid until the entry is closed or
// opened again.
qvConfig* ConfigCache_Find(const char* path);

ZAN_NAMESPACE_END
