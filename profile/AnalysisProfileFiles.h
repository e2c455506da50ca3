// Where analysis profiles live and how new ones are named: the profile
// folder, a profile's file path, the next free profile name, and the
// creation and duplication of profile entries. Profile files are named with
// eight hexadecimal digits and the flavour's profile extension
// (00000001.wlp, 00000002.wlp, ...); a new name is one more than the largest
// one in the folder and is claimed by creating its file exclusively, so that
// no existing profile is ever replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// The folder of the analysis profiles: the module INI value [defaults]
// profilepath (at most 259 characters) when it is not empty, else the
// engine's data-files folder; in the streaming-media engine the data folder
// given to ZAN_Register (the data-files folder before registration). '\' is
// turned into '/' and the text ends with '/'.
std::string ProfileFolder();

// The profile's file: ProfileFolder() + Name + "." + Extension.
std::string ProfileFilePath(const AnalysisProfile& profile);

// The number a profile file name stands for: the name must be exactly eight
// hexadecimal digits (either case), "." and the extension (compared without
// regard to ASCII case); any other name has none.
std::optional<uint32_t> ProfileNumberOf(std::string_view fileName, std::string_view extension);

// A name for a new profile file.
struct ProfileFileName {
    std::string name;       // eight upper-case hexadecimal digits
    std::string extension;  // the flavour's profile extension
    std::string path;       // folder + name + "." + extension
};

// The next free name in folder (ending with a separator): one more than the
// largest profile number of the folder's files (sub-folders and other names
// ignored), or 1 for none; after FFFFFFFF the lowest number no file has.
// Nothing is created. Nullopt only when every number is taken.
std::optional<ProfileFileName> NextProfileFileName(const std::string& folder);

// Like NextProfileFileName, and claims the name by creating its file, empty,
// with exclusive creation: a name whose file appears meanwhile (in any letter
// case) is passed over, so an existing profile is never replaced. Answers
// true with the claimed name in *out. False when no file could be created
// (errno holds the reason; for a missing folder ENOENT); *out then holds the
// name last tried, when there was one.
bool ClaimProfileFileName(const std::string& folder, ProfileFileName* out);

// Removes a file made by ClaimProfileFileName while it is still empty, so an
// operation that fails after claiming leaves nothing behind.
void ReleaseClaimedProfileFile(const std::string& path);

// Writes a profile's file; answers 1 when the file was written completely.
using ProfileWriter = int (*)(AnalysisProfile* profile);

// Creating a profile entry (ZAN_CreateZanthEntry, which passes WriteZanthFile
// as write): claims the next free name (into Name and Extension), gives a
// profile without filters an include filter named Flavor::kDefaultFilterName,
// then writes the file with write.
// Answers ZANTHENTRY_OK, or ZANTHENTRY_FAILED when no name could be claimed,
// the filter could not be made or the write failed; the claimed file is
// removed again then, and the record keeps the name it was given.
uint16_t CreateZanthEntry(AnalysisProfile* profile, ProfileWriter write);

// ZAN_DuplicateZanthEntry (see include/zanthor/AnalysisProfile.h).
uint16_t DuplicateZanthEntry(const AnalysisProfile* source, AnalysisProfile* target);

ZAN_NAMESPACE_END
