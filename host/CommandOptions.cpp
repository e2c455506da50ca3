/*
 * Turns the words after a command's name into checked options and arguments, and writes the help
 * and the manual page from the same Option tables. ReadCommandLine does the parsing and fills a
 * CommandLine, which commands then query by option name. The wrappers around it differ in what
 * they print on failure: one kind names the fault and shows the usage, the other leaves both to
 * the caller. Since parser, help and manual page share the declarations, an option added to a
 * command's table appears in all three.
 */
#include "host/CommandOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text/Ascii.h"

namespace quorvane {
namespace {

// Pairs of a variable's name and its description, printed in this order by both the program help
// and the manual page. The table only documents: a variable is not read because it stands here.
const char* const kEnvironment[][2] = {
    {"QUORVANE_LIB_DIR", "folder holding the engine libraries (default: ../lib beside the program)"},
    {"QUORVANE_KEY_FILE", "key file for stored credentials (default: ~/.quorvane/secret.key)"},
    {"QUORVANE_FTP_PASSWORD",
     "the password of 'quorvane upload' (else it is asked on the terminal), and of a remote log that "
     "'quorvane profile create' is given as ftp://USER@HOST/... or http://USER@HOST/..."},
    {"QUORVANE_SECRET", "the text of 'quorvane secret' when none is given (else it is asked on the terminal)"},
    {"QUORVANE_CONN", "the ODBC connection text of 'odbc' and 'warehouse' when --conn is left out"},
    {"QUORVANE_TRACE", "'stderr' or a file that receives debug traces"},
    {"QUORVANE_STRINGS", "the host text file (default: the English texts shipped with the program)"},
    {"QUORVANE_SYSTEM_PROFILE", "an INI whose [intl] section gives the system's date order and separators"},
    {"QUORVANE_APPDATA",
     "the shipped report vocabulary, language file and styles (default: ../share/quorvane/appdata beside "
     "the program's folder) that vocab and style copy into an application folder lacking them"},
};

using qv::text::StartsWith;

// "[=V]": a value that may only follow the name joined by '='.
bool JoinedValue(const Option& option) { return option.value && option.value[0] == '['; }

// What an option that lacks its value needs: "a value N", "two values
// TABLE LIMIT".
std::string ValueNames(const Option& option) {
    // The option's value must not be null here, since it is appended as text; an option with a
    // second value therefore needs a first one too.
    if (option.second) return std::string("two values ") + option.value + " " + option.second;
    return std::string("a value ") + option.value;
}

// The pointer leads into command.options and is valid as long as that vector is left unchanged.
const Option* FindOption(const Command& command, const std::string& name) {
    for (const Option& option : command.options)
        if (name == option.name) return &option;
    return nullptr;
}

// Roff text: backslashes and hyphens escaped, a line never beginning with a
// control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A dot or apostrophe at the start of a line would make roff read the text as a request. The
    // zero-width \& in front prevents that, so ".x" becomes "\&.x".
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Writes text in lines of at most width columns, the first after what the
// caller wrote, every further one indented by indent columns.
void PrintWrapped(FILE* out, const std::string& text, size_t indent, size_t width) {
    // Counting starts at indent because the caller has already filled the line up to that column.
    size_t column = indent, at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        // The 1 is the blank before the word. With width 100, a word of 10 letters at column 89
        // ends exactly at 100 and stays; at column 90 it moves to the next line. The first word of
        // a line is written even if it is too long, so the loop always advances.
        if (!first && column + 1 + word.size() > width) {
            std::fprintf(out, "\n%*s", static_cast<int>(indent), "");
            column = indent;
            first = true;
        }
        std::fprintf(out, "%s%s", first ? "" : " ", word.c_str());
        column += (first ? 0 : 1) + word.size();
        first = false;
        at = end + 1;
    }
    std::fprintf(out, "\n");
}

constexpr size_t kHelpWidth = 100;
// The column where the help text begins in PrintCommandHelp: 2 blanks, 22 for the synopsis and 1
// blank. It has to change together with the formats there.
constexpr size_t kOptionColumn = 25;

}  // namespace

const char* const kExitStatusText = "0 done, 1 failed, 2 usage error (a bad command line)";

bool CommandLine::Has(const char* name) const {
    for (const auto& [option, value] : given_)
        if (option == name) return true;
    return false;
}

// The last one given wins: "--rows 5 --rows 9" yields "9". The fallback stands only when the
// option is absent; a switch, or "--dns" without a value, yields an empty text.
std::string CommandLine::Value(const char* name, const std::string& fallback) const {
    std::string found = fallback;
    for (const auto& [option, value] : given_)
        if (option == name) found = value;
    return found;
}

std::vector<std::string> CommandLine::Values(const char* name) const {
    std::vector<std::string> values;
    for (const auto& [option, value] : given_)
        if (option == name) values.push_back(value);
    return values;
}

// seconds_ runs parallel to given_, one entry for each option given, so the same index serves
// both. As in Value, the last one wins.
std::string CommandLine::Second(const char* name, const std::string& fallback) const {
    std::string found = fallback;
    for (size_t i = 0; i < given_.size(); ++i)
        if (given_[i].first == name) found = seconds_[i];
    return found;
}

// True as well when no option was given at all.
bool CommandLine::GivesOnly(std::initializer_list<std::string_view> names) const {
    for (const auto& [option, value] : given_)
        if (std::find(names.begin(), names.end(), option) == names.end()) return false;
    return true;
}

// Reads the words in one pass, then checks which options need each other. Besides options and
// arguments it keeps words_, the line in a uniform spelling, and argumentPlaces_, the index in
// words_ of each argument. On failure why says what is wrong, and line holds just what was read
// before that point, so it must not be used.
bool ReadCommandLine(const Command& command, const std::vector<std::string>& args, CommandLine* line,
                     std::string* why) {
    *line = CommandLine{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            // The places are worked out before words_ grows, and the 1 skips the "--", which goes
            // into words_ but not into arguments_. With two words read so far, "-- a b" gives the
            // places 3 and 4.
            for (size_t at = i + 1; at < args.size(); ++at)
                line->argumentPlaces_.push_back(line->words_.size() + 1 + (at - i - 1));
            line->arguments_.insert(line->arguments_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            line->words_.insert(line->words_.end(), args.begin() + static_cast<long>(i), args.end());
            line->ended_ = true;
            break;
        }
        std::string name = word, joined;
        bool hasJoined = false;
        // Only words that begin with "--" are split, so an argument such as KEY=VALUE stays whole.
        // The first "=" divides: "--sep==" gives the value "=".
        if (size_t eq = word.find('='); StartsWith(word, "--") && eq != std::string::npos) {
            name = word.substr(0, eq);
            joined = word.substr(eq + 1);
            hasJoined = true;
        }
        const Option* option = FindOption(command, name);
        if (!option) {
            // An undeclared word with a single hyphen, such as "-x", passes on as an argument. A
            // command that does not want such arguments has to refuse them itself, as
            // RunClassifyHost does.
            if (StartsWith(word, "--") || FindOption(command, word)) {
                *why = "unknown option '" + name + "'";
                return false;
            }
            line->argumentPlaces_.push_back(line->words_.size());
            line->arguments_.push_back(word);
            line->words_.push_back(word);
            continue;
        }
        std::string value;
        if (!option->value) {
            if (hasJoined) {
                *why = "option '" + name + "' takes no value";
                return false;
            }
        } else if (JoinedValue(*option)) {
            // The next word is left alone: in "--dns 1" the value stays empty and "1" is an
            // argument.
            value = joined;
        } else if (hasJoined) {
            value = joined;
        } else if (i + 1 < args.size()) {
            // Takes the next word whatever it looks like, even with a leading hyphen, so "--rows
            // -1" reaches the check as "-1" and is refused there.
            value = args[++i];
        } else {
            *why = "option '" + name + "' needs " + ValueNames(*option);
            return false;
        }
        std::string second;
        // The second value comes from the following word even when the first was joined:
        // "--set-limit=TABLE LIMIT" is accepted.
        if (option->second) {
            if (i + 1 >= args.size()) {
                *why = "option '" + name + "' needs " + ValueNames(*option);
                return false;
            }
            second = args[++i];
        }
        // A bare "--dns" is valid without a value, so its check runs only when a value was joined;
        // otherwise the check would get an empty text.
        if (option->check && (option->value && (!JoinedValue(*option) || hasJoined))) {
            std::string refused;
            if (!option->check(value, &refused)) {
                *why = "option '" + name + "': " + refused;
                return false;
            }
        }
        line->given_.emplace_back(option->name, value);
        // Pushed for every option, with an empty text where there is no second value, because
        // Second relies on equal indexes in both lists.
        line->seconds_.push_back(second);
        // An option with an optional value keeps its joined form, since as two words the value
        // would turn into an argument. Others are split, so "--rows=5" is recorded as "--rows" and
        // "5".
        if (JoinedValue(*option)) {
            line->words_.push_back(word);
        } else {
            line->words_.push_back(option->name);
            if (option->value) line->words_.push_back(value);
            if (option->second) line->words_.push_back(second);
        }
    }
    // Done after the loop because the needed option may stand on either side: "--to B --from A" is
    // as good as the other order.
    for (const auto& [name, value] : line->given_) {
        const Option* option = FindOption(command, name);
        if (option->needs && !line->Has(option->needs)) {
            *why = name + " needs " + option->needs;
            return false;
        }
    }
    return true;
}

bool ReadCommandLineOrSayWhy(const Command& command, const std::vector<std::string>& args, CommandLine* line) {
    std::string why;
    if (ReadCommandLine(command, args, line, &why)) return true;
    // The reason goes out before the usage, so the user reads first what was wrong.
    std::fprintf(stderr, "quorvane %s: %s\n", command.name, why.c_str());
    UsageError(command);
    return false;
}

bool ReadCommandLineOrSayWhy(const char* name, const std::vector<std::string>& args, CommandLine* line) {
    const Command* command = FindCommand(name);
    if (!command) {
        UsageError(name);
        return false;
    }
    return ReadCommandLineOrSayWhy(*command, args, line);
}

// Prints nothing and drops the reason; the caller answers with its own usage error. Unless
// endTakesArguments is set, a "--" on the line makes it fail. The null test comes first because
// the name may not be registered.
bool ReadCheckedCommandLine(const char* name, const std::vector<std::string>& args, CommandLine* line,
                            bool endTakesArguments) {
    const Command* command = FindCommand(name);
    std::string why;
    return command && ReadCommandLine(*command, args, line, &why) && (endTakesArguments || !line->ended());
}

// Works on the plain words without knowing the options, so a "--help" in the place of an option's
// value counts as well.
bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& word : args) {
        if (word == "--") return false;
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

// Gives forms such as "--unsorted", "--dns[=1|2]" and "--set-limit TABLE LIMIT". The joined form
// gets no blank, as its value must follow the name directly.
std::string OptionSynopsis(const Option& option) {
    std::string text = option.name;
    if (!option.value) return text;
    if (JoinedValue(option)) return text + option.value;
    if (option.second) return text + " " + option.value + " " + option.second;
    return text + " " + option.value;
}

void PrintCommandHelp(const Command& command, FILE* out) {
    std::fprintf(out, "usage: quorvane %s %s\n  %s\n", command.name, command.usage, command.summary);
    if (!command.options.empty()) {
        std::fprintf(out, "\noptions:\n");
        for (const Option& option : command.options) {
            std::string synopsis = OptionSynopsis(option);
            // A synopsis of more than 22 columns gets a line of its own, and blanks fill the next
            // one so that the description starts in the same column as the others.
            if (synopsis.size() <= 22)
                std::fprintf(out, "  %-22s ", synopsis.c_str());
            else
                std::fprintf(out, "  %s\n  %-22s ", synopsis.c_str(), "");
            PrintWrapped(out, option.help, kOptionColumn, kHelpWidth);
        }
    }
    // Written here because --help is in no command's table: AsksForHelp recognises it for all of
    // them.
    std::fprintf(out, "  %-22s %s\n", "--help", "show this help");
    std::fprintf(out, "\nexit status: %s\n", kExitStatusText);
}

void PrintProgramHelp(FILE* out) {
    std::fprintf(out,
                 "quorvane: web-log analysis, streaming-media analysis and service monitoring\n"
                 "\n"
                 "usage: quorvane COMMAND [ARGS...]\n"
                 "       quorvane COMMAND --help   (every option of the command)\n"
                 "       quorvane --version | -V\n"
                 "\n"
                 "commands:\n");
    // The second line of each entry, blanks followed by "quorvane NAME USAGE", is what
    // CommandsAndUsages in CommandLine_test.cpp parses, so its layout cannot change alone.
    for (const auto& command : Commands())
        std::fprintf(out, "  %-12s %s\n  %-12s   quorvane %s %s\n", command.name, command.summary, "", command.name,
                     command.usage);
    std::fprintf(out, "\nenvironment:\n");
    for (const auto& entry : kEnvironment) {
        // A name of up to 20 characters is padded to a column. QUORVANE_FTP_PASSWORD has 21, so
        // its text follows after two blanks.
        if (std::strlen(entry[0]) <= 20)
            std::fprintf(out, "  %-20s %s\n", entry[0], entry[1]);
        else
            std::fprintf(out, "  %s  %s\n", entry[0], entry[1]);
    }
    std::fprintf(out, "\nexit status: %s\n", kExitStatusText);
}

// Text from the tables goes through Roff(), while the fixed text below carries its escapes already
// and must not be escaped again.
void PrintManPage(FILE* out) {
    std::fprintf(out, ".TH QUORVANE 1 \"\" \"quorvane %s\" \"User Commands\"\n", QV_VERSION);
    std::fprintf(out,
                 ".SH NAME\nquorvane \\- web\\-log analysis, streaming\\-media analysis and service monitoring\n"
                 ".SH SYNOPSIS\n.B quorvane\n.I COMMAND\n[\\fIARGS\\fR...]\n.br\n.B quorvane\n.I COMMAND\n"
                 ".B \\-\\-help\n.br\n.B quorvane \\-\\-version\n"
                 ".SH DESCRIPTION\nEach command below reads its options and arguments in any order;\n"
                 ".B \\-\\-help\nanywhere on a command line shows that command's help.\n"
                 ".SH COMMANDS\n");
    for (const auto& command : Commands()) {
        std::fprintf(out, ".SS %s\n.B quorvane %s\n%s\n.PP\n%s\n", Roff(command.name).c_str(),
                     Roff(command.name).c_str(), Roff(command.usage).c_str(), Roff(command.summary).c_str());
        for (const Option& option : command.options)
            std::fprintf(out, ".TP\n.B %s\n%s\n", Roff(OptionSynopsis(option)).c_str(), Roff(option.help).c_str());
    }
    std::fprintf(out, ".SH ENVIRONMENT\n");
    for (const auto& entry : kEnvironment) std::fprintf(out, ".TP\n.B %s\n%s\n", entry[0], Roff(entry[1]).c_str());
    std::fprintf(out,
                 ".SH EXIT STATUS\n.TP\n.B 0\ndone\n.TP\n.B 1\nfailed (the message on standard error says why)\n"
                 ".TP\n.B 2\nusage error: a bad command line (the usage follows the message)\n"
                 ".TP\n.B 130\ninterrupted (Ctrl\\-C)\n");
}

// Accepts a decimal number from low to high, both included. out may be null for a mere check and
// is written only on success.
bool CheckNumber(const std::string& value, long low, long high, long* out) {
    if (value.empty() || value[0] == '+' || value[0] == ' ') return false;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would make a good number fail.
    errno = 0;
    char* end = nullptr;
    long number = std::strtol(value.c_str(), &end, 10);
    // end points at the first character not read, so "12x" fails on the x.
    if (*end || errno || number < low || number > high) return false;
    if (out) *out = number;
    return true;
}

// An Option check: 0 and 65535 pass, 65536 does not. The text in why follows the option's name in
// the message that ReadCommandLine builds.
bool CheckRowCount(const std::string& value, std::string* why) {
    if (CheckNumber(value, 0, 65535, nullptr)) return true;
    *why = "'" + value + "' is no row count (a number from 0 to 65535; 0: every row)";
    return false;
}

}  // namespace quorvane
