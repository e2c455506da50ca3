/*
 * Moves credentials between a Document and clear text: writing enciphers before anything is set,
 * reading deciphers and then cuts to the caller's width. ReadSecret only looks up the value and
 * leaves the rest to DecodeSecret.
 */
#include "cartridge/engine/IniSecrets.h"

#include "platform/secret/Secret.h"
#include "platform/trace/Trace.h"

namespace qvm {

std::string DecodeSecret(std::string_view value, size_t maxLength, bool* inClear) {
    if (value.empty()) return {};
    std::string text(value);
    if (!qv::secret::HasStoredForm(text)) {
        // Set to true but never to false here, so the caller clears the flag first and may share
        // it between several reads.
        if (inClear) *inClear = true;
        return text.substr(0, maxLength);
    }
    auto clear = qv::secret::Decrypt(text);
    if (!clear) {
        qvTrace("qvm_alrt: a stored credential does not decipher with this installation's key");
        return {};
    }
    return clear->substr(0, maxLength);
}

std::string ReadSecret(const qv::ini::Document& doc, std::string_view section, std::string_view key,
                       size_t maxLength, bool* inClear) {
    auto value = doc.Get(section, key);
    return value ? DecodeSecret(*value, maxLength, inClear) : std::string();
}

bool WriteSecret(qv::ini::Document& doc, std::string_view section, std::string_view key, std::string_view text) {
    if (text.empty()) {
        doc.Set(section, key, "");
        return true;
    }
    auto stored = qv::secret::Encrypt(std::string(text));
    if (!stored) return false;
    doc.Set(section, key, *stored);
    return true;
}

}  // namespace qvm
