/*
 * Checks how %%NAME%% tokens are expanded in alert texts and in recovery command lines, and how
 * event times are written. Facts() supplies one sample failure that the alert tests turn into an
 * AlertTokenList, while the command tests fill a MonitorProfile and expand from it into a caller's
 * buffer. The two expanders differ on the same input: an unknown token vanishes from an alert but
 * stays, upper-cased, in a command, and recovery stages count from 0 in one and from 1 in the
 * other.
 */
#include "cartridge/alerts/AlertTokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"

namespace {

using namespace qvm;

// Runs a test under a fixed time zone and puts the old one back.
class FixedZone {
public:
    explicit FixedZone(const char* zone) {
        // The old value is copied into old_ before setenv runs, because the pointer from getenv
        // need not survive a change of the environment.
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~FixedZone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string old_;
    // Tells a TZ that was unset from one that was set to an empty text; old_ is empty in both
    // cases, but they are restored differently.
    bool had_ = false;
};

// No recovery stage or attempt is set, so the case that expects "0/0" reads the defaults of
// AlertFacts.
AlertFacts Facts() {
    AlertFacts f;
    f.ProfileDesc = "Shop front";
    f.Host = "web01";
    f.TypeName = "HTTP";
    f.Port = 8080;
    f.Up = false;
    f.EventName = "Device Failed";
    // Holds a token and a backslash followed by "n" on purpose: both must come out unchanged when
    // the message is inserted as a value.
    f.EventMessage = "refused: %%HOST_NAME%% \\n";
    return f;
}

TEST(AlertTokens, ExpandsTokensAndEscapesByTheTemplateRules) {
    const AlertTokenList list(Facts());
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"%%host_name%%", "web01"},                       // names are case-folded
        {"%%HOST_NAME%% on %%Port%%", "web01 on 8080"},
        {"is %%MONITOR_STATE%%", "is DOWN"},
        {"%%NO_SUCH_TOKEN%%x", "x"},                      // unknown: nothing
        {"a %%HOST_NAME", "a "},                          // unclosed: the rest is dropped
        {"end %%", "end "},
        {"5% of %%PORT%%", "5% of 8080"},                 // a single "%" stays
        {"100%", "100%"},
        {"\\%%%PORT%%", "%8080"},                         // an escaped "%" never opens a token
        {"one\\r\\ntwo", "one\r\ntwo"},
        {"tab\\tquote\\\"back\\\\", "tab\tquote\"back\\"},
        {"trailing\\", "trailing\\"},
        {"%%HOST_NAME%x%%!", "web01!"},                   // a single "%" inside the token ends its name
        {"%%PORT%%%%PORT%%", "80808080"},
        {"%%RECOVERY_STAGE%%/%%RECOVERY_ATTEMPT%%", "0/0"},
        {"%%MONITOR_EVENT_MESSAGE%%", "refused: %%HOST_NAME%% \\n"},  // values are not expanded again
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(ExpandAlertTokens(c.templ, list), c.expected);
    }
}

TEST(AlertTokens, ALongValueInAShortTemplateIsReturnedWhole) {
    AlertFacts facts = Facts();
    // The value has 5004 characters against a template of 27, so a result sized by the template
    // would lose the ":end" tail.
    facts.EventMessage = std::string(5000, 'm') + ":end";
    EXPECT_EQ(ExpandAlertTokens("[%%MONITOR_EVENT_MESSAGE%%]", AlertTokenList(facts)), "[" + facts.EventMessage + "]");
}

TEST(AlertTokens, TheListHoldsTwelveEntriesAndLooksNamesUpExactly) {
    AlertFacts facts = Facts();
    facts.Up = true;
    facts.EventMessage = "a:b";
    const AlertTokenList list(facts);
    ASSERT_EQ(list.entries().size(), 12u);
    EXPECT_STREQ(FindAlertToken(list, "MONITOR_DEVICE"), "web01");
    EXPECT_STREQ(FindAlertToken(list, "MONITOR_STATE"), "UP");
    EXPECT_STREQ(FindAlertToken(list, "MONITOR_EVENT_MESSAGE"), "a:b");  // only the first ":" separates
    // The case folding that lets %%host_name%% expand in a template is not part of the lookup, and
    // a prefix such as "HOST" is no match either.
    EXPECT_EQ(FindAlertToken(list, "host_name"), nullptr);
    EXPECT_EQ(FindAlertToken(list, "HOST"), nullptr);
}

TEST(AlertTokens, TimeTextIsLocalTimeWrittenFieldByField) {
    {
        FixedZone zone("UTC0");
        // 1980 begins at 315532800; the remaining 93835 seconds are one day, 2 hours, 3 minutes
        // and 55 seconds.
        EXPECT_EQ(AlertTimeText(315626635u), "Wed Jan 02 02:03:55 1980");
    }
    {
        FixedZone zone("EST5");
        // EST5 lies five hours behind UTC, so a moment 5 * 3600 seconds later shows the same local
        // time.
        EXPECT_EQ(AlertTimeText(315626635u + 5 * 3600), "Wed Jan 02 02:03:55 1980");
        EXPECT_EQ(AlertTimeText(0).size(), 24u);  // before 1970 here: still an entry
    }
}

TEST(AlertTokens, RecoveryCommandsKnowSixTokensCountedFromOne) {
    MonitorProfile profile;
    profile.SetDescription("Database");
    profile.GetSettings()->SetHostName("db01");
    profile.GetSettings()->SetPort(5432);
    // Both numbers are stored counting from 0, so 0 and 2 must read "stage 1 try 3" in the
    // command.
    profile.GetRecovery()->LastRecoveryAction = 0;
    profile.GetRecovery()->LastRecoveryActionAttempt = 2;
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"restart %%host_name%% %%bogus%%", "restart db01 %%BOGUS%%"},
        {"stage %%RECOVERY_STAGE%% try %%RECOVERY_ATTEMPT%%", "stage 1 try 3"},
        {"%%PROFILE_DESC%%:%%PORT%%", "Database:5432"},
        {"C:\\bin\\fix.exe 50%", "C:\\bin\\fix.exe 50%"},  // backslashes have no meaning here
        {"x %%port", "x %%PORT"},                           // unclosed: copied upper-cased
    };
    char out[2048];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(ExpandRecoveryCommand(profile, c.templ, out, sizeof out), 0);
        EXPECT_STREQ(out, c.expected);
    }
    // The same stage reads 0 in an alert and 1 in a command line.
    AlertFacts facts;
    facts.RecoveryStage = profile.GetRecovery()->LastRecoveryAction;
    EXPECT_EQ(ExpandAlertTokens("%%RECOVERY_STAGE%%", AlertTokenList(facts)), "0");
}

TEST(AlertTokens, RecoveryCommandsNeverWritePastTheBuffer) {
    MonitorProfile profile;
    profile.SetDescription("A description too long for the rest");
    char out[12];
    std::memset(out, 'Z', sizeof out);
    // Only 10 of the 12 bytes are offered, which leaves out[10] as a guard. Nine characters and
    // the terminator fit: "go " takes three and " now a" the other six.
    ExpandRecoveryCommand(profile, "go %%PROFILE_DESC%% now and more", out, 10);
    EXPECT_STREQ(out, "go  now a");  // the value that does not fit is left out
    EXPECT_EQ(out[10], 'Z');
    // An unknown token is copied as plain text, so it is cut at the ninth character, unlike a
    // known value, which is left out whole.
    ExpandRecoveryCommand(profile, "%%NOT_ONE_OF_THE_SIX%%", out, 10);
    EXPECT_EQ(std::strlen(out), 9u);
    EXPECT_EQ(out[10], 'Z');
}

}  // namespace
