// Credentials in the cartridge's INI files (passwords, SNMP community names),
// read and written in the suite library's enciphered form on a document.
// Never trace or show the clear text.
#pragma once

#include <string>
#include <string_view>

#include "platform/ini/IniDocument.h"

namespace qvm {

// The clear text of a stored credential, cut to maxLength characters; empty
// when the key is missing, empty, or does not decipher (changed, or made with
// another key: the damage goes to the trace, never the value). A value still
// in clear text is returned as it is and *inClear is set, so that the caller
// rewrites the file in the stored form.
std::string ReadSecret(const qv::ini::Document& doc, std::string_view section, std::string_view key,
                       size_t maxLength, bool* inClear);
// The same for a value already read.
std::string DecodeSecret(std::string_view value, size_t maxLength, bool* inClear);
// Writes the stored form of text (an empty text is written empty). False
// when no stored form can be made (no key file); nothing is written then.
bool WriteSecret(qv::ini::Document& doc, std::string_view section, std::string_view key, std::string_view text);

}  // namespace qvm
