// A named e-mail or pager alert profile: a reusable e-mail or pager alert
// setting kept in a numbered file "lertNNNN.rap" of the data folder and named
// by file from monitor profiles (their Alert_Email_List and
// Alert_Pager_List).
//
// The file: [Profile] MajorVersion (1), MinorVersion (2), Description, Type
// ("EMAIL" or "PAGER"), ProfileID ("%u"), then the sections of its alert
// configuration, of which only the e-mail or the pager part is used. It is
// written in one piece (created with mode 0600: the pager part holds
// passwords).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cartridge/alerts/AlertConfig.h"

namespace qvm {

class AlertProfile {
public:
    static constexpr size_t kTextLength = 255;

    // A new profile (an empty alert configuration, ProfileID the current
    // calendar time); with a file, read from it.
    explicit AlertProfile(const std::string& file = "");
    AlertProfile(const AlertProfile&) = delete;
    AlertProfile& operator=(const AlertProfile&) = delete;

    // An empty file means the current FileName; false when there is none.
    bool Read(const std::string& file = "");
    // With a file, SetFileName first; false without a FileName or when the
    // file cannot be written (a credential that cannot be enciphered leaves
    // the old file as it was).
    bool Write(const std::string& file = "");
    void DeleteFile();
    // Ignores a null or empty text; whether a FileName is set.
    bool SetFileName(const char* file);
    // Frees FileName and the alert configuration.
    void Clear();

    const std::string& GetDescription() const { return Description; }
    void SetDescription(const char* text) { Description = std::string(text ? text : "").substr(0, kTextLength); }
    void SetType(const char* text) { Type = std::string(text ? text : "").substr(0, kTextLength); }

    std::unique_ptr<AlertConfig> Alerts;
    std::string Description;
    std::string Type;
    uint32_t ProfileID;
    int32_t MajorVersion = 1;
    int32_t MinorVersion = 2;
    std::string FileName;
};

}  // namespace qvm
