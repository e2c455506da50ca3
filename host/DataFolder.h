// The data folder the commands that keep files between runs use (mirrored
// logs, the page-title cache): the one given, else ~/.quorvane/data/.
#pragma once

#include <string>

namespace quorvane {

// ~/.quorvane/data/, made when missing (mode 0700: mirrored logs and page
// titles are the user's); empty when there is no home folder.
std::string DefaultDataFolder();

// folder made absolute, ending in '/' and made when missing, or
// DefaultDataFolder() when folder is empty; empty when there is none.
std::string KeptDataFolder(const std::string& folder);

}  // namespace quorvane
