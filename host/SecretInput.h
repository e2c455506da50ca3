// Secrets the commands take (passwords, credentials, connection texts that
// may hold a password) without putting them in the process list or the
// shell's history: from an environment variable, from standard input, or
// from a prompt on the terminal. The command-line form stays for scripts
// that use it.
#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Reads a line from the terminal without echo after writing prompt to
// stderr; empty when standard input is no terminal.
std::string PromptPassword(const std::string& prompt);

// The secret a command line gives as given:
//   "-"       read from standard input: a prompt without echo on a
//             terminal, else its first line (without the line end);
//   no value  (given null) the environment variable envName when set, else
//             as "-" when standard input is a terminal; nullopt otherwise;
//   any other text the secret itself.
// what names the secret in the prompt ("the connection text").
std::optional<std::string> ReadSecret(const std::string* given, const char* envName, const char* what);

// The connection text of --conn: ReadSecret with $QUORVANE_CONN. A text given
// on the command line that holds a password ("Pwd=" or "Password=" with a
// value, any case) is used, with a warning on stderr ("quorvane COMMAND:
// ...") that points to "--conn -".
std::optional<std::string> ReadConnectionText(const char* command, const std::string* given);

}  // namespace quorvane
