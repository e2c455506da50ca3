#include "cartridge/engine/EventLogFilter.h"

#include "cartridge/engine/IniValues.h"

namespace qvm {

std::string EventLogFilter::SectionName(const char* name) {
    return std::string("EVL_") + (name && *name ? name : "Default");
}

int EventLogFilter::Read(const qv::ini::Document& doc, const char* name) {
    const std::string section = SectionName(name);
    Param1 = GetText(doc, section, "Param1", "", kParamLength);
    Param2 = GetText(doc, section, "Param2", "", kParamLength);
    BoolOp = GetInt(doc, section, "BoolOp", 0);
    StrOp1 = GetInt(doc, section, "StrOp1", 0);
    StrOp2 = GetInt(doc, section, "StrOp2", 0);
    DataField1 = GetInt(doc, section, "DataField1", 0);
    DataField2 = GetInt(doc, section, "DataField2", 0);
    Enabled = GetInt(doc, section, "Enabled", 0);
    return 1;
}

int EventLogFilter::Write(qv::ini::Document& doc, const char* name) const {
    const std::string section = SectionName(name);
    SetText(doc, section, "Param1", Cut(Param1, kParamLength));
    SetText(doc, section, "Param2", Cut(Param2, kParamLength));
    SetUInt(doc, section, "BoolOp", static_cast<uint32_t>(BoolOp));
    SetUInt(doc, section, "StrOp1", static_cast<uint32_t>(StrOp1));
    SetUInt(doc, section, "StrOp2", static_cast<uint32_t>(StrOp2));
    SetUInt(doc, section, "DataField1", static_cast<uint32_t>(DataField1));
    SetUInt(doc, section, "DataField2", static_cast<uint32_t>(DataField2));
    SetUInt(doc, section, "Enabled", static_cast<uint32_t>(Enabled));
    return 1;
}

int EventLogFilter::Read(const std::string& file, const char* name) {
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    return Read(doc, name);
}

int EventLogFilter::Write(const std::string& file, const char* name) const {
    qv::ini::Update(file, [&](qv::ini::Document& doc) {
        Write(doc, name);
        return true;
    });
    return 1;
}

}  // namespace qvm
