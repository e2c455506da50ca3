// quorvane secret: encipher and decipher stored credentials.
//
//   secret enc|dec|check [TEXT|-]
//
// TEXT on the command line shows in the process list and the shell
// history: "-" reads it from standard input (a prompt without echo on a
// terminal), and without TEXT it is $QUORVANE_SECRET, else asked on the
// terminal.
//
// Exit status: 0 done, 1 refused or failed, 2 usage error.
#include <cstdio>
#include <optional>

#include "host/Command.h"
#include "host/SecretInput.h"
#include "host/SharedOptions.h"
#include "platform/secret/Secret.h"

namespace quorvane {
namespace {

constexpr const char* kName = "secret";

int RunSecret(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, args, &line)) return kExitUsage;
    const std::vector<std::string>& words = line.arguments();
    if (words.empty() || words.size() > 2) return UsageError(kName);
    const std::string& verb = words[0];
    if (verb != "enc" && verb != "dec" && verb != "check") return UsageError(kName);
    std::optional<std::string> read = ReadSecret(words.size() == 2 ? &words[1] : nullptr, "QUORVANE_SECRET",
                                                 verb == "enc" ? "Text to encipher" : "Stored credential");
    if (!read) {
        std::fprintf(stderr, "quorvane secret: no text (give TEXT, - for standard input, or $QUORVANE_SECRET)\n");
        return UsageError(kName);
    }
    const std::string& text = *read;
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

QUORVANE_COMMAND("secret", "enc|dec|check [TEXT|-]",
                 "encipher a credential, or decipher/check a stored one (TEXT from standard input with -, else "
                 "$QUORVANE_SECRET or a prompt)", RunSecret, kSecretOptions);

}  // namespace
}  // namespace quorvane
