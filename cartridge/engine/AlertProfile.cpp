/*
 * Loads and saves one alert profile as an INI file, with its alert configuration held in an owned
 * object. Read replaces the configuration, and Write creates an empty one if Clear has released
 * it. Both work on FileName, which a non-empty argument replaces.
 */
#include "cartridge/engine/AlertProfile.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "cartridge/engine/IniValues.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"

namespace qvm {
namespace {

constexpr const char* kProfile = "Profile";

}  // namespace

AlertProfile::AlertProfile(const std::string& file)
    : Alerts(std::make_unique<AlertConfig>()), ProfileID(static_cast<uint32_t>(std::time(nullptr))) {
    if (!file.empty()) Read(file);
}

// Alerts is null afterwards until Read or Write makes a new one; the description, type, versions
// and ProfileID keep their values.
void AlertProfile::Clear() {
    FileName.clear();
    Alerts.reset();
}

bool AlertProfile::SetFileName(const char* file) {
    if (file && *file) FileName = qv::fs::ToSlashes(file);
    return !FileName.empty();
}

bool AlertProfile::Read(const std::string& file) {
    // The path is copied before Clear(), which empties FileName and would otherwise lose the name
    // about to be read.
    std::string path = file.empty() ? FileName : qv::fs::ToSlashes(file);
    if (path.empty()) return false;
    Clear();
    FileName = path;
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    MajorVersion = GetInt(doc, kProfile, "MajorVersion", 1);
    MinorVersion = GetInt(doc, kProfile, "MinorVersion", 2);
    Description = GetText(doc, kProfile, "Description", "", kTextLength);
    Type = GetText(doc, kProfile, "Type", "", kTextLength);
    std::string id = GetText(doc, kProfile, "ProfileID", "", 99);
    // Without a stored id the profile keeps the one it had, for a new object the time of its
    // construction.
    if (!id.empty()) ProfileID = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10));
    Alerts = std::make_unique<AlertConfig>();
    bool inClear = false;
    Alerts->Read(doc, FileName, &inClear);
    // The configuration's reader can ask through the flag for the file to be written back at once,
    // under the FileName just set.
    if (inClear) Write();
    return true;
}

bool AlertProfile::Write(const std::string& file) {
    SetFileName(file.c_str());
    if (FileName.empty()) return false;
    if (!Alerts) Alerts = std::make_unique<AlertConfig>();
    bool written = true;
    bool saved = qv::ini::Update(
        FileName,
        [&](qv::ini::Document& doc) {
            SetUInt(doc, kProfile, "MajorVersion", 1);
            SetUInt(doc, kProfile, "MinorVersion", 2);
            SetText(doc, kProfile, "Description", Description);
            SetText(doc, kProfile, "Type", Type);
            SetUInt(doc, kProfile, "ProfileID", ProfileID);
            // The result is kept in written as well as returned, so that Write fails if either the
            // configuration or the saving of the file does.
            return written = Alerts->Write(doc);
        },
        0600);
    return written && saved;
}

void AlertProfile::DeleteFile() {
    if (!FileName.empty()) ::unlink(qv::fs::ResolvePath(FileName).c_str());
}

}  // namespace qvm
