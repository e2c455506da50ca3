// Credentials at rest. A secret (a password, a data-source text with a
// password in it) is stored as "qv1:" followed by the Base64 form of a random
// nonce and the authenticated ciphertext (XSalsa20-Poly1305). The key is 32
// random bytes in a per-installation key file, created on first use with mode
// 0600. There is no built-in key.
#pragma once

#include <optional>
#include <string>

namespace qv::secret {

inline constexpr const char* kPrefix = "qv1:";

// The key file in use: the one set with SetKeyFile, else $QUORVANE_KEY_FILE,
// else ~/.quorvane/secret.key.
std::string KeyFile();
// Uses another key file from now on ("" returns to the default).
void SetKeyFile(const std::string& path);

// The stored form of a text, or nullopt when the key file can neither be read
// nor created (the reason goes to the trace sink and LastError()).
std::optional<std::string> Encrypt(const std::string& clear);

// The clear text of a stored form; nullopt when the text is not in the
// stored form, was changed, or was made with another key, or when there is
// no key file (only Encrypt makes one).
std::optional<std::string> Decrypt(const std::string& stored);

// True when the text has the stored form's prefix (it may still fail to
// authenticate).
bool HasStoredForm(const std::string& text);

// Why the last Encrypt or Decrypt failed.
std::string LastError();

}  // namespace qv::secret
