// Reading a warehouse data set back and browsing data sources, data sets
// and servers: sub-commands of quorvane warehouse.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// quorvane warehouse read | sources | sets | servers | test | choose;
// args[0] is the sub-command.
int RunWarehouseBrowse(const std::vector<std::string>& args);

// Decodes a value of a reply text: each '%' and the two hexadecimal digits
// after it become that byte.
std::string DecodeReplyValue(const std::string& value);

}  // namespace quorvane
