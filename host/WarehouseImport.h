// The import of a profile's logs into a warehouse data set, a sub-command
// of quorvane warehouse.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// quorvane warehouse import; args[0] is "import".
int RunWarehouseImport(const std::vector<std::string>& args);

}  // namespace quorvane
