// Enciphered credentials of the suite library, over platform/secret.
#include <cstring>
#include <string>

#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "platform/trace/Trace.h"

size_t QVUI_EncryptedSize(size_t length) {
    // prefix + Base64 of (nonce 24 + tag 16 + text) + NUL
    size_t binary = 24 + 16 + length;
    // Base64 turns every 3 bytes, or part of 3, into 4 characters. A text of 8 gives 48 bytes and
    // so 64 characters, plus the prefix and the NUL.
    return std::strlen(qv::secret::kPrefix) + 4 * ((binary + 2) / 3) + 1;
}

int QVUI_Encrypt(const char* text, int length, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    // Emptied first, so every later failure leaves an empty text.
    out[0] = '\0';
    if (!text || length <= 0) return 0;
    auto stored = qv::secret::Encrypt(std::string(text, static_cast<size_t>(length)));
    if (!stored || stored->size() + 1 > outSize) return 0;
    std::memcpy(out, stored->c_str(), stored->size() + 1);
    return static_cast<int>(stored->size());
}

int QVUI_Decrypt(const char* enciphered, char* out, int* length, int /*reserved*/) {
    if (!out || !length || *length <= 0) return 0;
    // *length is both input and output, so the room is saved before it is zeroed for the failure
    // returns.
    int room = *length;
    out[0] = '\0';
    *length = 0;
    if (!enciphered) return 0;
    auto clear = qv::secret::Decrypt(enciphered);
    // A clear text that does not fit is a failure and is not cut, unlike in QVUI_ReadEncrypt.
    if (!clear || clear->size() + 1 > static_cast<size_t>(room)) return 0;
    std::memcpy(out, clear->c_str(), clear->size() + 1);
    *length = static_cast<int>(clear->size());
    return 1;
}

// The cheap form test runs first; a text that passes it is fully deciphered, so the answer also
// depends on the key being available.
int QVUI_IsOurTwoFish(const char* text) {
    return text && qv::secret::HasStoredForm(text) && qv::secret::Decrypt(text).has_value();
}

int QVUI_WriteEncrypt(const char* section, const char* key, const char* file, const char* text) {
    if (!section || !key || !file) return 0;
    // An empty text is stored as an empty value, which QVUI_ReadEncrypt reads back as found and
    // empty.
    if (!text || !*text) return WritePrivateProfileString(section, key, "", file);
    auto stored = qv::secret::Encrypt(text);
    if (!stored) return 0;
    return WritePrivateProfileString(section, key, stored->c_str(), file);
}

int QVUI_ReadEncrypt(const char* section, const char* key, const char* file, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!section || !key || !file) return 0;
    auto value = qv::ini::Read(file, section, key);
    if (!value) return 0;
    if (value->empty()) return 1;
    if (!qv::secret::HasStoredForm(*value)) {
        // A credential still stored in clear: hand it out and store it enciphered.
        QVUI_BufCopy(out, value->c_str(), size);
        // A failed rewrite is only traced, because the caller already has the credential. The
        // trace names the place and not the value. After a successful rewrite the next read takes
        // the deciphering path below.
        if (!QVUI_WriteEncrypt(section, key, file, value->c_str()))
            qvTrace("cannot rewrite [%s] %s of %s in the enciphered form", section, key, file);
        return 1;
    }
    auto clear = qv::secret::Decrypt(*value);
    if (!clear) return 0;
    QVUI_BufCopy(out, clear->c_str(), size);
    return 1;
}
