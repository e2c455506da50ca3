// quorvane secret: encipher and decipher stored credentials.
#include <cstdio>

#include "host/Command.h"
#include "host/SharedOptions.h"
#include "platform/secret/Secret.h"

namespace quorvane {
namespace {

int RunSecret(const std::vector<std::string>& args) {
    if (args.size() != 2) return UsageError("secret");
    const std::string& verb = args[0];
    const std::string& text = args[1];
    if (verb == "enc") {
        auto stored = qv::secret::Encrypt(text);
        if (!stored) {
            std::fprintf(stderr, "quorvane: %s\n", qv::secret::LastError().c_str());
            return 1;
        }
        std::printf("%s\n", stored->c_str());
        return 0;
    }
    if (verb == "dec" || verb == "check") {
        auto clear = qv::secret::Decrypt(text);
        if (!clear) {
            std::fprintf(stderr, "quorvane: refused: %s\n", qv::secret::LastError().c_str());
            return 1;
        }
        if (verb == "dec")
            std::printf("%s\n", clear->c_str());
        else
            std::printf("ok: a stored credential of this installation (key file %s)\n", qv::secret::KeyFile().c_str());
        return 0;
    }
    return UsageError("secret");
}

const std::vector<Option> kSecretOptions = {};

QUORVANE_COMMAND("secret", "enc|dec|check TEXT", "encipher a credential, or decipher/check a stored one", RunSecret, kSecretOptions);

}  // namespace
}  // namespace quorvane
