/*
 * Keeps the path of the settings file and stamps version 1.1 into a file whose MinorVersion is
 * missing or below 1.
 */
#include "cartridge/engine/CartridgeIniFile.h"

#include "cartridge/engine/IniValues.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

bool CartridgeIniFile::Open(const std::string& path) {
    if (!SetPath(path)) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(path_, &doc);
    // A file at 1 or above is left untouched, so a later start does not rewrite it.
    if (GetInt(doc, "General", "MinorVersion", 0) >= 1) return true;
    qv::ini::Update(path_, [](qv::ini::Document& file) {
        SetUInt(file, "General", "MajorVersion", 1);
        SetUInt(file, "General", "MinorVersion", 1);
        return true;
    });
    return true;
}

bool CartridgeIniFile::SetPath(const std::string& path) {
    path_ = path;
    return !path_.empty();
}

}  // namespace qvm
