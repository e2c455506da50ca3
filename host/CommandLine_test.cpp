// The command line as a user meets it: every option a command takes is
// described in its help, a bad option or value is named before the usage,
// help and version work from anywhere, and bad inputs give a message that
// says what is wrong with the exit status the help promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace command_line_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text with every run of blanks and line ends as one blank: a help's
// lines are wrapped to the width of a terminal.
std::string Flat(const std::string& text) {
    // A run such as "a \n   b" becomes "a b". One leading blank is kept, since the test for a
    // previous blank needs a character in flat.
    std::string flat;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n';
        if (blank && !flat.empty() && flat.back() == ' ') continue;
        flat += blank ? ' ' : c;
    }
    return flat;
}

std::string Fixture(const char* name) { return qvtest::FixturePath(std::string("logs/") + name); }

// Lines that hold no log: a binary head, NULs and carriage returns inside
// lines, so that the reader splits them into many pieces.
std::string BinaryBytes(int lines) {
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
        // The literal is split after \x7f because E is a hex digit and would otherwise be read as
        // part of the escape.
        bytes += "\x7f" "ELF\x02\x01\x01";
        for (int j = 0; j < 40; ++j) {
            // The remainder is 0 to 250, so the byte is 1 to 251 and never NUL; for i = 1 and j =
            // 2 it is 59 % 251 + 1 = 60.
            char c = static_cast<char>((i * 37 + j * 11) % 251 + 1);
            // A line end among the computed bytes becomes a tab, so each pass writes exactly one
            // line end and the tests can count on "20 lines read".
            bytes += c == '\n' ? '\t' : c;
        }
        // The length 18 is 4 + 1 + 4 + 1 + 8, with the NUL and the carriage return as one each.
        // Without it the string would end at the NUL.
        bytes += std::string("junk\0more\rand more", 18);
        bytes += "\n";
    }
    return bytes;
}

// Every command with its usage line, from the program's own help.
std::vector<std::pair<std::string, std::string>> CommandsAndUsages() {
    auto help = qvtest::RunQuorvane({"--help"});
    EXPECT_EQ(help.status, 0);
    std::vector<std::pair<std::string, std::string>> commands;
    std::istringstream lines(help.out);
    std::string line;
    // PrintProgramHelp writes each usage line as 17 blanks and "quorvane NAME USAGE". The marker
    // takes the last three of those blanks, so it is found at 14 and the first other character
    // stands at 14 + 3.
    const std::string marker = "   quorvane ";
    while (std::getline(lines, line)) {
        size_t at = line.find(marker);
        // Drops lines where something stands before the marker, such as a summary that mentions
        // the program.
        if (at == std::string::npos || line.find_first_not_of(' ') != at + 3) continue;
        std::string rest = line.substr(at + marker.size());
        size_t space = rest.find(' ');
        // The general lines "quorvane COMMAND --help" and "quorvane --version" pass the blank test
        // too. They are dropped here because what follows the program's name does not begin with a
        // lower-case letter.
        if (rest.empty() || rest[0] < 'a' || rest[0] > 'z') continue;
        // A command without a usage has no blank after its name: substr(0, npos) then takes the
        // whole rest and the usage is empty.
        commands.emplace_back(rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1));
    }
    return commands;
}

// The commands are taken from the program's help and not from a fixed list, so a newly registered
// command is covered without a change here.
TEST(CommandLine, EveryOptionOfAUsageIsDescribedInTheCommandsHelp) {
    auto commands = CommandsAndUsages();
    // Without this floor, a change in the help's layout that made the parser find nothing would
    // let the loop below pass without checking anything.
    ASSERT_GT(commands.size(), 40u);
    // An option counts only at the start of the usage or after a blank, "[" or "|", so a double
    // hyphen inside another word is not taken. Group 2 is the bare name: "[--dns[=1|2]]" yields
    // "--dns".
    const std::regex option("(^|[ \\[|])(--[a-z][a-z0-9-]*|-o)");
    for (const auto& [name, usage] : commands) {
        SCOPED_TRACE(name);
        auto help = qvtest::RunQuorvane({name, "--help"});
        ASSERT_EQ(help.status, 0) << help.err;
        // rfind with position 0 can match only at the start, so this asks whether the help begins
        // with the usage line.
        EXPECT_EQ(help.out.rfind("usage: quorvane " + name + " ", 0), 0u) << help.out;
        EXPECT_TRUE(Contains(help.out, "exit status: 0 done, 1 failed, 2 usage error")) << help.out;
        // An option the usage names but the command does not declare would
        // be refused as unknown.
        for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
            std::string word = (*it)[2];
            // The name must open an option line and end there: a blank follows a padded name or
            // one with a value, "[" a joined value, and a line end a long synopsis that fills its
            // own line. Thus "--to" is not satisfied by the line of "--totals".
            EXPECT_TRUE(Contains(help.out, "\n  " + word + " ") || Contains(help.out, "\n  " + word + "[") ||
                        Contains(help.out, "\n  " + word + "\n"))
                << word << " is not described:\n" << help.out;
        }
    }
}

TEST(CommandLine, TheHelpDescribesWhatTheOptionsMean) {
    auto analyze = qvtest::RunQuorvane({"analyze", "--help"});
    ASSERT_EQ(analyze.status, 0);
    // PrintWrapped may break any of these phrases at a blank, so they are looked for in the
    // flattened help.
    for (const char* part : {"--dns[=1|2]", "2 until the first client that is already a name", "--by-day",
                             "each UTC day", "--unsorted", "as the hits left them", "--realtime CODE",
                             "2 the last 15 minutes", "42 to 48"})
        EXPECT_TRUE(Contains(Flat(analyze.out), part)) << part << "\n" << analyze.out;
    auto monitor = qvtest::RunQuorvane({"monitor", "--help"});
    EXPECT_TRUE(Contains(monitor.out, "--type 1|2")) << monitor.out;
}

TEST(CommandLine, HelpFromAnywhereVersionAndTheManualPage) {
    // --help wins wherever it stands, even after a bad option.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"analyze", "p", "--rows", "5", "--help"}, {"analyze", "--bogus", "--help"},
          {"parse", "-h"}}) {
        // The second line holds an undeclared option and still exits 0, which requires the search
        // for --help to come before the options are checked.
        auto r = qvtest::RunQuorvane(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("usage: quorvane " + args[0] + " ", 0), 0u) << r.out;
    }
    // After "--" it is an argument.
    EXPECT_NE(qvtest::RunQuorvane({"parse", "--", "--help"}).status, 0);

    auto version = qvtest::RunQuorvane({"version"});
    // The "+ 1" keeps the line end for the exact comparison below. If there is no line end, npos +
    // 1 wraps to 0, first is empty and the assertion on the next line fails.
    std::string first = version.out.substr(0, version.out.find('\n') + 1);
    ASSERT_EQ(first.rfind("quorvane ", 0), 0u) << version.out;
    for (const char* flag : {"--version", "-V"}) {
        auto r = qvtest::RunQuorvane({flag});
        EXPECT_EQ(r.status, 0);
        // The flags print just the first line of what the version command prints, so the two texts
        // must change together.
        EXPECT_EQ(r.out, first) << flag;
    }
    auto bad = qvtest::RunQuorvane({"--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Contains(bad.err, "unknown option '--bogus'")) << bad.err;

    // The build writes the manual page from the same declarations.
    fs::path man = fs::path(qvtest::QuorvanePath()).parent_path().parent_path() / "share/man/man1/quorvane.1";
    // The page is looked for relative to the program: from PREFIX/bin/quorvane the two parent
    // steps lead to PREFIX, then down to share/man/man1. The test therefore needs a built tree
    // with that layout.
    ASSERT_TRUE(qvtest::FileExists(man.string())) << man;
    std::string page = qvtest::ReadFile(man.string());
    EXPECT_EQ(page.rfind(".TH QUORVANE 1 ", 0), 0u);
    EXPECT_TRUE(Contains(page, ".SS analyze\n"));
    // Roff() writes each hyphen as a backslash and a hyphen, so the option "--realtime" stands in
    // the page as "\-\-realtime".
    EXPECT_TRUE(Contains(page, ".B \\-\\-realtime CODE\n"));
    EXPECT_TRUE(Contains(page, ".SH EXIT STATUS\n"));
}

// One bad command line with the exit status it must give. The message is matched as a part of
// stderr, so a row may quote just the words that matter.
struct BadLine {
    std::vector<std::string> args;
    int status;
    std::string message;  // in stderr
};

TEST(CommandLine, ABadOptionOrValueIsNamedBeforeTheUsage) {
    // The rows take different ways out of ReadCommandLine: "--rows -1" takes "-1" as the value and
    // leaves the refusal to the check, while "--from" alone fails after all words are read. "-x"
    // is an argument to that reader, so its refusal has to come from a later step. Rows that
    // include "usage:" or a final line end also pin where the message stops.
    const std::vector<BadLine> cases = {
        {{"analyze", "--bogus", "x"}, 2, "quorvane analyze: unknown option '--bogus'\nusage: quorvane analyze "},
        {{"analyze", "p", "--from", "2024-03-01"}, 2, "quorvane analyze: --from needs --to\n"},
        {{"analyze", "p", "--to", "2024-03-01"}, 2, "quorvane analyze: --to needs --from\n"},
        {{"analyze", "p", "--rows", "abc"}, 2, "option '--rows': 'abc' is no row count (a number from 0 to 65535"},
        {{"analyze", "p", "--rows", "-1"}, 2, "'-1' is no row count"},
        {{"analyze", "p", "--rows"}, 2, "option '--rows' needs a value N\n"},
        {{"analyze", "p", "--realtime", "99"}, 2, "'99' is no realtime range code (the codes are 0 to 48: "},
        {{"analyze", "p", "--dns=3"}, 2, "'3' is no look-up mode (1: every client, 2: until"},
        {{"analyze", "p", "--totals=yes"}, 2, "option '--totals' takes no value"},
        {{"rows", "p", "TopPages", "--tables", "x"}, 2, "quorvane rows: unknown option '--tables'"},
        {{"parse", "--bogus", "x.log"}, 2, "quorvane parse: unknown option '--bogus'"},
        {{"parse", "-x", "x.log"}, 2, "quorvane parse: unknown option '-x'"},
        {{"monitor", "connect", "--typ", "1", "h", "1"}, 2, "quorvane monitor: unknown option '--typ'"},
        {{"secret", "enc", "--bogus"}, 2, "quorvane secret: unknown option '--bogus'"},
        {{"tables", "--set-limit", "TopDocuments"}, 2, "option '--set-limit' needs two values TABLE LIMIT\n"},
    };
    for (const BadLine& c : cases) {
        std::string line;
        // The joined words name the failing row in the trace, since all rows share the assertions
        // below.
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto r = qvtest::RunQuorvane(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        // A refused command line must leave standard output empty, so that a script reading it
        // does not take an error for a result.
        EXPECT_EQ(r.out, "");
    }
}

// The two forms are compared with each other and not with a fixed date, so the test holds whatever
// text the order and separator produce. In the second form the lone "-" must be taken as the value
// of --sep and not as an argument.
TEST(CommandLine, AnOptionsValueMayFollowAnEqualsSign) {
    qvtest::TempDir dir;
    // The fixed time zone keeps the date of second 86400 independent of the machine's settings.
    auto joined = qvtest::RunQuorvane({"date", "--order=2", "--sep=-", "86400"}, {"TZ=UTC"});
    auto apart = qvtest::RunQuorvane({"date", "--order", "2", "--sep", "-", "86400"}, {"TZ=UTC"});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out, apart.out);
}

// Gives each test an application folder of its own that exists but is empty. googletest builds a
// new fixture object for each test, so files installed by one test are not seen by the next.
class BadInputs : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(app); }
    qvtest::TempDir dir;
    // Must stay below dir: members are initialised in the order of declaration, and this
    // initialiser uses dir.
    std::string app = dir / "app";
};

TEST_F(BadInputs, MissingFilesAndFoldersAreNamedWithTheSystemsReason) {
    // This path is never created. The rows add a suffix to it, so they cover a file that does not
    // exist as well as an application folder whose parent does not exist.
    const std::string missing = dir / "missing";
    const std::vector<BadLine> cases = {
        {{"parse", missing + ".log"}, 1, "quorvane parse: cannot open " + missing + ".log: No such file or directory"},
        {{"log-times", missing + ".log"}, 1, "cannot read " + missing + ".log: No such file or directory"},
        {{"ini", "get", missing + ".ini", "S", "K"}, 1, "quorvane ini: no file " + missing + ".ini"},
        {{"ini", "sections", missing + ".ini"}, 1, "quorvane ini: no file " + missing + ".ini"},
        {{"title", missing + ".htm"}, 1, "quorvane title: no file " + missing + ".htm"},
        {{"title", "file://" + missing + ".htm"}, 1, "quorvane title: no file " + missing + ".htm"},
        {{"db", "dump", missing + ".dat"}, 1, "cannot be opened (21): No such file or directory"},
        {{"analyze", "--app", missing + "/app", Fixture("combined.log")}, 1,
         "quorvane analyze: the application folder " + missing + "/app does not exist"},
        {{"analyze", "--app", missing + "/app", "00000001"}, 1,
         "the application folder " + missing + "/app does not exist"},
        {{"analyze", "--app", app, "/dev/null"}, 1, "/dev/null is not a regular file"},
        {{"analyze", "--app", app, dir.path()}, 1, "is not a log file but a folder"},
    };
    for (const BadLine& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        // HOME is set to the test's folder, so files that default to a place below the home folder
        // are not looked for in the account of whoever runs the tests.
        auto r = qvtest::RunQuorvane(c.args, {"HOME=" + dir.path()});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        // This pattern in a message would show that the device had been taken for a folder and
        // searched for logs.
        EXPECT_FALSE(Contains(r.err, "/dev/null/*")) << r.err;
    }
    // Creating "missing/app" with its parents would leave "missing" behind, so checking the parent
    // catches both folders at once.
    EXPECT_FALSE(fs::exists(missing)) << "an application folder in a missing folder is not made";
}

TEST_F(BadInputs, AFileWithoutALogLineIsSaidToBeOneAndMakesNoProfile) {
    const std::string binary = dir / "binary.log";
    // Each of the 20 lines ends in the one line end it holds, which is where the 20 in the
    // messages below comes from.
    qvtest::WriteFile(binary, BinaryBytes(20));

    auto parse = qvtest::RunQuorvane({"parse", "--quiet", binary});
    EXPECT_EQ(parse.status, 1);
    EXPECT_TRUE(Contains(parse.err, "no line of " + binary + " is in a known log format (20 lines read)"))
        << parse.err;
    // The status is 1, yet the counts are still printed: a file without records fails the command
    // but not the report of what was read.
    EXPECT_TRUE(Contains(parse.out, "lines read: 20\nrecords: 0\n")) << parse.out;
    size_t at = parse.out.find("unparsable lines: ");
    // Has to stop the test here, because at is used as an offset below and npos would make substr
    // throw.
    ASSERT_NE(at, std::string::npos) << parse.out;
    // 18 is the length of "unparsable lines: ". stoul stops at the first character that is no
    // digit, so the rest of the output does no harm. The reader may cut one line into several
    // pieces, but the count must go by lines and stay at 20 or less.
    EXPECT_LE(std::stoul(parse.out.substr(at + 18)), 20u) << "never more unparsable lines than lines read";

    auto analyze = qvtest::RunQuorvane({"analyze", "--app", app, binary});
    EXPECT_EQ(analyze.status, 1);
    EXPECT_TRUE(Contains(analyze.err, "no line of " + binary + " is in a known log format (20 lines read)"))
        << analyze.err;
    EXPECT_FALSE(Contains(analyze.err, "made the profile")) << analyze.err;
    bool anyProfile = false;
    // The whole tree is searched, so a profile left at any depth is found, not just one directly
    // in the application folder.
    for (const auto& entry : fs::recursive_directory_iterator(app))
        anyProfile = anyProfile || entry.path().extension() == ".wlp";
    EXPECT_FALSE(anyProfile);

    // A real log beside it is read, and the binary file costs nothing.
    auto both = qvtest::RunQuorvane({"analyze", "--app", app, "--totals", binary, Fixture("combined.log")});
    // One readable log is enough for status 0; the error above is for a run in which no line is
    // recognised.
    EXPECT_EQ(both.status, 0) << both.err;
}

TEST_F(BadInputs, AnUnknownLanguageOrStyleIsAnErrorListingTheKnownOnes) {
    const std::string log = Fixture("combined.log");
    auto language = qvtest::RunQuorvane({"analyze", "--app", app, log, "--lang", "klingon"});
    // An unknown name is a usage error (2), unlike a file that cannot be read (1).
    EXPECT_EQ(language.status, 2);
    EXPECT_TRUE(Contains(language.err, "quorvane analyze: no report language is named 'klingon' (the languages: "
                                       "english)"))
        << language.err;
    EXPECT_EQ(language.out, "");
    auto outside = qvtest::RunQuorvane({"analyze", "--app", app, log, "--lang", "../template/english"});
    // A path is refused as an unknown name even if it leads to an existing folder, so --lang
    // cannot step outside the set of languages.
    EXPECT_EQ(outside.status, 2) << outside.err;

    auto style = qvtest::RunQuorvane({"analyze", "--app", app, log, "--style", "NoSuchStyle"});
    EXPECT_EQ(style.status, 2);
    EXPECT_TRUE(Contains(style.err, "no report style is named 'NoSuchStyle' (the styles: Default, ")) << style.err;
    EXPECT_EQ(style.out, "");

    // The names that exist, in any case, are taken.
    auto known = qvtest::RunQuorvane({"analyze", "--app", app, log, "--lang", "English", "--style",
                                      "printer friendly", "--totals"});
    // "English" and "printer friendly" differ in case from the names the program lists, and must
    // still be found.
    EXPECT_EQ(known.status, 0) << known.err;
}

TEST_F(BadInputs, TheShippedDataNoticeComesOnce) {
    const std::string log = Fixture("combined.log");
    auto first = qvtest::RunQuorvane({"analyze", "--app", app, log, "--totals"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(Contains(first.err, "installed the shipped")) << first.err;
    // The second search starts one character after the first hit, so any further notice in the
    // same run is found, even when several files were copied.
    size_t at = first.err.find("installed the shipped");
    EXPECT_EQ(first.err.find("installed the shipped", at + 1), std::string::npos) << first.err;
    auto second = qvtest::RunQuorvane({"analyze", "--app", app, log, "--totals"});
    // The second run uses the same folder, where the first one has already put the files, so there
    // is nothing left to copy.
    EXPECT_FALSE(Contains(second.err, "installed the shipped")) << second.err;
}

// The notice belongs to the folder, not to the command: only a run that
// copies a file says so, and it names just the files it copied.
TEST_F(BadInputs, TheShippedDataNoticeComesOnlyWhenFilesAreCopied) {
    const std::string log = Fixture("combined.log");
    auto first = qvtest::RunQuorvane({"vocab", "--app", app});
    ASSERT_EQ(first.status, 0) << first.err;
    // The comma after style.ini shows that the first run names more than one file in a single
    // notice.
    EXPECT_TRUE(Contains(first.err, "installed the shipped style.ini, ")) << first.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"analyze", "--app", app, log, "--totals"},
          std::vector<std::string>{"vocab", "--app", app}}) {
        // Both commands run on the folder that vocab filled, so analyze must be silent too
        // although it has not run there before.
        auto again = qvtest::RunQuorvane(args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_FALSE(Contains(again.err, "installed the shipped")) << args[0] << ": " << again.err;
    }
    // A shipped file taken away is put back, and only it is named.
    fs::remove(fs::path(app) / "style.ini");
    auto restored = qvtest::RunQuorvane({"vocab", "--app", app});
    EXPECT_EQ(restored.status, 0) << restored.err;
    // " into " directly after the name proves that style.ini is the one file listed; the first run
    // had a comma in this place.
    EXPECT_TRUE(Contains(restored.err, "quorvane: installed the shipped style.ini into ")) << restored.err;
    EXPECT_TRUE(fs::exists(fs::path(app) / "style.ini"));
}

TEST(CommandLine, SecretsComeFromStandardInputOrTheEnvironment) {
    qvtest::TempDir dir;
    // The runs below share this key file. Text stored by the first one can be read by the later
    // ones only with the same key, and the user's default key file is left alone.
    const std::vector<std::string> env = {"QUORVANE_KEY_FILE=" + (dir / "secret.key")};
    // Standard input with "-".
    auto piped = qvtest::RunProgram(
        {"/bin/sh", "-c", "printf 'Hunter-2\\n' | \"$0\" secret enc -", qvtest::QuorvanePath()}, env);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Cuts the line end off, since the stored text goes on as an environment value and as an
    // argument.
    std::string stored = piped.out.substr(0, piped.out.find('\n'));
    EXPECT_FALSE(Contains(stored, "Hunter-2"));
    // The environment when no text is given (standard input is no terminal).
    std::vector<std::string> withSecret = env;
    withSecret.push_back("QUORVANE_SECRET=" + stored);
    // The word after the script becomes $0 in sh -c, so the program's path needs no quoting inside
    // the script. /dev/null as standard input is no terminal, so the command cannot stop to ask
    // and has to use QUORVANE_SECRET.
    auto fromEnv = qvtest::RunProgram({"/bin/sh", "-c", "\"$0\" secret dec </dev/null", qvtest::QuorvanePath()},
                                      withSecret);
    EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;
    EXPECT_EQ(fromEnv.out, "Hunter-2\n");
    // The argument form still works.
    auto argument = qvtest::RunQuorvane({"secret", "dec", stored}, env);
    EXPECT_EQ(argument.out, "Hunter-2\n");
    // Nothing at all is a usage error, not an empty secret.
    auto none = qvtest::RunProgram({"/bin/sh", "-c", "\"$0\" secret enc </dev/null", qvtest::QuorvanePath()}, env);
    // This run passes env and not withSecret. With no argument, no QUORVANE_SECRET added and no
    // terminal to ask on, the command has no source left.
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(Contains(none.err, "no text")) << none.err;
}

}  // namespace command_line_test
}  // namespace
