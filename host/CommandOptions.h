// The option reader of the host's commands. Each command declares the
// options it takes (host/Command.h); the reader checks a command line
// against them, names what is wrong, and hands the command its options and
// the other words in order. The same declarations give each command's help
// and the program's man page.
//
// A line is read word by word: a word that names a declared option is that
// option (with the next word as its value when it takes one, "--NAME=V"
// where the value may be joined, and the word after the value as its second
// value when it takes two); any other word beginning with "--" is an
// unknown option; every other word (also "-" and negative numbers) is an
// argument of the command. After a word "--" every word is an argument.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Command.h"

namespace quorvane {

// The exit statuses every command uses.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A command line read against a command's options.
class CommandLine {
public:
    // The options given, in order: the name as declared, and the value
    // ("" for a switch; for an optional "=V" value, what followed '=').
    const std::vector<std::pair<std::string, std::string>>& given() const { return given_; }
    // The words that are no option, in order.
    const std::vector<std::string>& arguments() const { return arguments_; }
    // Where each argument stands in words(), in the same order.
    const std::vector<size_t>& argumentPlaces() const { return argumentPlaces_; }
    // The whole line in its plain form: each option's value as the word
    // after it ("--from=X" becomes "--from" "X"), the words after "--" as
    // they are (with the "--").
    const std::vector<std::string>& words() const { return words_; }

    bool Has(const char* name) const;
    // The value of the last one of that name, or fallback.
    std::string Value(const char* name, const std::string& fallback = {}) const;
    // Every value given to an option that may be repeated, in order.
    std::vector<std::string> Values(const char* name) const;
    // The second value of the last one of that name (an option that takes
    // two values), or fallback.
    std::string Second(const char* name, const std::string& fallback = {}) const;
    // True when every option given is one of names: the options a
    // sub-command takes of those its command declares.
    bool GivesOnly(std::initializer_list<std::string_view> names) const;
    // True when a word "--" ended the options.
    bool ended() const { return ended_; }

private:
    friend bool ReadCommandLine(const Command&, const std::vector<std::string>&, CommandLine*, std::string*);
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> seconds_;  // beside given_: each one's second value, or ""
    std::vector<std::string> arguments_;
    std::vector<size_t> argumentPlaces_;
    std::vector<std::string> words_;
    bool ended_ = false;
};

// Reads args against the command's options. False, with what is wrong in
// *why ("unknown option '--bogus'", "option '--rows' needs a value N",
// "option '--set-limit' needs two values TABLE LIMIT", "--from needs --to", a refused value and what is accepted), when a word
// is an option the command does not take, an option lacks its value, a
// value is refused, or an option is given without the one it needs.
bool ReadCommandLine(const Command& command, const std::vector<std::string>& args, CommandLine* line,
                     std::string* why);

// ReadCommandLine for a command's run: on failure writes
// "quorvane NAME: WHY" and the usage to stderr. False then (exit 2).
bool ReadCommandLineOrSayWhy(const Command& command, const std::vector<std::string>& args, CommandLine* line);
bool ReadCommandLineOrSayWhy(const char* name, const std::vector<std::string>& args, CommandLine* line);

// ReadCommandLine for the run of the registered command of that name, whose
// line the program has checked already (host/main.cpp), writing nothing:
// the command says a usage error its own way. False also when a word "--"
// ended the options, unless endTakesArguments: for a command none of whose
// arguments begins with "--".
bool ReadCheckedCommandLine(const char* name, const std::vector<std::string>& args, CommandLine* line,
                            bool endTakesArguments = false);

// True when "--help" (or "-h") is a word of the line before any "--".
bool AsksForHelp(const std::vector<std::string>& args);

// The option as the help writes it: "--rows N", "--dns[=1|2]", "--totals",
// "--set-limit TABLE LIMIT".
std::string OptionSynopsis(const Option& option);

// Writes a command's help: its usage line, its summary, every option with
// what it does, and the exit statuses.
void PrintCommandHelp(const Command& command, FILE* out);
// Writes the program's help: every command with its summary and usage, the
// environment and the exit statuses.
void PrintProgramHelp(FILE* out);
// Writes the manual page (roff, section 1) of the program and every command.
void PrintManPage(FILE* out);

// The exit statuses as the help and the man page say them.
extern const char* const kExitStatusText;

// Value checks commands share. Each is false with why, naming what is
// accepted.
bool CheckNumber(const std::string& value, long low, long high, long* out);
bool CheckRowCount(const std::string& value, std::string* why);  // 0 to 65535

}  // namespace quorvane
