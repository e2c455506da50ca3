// The pages by modem against the simulated modem and paging service on a
// pseudo-terminal, with a stepping clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SerialPort.h"
#include "platform/ini/IniDocument.h"
#include "platform/serial/Serial.h"
#include "tests/support/ModemSimulator.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;
using qvtest::ModemScript;
using qvtest::ModemSimulator;

// The delivery keeps its own control characters in an unnamed namespace, so the tests spell them
// again to build the expected logins and blocks byte by byte.
constexpr char STX = 0x02, ETX = 0x03, ESC = 0x1b;
// Compared byte for byte with the end of the received text, so a change to what the hang-up writes
// must be repeated here.
const std::string kHangUp = "+++\r+++\rATH0\r";

// Whether what the simulator received ends with the hang-up. The modem's
// thread may still be reading the last bytes: a hang-up is waited for a
// while, its absence only briefly.
bool HungUp(const ModemSimulator& sim, bool expected) {
    // Real time, not the stepping clock: the simulator reads on its own thread and needs actual
    // milliseconds to catch up. A hang-up that is expected gets up to 5 s; one that must be absent
    // costs a test only 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(expected ? 5000 : 100);
    for (;;) {
        // The simulator keeps the bytes before it reads them as commands:
        // the hang-up has come once it also took the ATH0.
        const std::string received = sim.Received();
        // The size test must come first: with fewer bytes than the hang-up the unsigned
        // subtraction would wrap round, and compare would throw.
        const bool hungUp = received.size() >= kHangUp.size() &&
                            received.compare(received.size() - kHangUp.size(), kHangUp.size(), kHangUp) == 0 &&
                            sim.Hangups() > 0;
        // The result is tested before the deadline, so a hang-up seen in the last round still
        // counts.
        if (hungUp || std::chrono::steady_clock::now() >= deadline) return hungUp;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// An event copied out of the sink, so that its text can be compared after the page has ended.
struct Notice {
    AlertWindow window;
    int32_t kind;
    std::string text;
};

// Watches the notices and runs the clock; each test makes its simulator.
class ModemPageTest : public ::testing::Test {
protected:
    // The clock, the sink and the flags are global, so each test sets them afresh. ServiceRunning
    // has to be true: InitialiseModem gives up after its first wait when it is false, even if "OK"
    // came.
    void SetUp() override {
        SetSerialClockForTesting(&clock_);
        SetAlertNoticeSinkForTesting([this](const AlertNoticeEvent& e) {
            // Events of kind 0 are left out, which lets a test count the stored notices exactly.
            if (e.kind != 0) notices_.push_back({e.window, e.kind, e.text});
        });
        ServiceRunning = true;
        TestCancelFlag = false;
        PagerCancelFlag = false;
    }
    // The clock and the sink's captured "this" belong to the fixture, so both are taken out before
    // it is destroyed; a later notice would otherwise reach a dead object.
    void TearDown() override {
        SetSerialClockForTesting(nullptr);
        SetAlertNoticeSinkForTesting(nullptr);
        ServiceRunning = false;
        PagerCancelFlag = false;
    }
    // An alphanumeric pager by modem on the simulator's line.
    static PagerAlert AlphaPager(const ModemSimulator& sim) {
        // The dash in the identifier and the line break in the message are there to be removed: a
        // block that shows "1234" and "Disk downon web1" proves that both clean-ups ran. The dial
        // and initialisation strings stay at the defaults, which the tests see as ATDT and ATZ.
        PagerAlert pager;
        pager.SetPortName(sim.path().c_str());
        pager.SetAlphaNumeric();
        pager.SetModemDelivery();
        pager.SetNumber("5551234");
        pager.SetPagerID("12-34");
        pager.SetMessage("Disk down\r\non web1");
        pager.SetProfileName("Router");
        return pager;
    }
    // The texts of one kind as the status list window saw them.
    std::vector<std::string> Texts(int32_t kind) const {
        std::vector<std::string> out;
        // Outside a test page a notice reaches two windows; without the window condition its text
        // would be listed twice.
        for (const Notice& n : notices_)
            if (n.kind == kind && n.window == AlertWindow::kStatusList) out.push_back(n.text);
        return out;
    }
    std::string LastProgress() const {
        // Gives an empty text when there was no progress, since back() on an empty vector is
        // undefined.
        const auto p = Texts(StatusNotice::kProgress);
        return p.empty() ? "" : p.back();
    }

    qvtest::SteppingClock clock_;
    std::vector<Notice> notices_;
};

// The reference run: the default simulator accepts the page, and the commands, login, block, final
// bytes and notices are compared with what SendAlphaPage should produce.
TEST_F(ModemPageTest, AnAcceptedPageSendsOneBlockAndHangsUp) {
    ModemSimulator sim;
    ASSERT_TRUE(sim.ok());
    PagerAlert pager = AlphaPager(sim);
    EXPECT_TRUE(pager.SendAlphaPage());

    // Initialised, dialled, logged in without a password.
    const auto commands = sim.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "ATZ");
    EXPECT_EQ(commands[1], "ATDT5551234");
    // The login is written with a CR after it; the simulator's list holds it without one.
    EXPECT_EQ(sim.Logins(), std::vector<std::string>{std::string(1, ESC) + "PG1"});
    // The identifier as digits, the message without its line breaks.
    const std::string body = std::string(1, STX) + "1234\rDisk downon web1\r" + ETX;
    // Three checksum characters and the terminating NUL, which the concatenation into the expected
    // block relies on.
    char checksum[4];
    PagerAlert::TapChecksum(body.data(), body.size(), checksum);
    EXPECT_EQ(sim.Blocks(), std::vector<std::string>{body + checksum + "\r"});
    // SendAlphaPage cleans the pager's own fields, not copies, so the caller finds the shortened
    // identifier and message afterwards.
    EXPECT_EQ(pager.PagerID, "1234");
    EXPECT_EQ(pager.Message, "Disk downon web1");
    // The end, then the hang-up.
    EXPECT_TRUE(HungUp(sim, true));
    // EOT and CR must stand directly before the hang-up. The search is reliable only because
    // HungUp has already waited for the last bytes.
    EXPECT_NE(sim.Received().find(std::string("\x04\r") + kHangUp), std::string::npos);

    EXPECT_EQ(Texts(StatusNotice::kError), std::vector<std::string>{});
    // The list is compared whole, so order matters as well as wording. The wait for the
    // confirmation ends in three dots here; with TestMode set it ends in two.
    const std::vector<std::string> progress = {"Initializing " + pager.PortName + ".",
                                               "Initializing Modem...",
                                               "Dialing Service Provider.",
                                               "Logging In...",
                                               "Preparing to send page.",
                                               "Sending page...",
                                               "Waiting for Confimation...",
                                               "Page successfully sent"};
    EXPECT_EQ(Texts(StatusNotice::kProgress), progress);
    // Outside a test each notice also goes to the Alert Errors window.
    EXPECT_EQ(notices_.size(), 2 * progress.size());
}

// Each row breaks one step of the exchange, in about the order SendAlphaPage takes them, and
// checks the error, the result and whether the line was hung up.
TEST_F(ModemPageTest, EachWayAPageFailsEndsWithItsNoticeAndResult) {
    // Starts from a default script, with which a page succeeds, so a row states only its one
    // deviation.
    auto script = [](auto change) {
        ModemScript s;
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        ModemScript script;
        // A dial without any reply leaves the matched text empty, so that row's error ends right
        // after the colon and space.
        const char* error;  // "" for none
        bool result;
        // False for the rows that fail in InitialiseModem: it closes the port itself without
        // hanging up, as nothing has been dialled yet. Later failures go through End, which hangs
        // up first.
        bool hungUp;
    } cases[] = {
        {"no dial tone", script([](ModemScript& s) { s.dialReply = "NO DIALTONE"; }),
         "Error Connecting to Service: NO DIALTONE", false, true},
        {"busy", script([](ModemScript& s) { s.dialReply = "BUSY"; }), "Error Connecting to Service: BUSY", false,
         true},
        {"no answer to the dial", script([](ModemScript& s) { s.dialReply = ""; }), "Error Connecting to Service: ",
         false, true},
        {"silent modem", script([](ModemScript& s) { s.initReplies = {"", "", ""}; }), "Error Initializing modem",
         false, false},
        {"echoing modem", script([](ModemScript& s) {
             // The modem sends back the CRs and ATZ it was given. They hold no "OK", so the echo
             // must not be taken for an answer.
             s.echo = true;
             s.initReplies = {"", "", ""};
         }),
         "Error Initializing modem", false, false},
        {"garbage", script([](ModemScript& s) { s.garbage = "\x7f#@!~"; }), "Error Initializing modem", false, false},
        {"no prompt", script([](ModemScript& s) { s.promptOnReturn = false; }), "Error Getting Login Prompt", false,
         true},
        {"login refused", script([](ModemScript& s) { s.loginReply = "\r\x15\r"; }), "Login Refused", false, true},
        {"no go-ahead", script([](ModemScript& s) { s.loginReply = "\r\x06\r"; }), "Error getting Start Signal!",
         false, true},
        {"block refused", script([](ModemScript& s) { s.blockReply = "\r\x15\r"; }), "Page Refused by Server", false,
         true},
        {"block abandoned", script([](ModemScript& s) { s.blockReply = "\r\x1e\r"; }), "Page Refused by Server", false,
         true},
        {"no disconnect", script([](ModemScript& s) { s.disconnectOnEnd = false; }), "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the notices of the row before would otherwise be counted
        // here.
        notices_.clear();
        ModemSimulator sim(c.script);
        ASSERT_TRUE(sim.ok());
        PagerAlert pager = AlphaPager(sim);
        EXPECT_EQ(pager.SendAlphaPage(), c.result);
        const auto errors = Texts(StatusNotice::kError);
        if (*c.error) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
            // Only the beginning is compared, because the missing start signal ends with "Page
            // Aborted!" and the other rows without the exclamation mark.
            EXPECT_EQ(LastProgress().rfind("Page Aborted", 0), 0u) << LastProgress();
        } else {
            // A missing disconnect after an accepted block returns false with no error notice, so
            // the result is the only sign of it.
            EXPECT_TRUE(errors.empty());
        }
        // The expected value also chooses how long HungUp waits; for a row without a hang-up it
        // watches briefly and must still find none.
        EXPECT_EQ(HungUp(sim, c.hungUp), c.hungUp);
    }
}

TEST_F(ModemPageTest, TheDialAndTheLoginFollowTheSettings) {
    {
        SCOPED_TRACE("second initialisation answered, outside-line prefix");
        ModemScript s;
        // Only the first initialisation is left unanswered. InitialiseModem then writes InitString
        // a second time, which is why AT&F appears twice before the dial command.
        s.initReplies = {""};
        ModemSimulator sim(s);
        PagerAlert pager = AlphaPager(sim);
        // The dial string, the prefix, a comma and the number join to "ATDT" + "9" + "," +
        // "5551234".
        pager.SetPreDial("9");
        pager.SetInitString("AT&F");
        EXPECT_TRUE(pager.SendAlphaPage());
        const auto commands = sim.Commands();
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[0], "AT&F");
        EXPECT_EQ(commands[1], "AT&F");
        EXPECT_EQ(commands[2], "ATDT9,5551234");
    }
    // A file's PreDial present and empty is set: the comma is dialled, and
    // it is written back the same; "<mt>" is none.
    const std::pair<const char*, const char*> stored[] = {{"", "ATDT,5551234"}, {"<mt>", "ATDT5551234"}};
    // The empty text counts as a set PreDial, giving "ATDT" + "" + "," + "5551234"; with "<mt>"
    // HasPreDial is false and the comma goes too.
    for (const auto& [preDial, dial] : stored) {
        SCOPED_TRACE(std::string("stored PreDial \"") + preDial + "\"");
        ModemScript s;
        ModemSimulator sim(s);
        qv::ini::Document doc;
        // A complete pager is written first and only PreDial replaced, so the rest of the document
        // is valid and any difference in the dial command comes from that one value.
        ASSERT_TRUE(AlphaPager(sim).Write(doc));
        doc.Set("Pager", "PreDial", preDial);
        PagerAlert pager;
        bool inClear = false;
        pager.Read(doc, &inClear);
        EXPECT_TRUE(pager.SendAlphaPage());
        const auto commands = sim.Commands();
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[1], dial);
        qv::ini::Document again;
        ASSERT_TRUE(pager.Write(again));
        // Both forms must survive reading and writing unchanged; if they were merged, the next
        // page from the file would gain or lose its comma.
        EXPECT_EQ(again.Get("Pager", "PreDial"), std::optional<std::string_view>(preDial));
    }
    {
        SCOPED_TRACE("prompt with the connect reply, a password");
        ModemScript s;
        // The prompt arrives with the reply to the dial, and further CRs bring none. The login can
        // then succeed only because SendAlphaPage looks for "ID=" in what the dial's wait received
        // before it starts asking.
        s.promptWithConnect = true;
        s.promptOnReturn = false;
        ModemSimulator sim(s);
        PagerAlert pager = AlphaPager(sim);
        pager.SetAlphaPassword("s3cret");
        EXPECT_TRUE(pager.SendAlphaPage());
        EXPECT_EQ(sim.Logins(), std::vector<std::string>{std::string(1, ESC) + "PG1s3cret"});
        // Checks the notices only; the masking in the trace has its own test in ModemSettingsTest.
        for (const Notice& n : notices_) EXPECT_EQ(n.text.find("s3cret"), std::string::npos) << n.text;
    }
}

TEST_F(ModemPageTest, ALongMessageIsCutToTheLengthLimit) {
    struct Case {
        int32_t maxLength;
        // MaxLength less 5. For 180, the block of 1 + 4 + 1 + 300 = 306 characters is cut to 175.
        // The 220 row shows that a larger limit is used as given.
        size_t upToEtx;  // STX, identifier, CR and message
    } cases[] = {{180, 175}, {20, 15}, {220, 215}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLength);
        ModemSimulator sim;
        PagerAlert pager = AlphaPager(sim);
        pager.MaxLength = c.maxLength;
        pager.SetMessage(std::string(300, 'm').c_str());
        EXPECT_TRUE(pager.SendAlphaPage());
        const auto blocks = sim.Blocks();
        ASSERT_EQ(blocks.size(), 1u);
        const std::string& block = blocks[0];
        // Six characters follow the cut: CR, ETX, three of checksum and a CR. The limit of 180
        // thus gives a block of 181 in all.
        ASSERT_EQ(block.size(), c.upToEtx + 6);
        EXPECT_EQ(block.substr(0, 6), std::string(1, STX) + "1234\r");
        // STX, "1234" and CR take the first six places, so 169 of the 300 letters remain at a
        // limit of 180. The cut takes from the message's end and leaves the identifier whole.
        EXPECT_EQ(block.substr(6, c.upToEtx - 6), std::string(c.upToEtx - 6, 'm'));
        EXPECT_EQ(block.substr(c.upToEtx, 2), std::string("\r") + ETX);
        char checksum[4];
        // The sum runs from STX to ETX inclusive, hence the two characters beyond the cut; the CR
        // after the checksum is not part of it.
        PagerAlert::TapChecksum(block.data(), c.upToEtx + 2, checksum);
        EXPECT_EQ(block.substr(c.upToEtx + 2), std::string(checksum) + "\r");
    }
}

// The sum is written as three groups of four bits, each added to "0". In the first row 2 + 309 +
// 13 + 177 + 13 + 3 = 517, which is 0x205 and so "205".
TEST(TapChecksum, SumsSevenBitValuesIntoThreeCharacters) {
    struct Case {
        std::string block;
        const char* checksum;
    } cases[] = {
        {std::string(1, STX) + "123456\rHi\r" + ETX, "205"},
        {"", "000"},
        {"z", "07:"},          // 122: a group of 10 is ":"
        {"\xfa", "07:"},                                 // the eighth bit does not count
        {std::string(31, '\x7f'), "?61"},                 // 3937: a group of 15 is "?"
        {std::string(33, '\x7f') + '\x01', "060"},        // 4192: its low 12 bits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        // Filled beforehand so that the fourth character ends the string only if TapChecksum
        // writes the NUL itself.
        char out[4] = {'x', 'x', 'x', 'x'};
        EXPECT_TRUE(PagerAlert::TapChecksum(c.block.data(), c.block.size(), out));
        EXPECT_STREQ(out, c.checksum);
    }
}

// Both cases return true although no page was sent: for the caller the page is finished, not
// failed.
TEST_F(ModemPageTest, AMisconfiguredPagerIsDroppedAndACancelledOneStopsQuietly) {
    {
        SCOPED_TRACE("no identifier");
        ModemSimulator sim;
        PagerAlert pager = AlphaPager(sim);
        // No digit is left of "--", so the identifier is empty once cleaned.
        pager.SetPagerID("--");
        EXPECT_TRUE(pager.SendAlphaPage());
        EXPECT_EQ(LastProgress(), "Invalid Profile Configuration. Page Aborted.");
        EXPECT_TRUE(sim.Blocks().empty());
        // The configuration is checked after the modem's initialisation, so commands may exist;
        // what must be missing is a dial.
        for (const std::string& command : sim.Commands()) EXPECT_NE(command.rfind("ATD", 0), 0u) << command;
    }
    {
        SCOPED_TRACE("cancelled from the status list");
        notices_.clear();
        ModemSimulator sim;
        PagerAlert pager = AlphaPager(sim);
        // Set before the call, so the first checkpoint, right after the port opens, already stops
        // the page.
        PagerCancelFlag = true;
        EXPECT_TRUE(pager.SendAlphaPage());
        EXPECT_EQ(Texts(StatusNotice::kProgress),
                  (std::vector<std::string>{"Initializing " + pager.PortName + ".", "Page canceled by User",
                                            "Page Aborted"}));
        // The port was closed without a hang-up, so not even "+++" may have been written.
        EXPECT_EQ(sim.Received(), "");
    }
}

TEST_F(ModemPageTest, APortThatCannotOpenFailsTheAttemptsWithItsReason) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "plain", "");
    ModemSimulator sim;
    qv::serial::Port holder;  // another program holds the modem
    // Stays open through the loop, so the simulator's port is refused on each of the attempts. The
    // plain file fails for another reason, being no terminal.
    ASSERT_TRUE(holder.Open(sim.path()));
    struct Case {
        std::string port;
        const char* reason;
    } cases[] = {{dir / "plain", "not a serial port"}, {sim.path(), "in use by another program"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        // The two pages ask Open for different checks, yet a port that cannot be opened must look
        // the same from both.
        for (bool numeric : {false, true}) {
            notices_.clear();
            PagerAlert pager = AlphaPager(sim);
            pager.SetPortName(c.port.c_str());
            if (numeric) pager.SetNumeric();
            EXPECT_FALSE(numeric ? pager.SendNumericPage() : pager.SendAlphaPage());
            const auto errors = Texts(StatusNotice::kError);
            // Nine attempts give one pair of errors, not nine: Open keeps only the last attempt's
            // reason. The assertion also guards the indexing below.
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_EQ(errors[0], "Error initializing " + c.port);
            EXPECT_NE(errors[1].find(c.reason), std::string::npos) << errors[1];
            EXPECT_EQ(LastProgress(), "Page Aborted");
        }
    }
    EXPECT_EQ(sim.Received(), "");
}

// Numeric pages: the dial command keys the message after pauses.
class NumericPageTest : public ModemPageTest {
protected:
    // A different value in each field makes every piece of the dial command recognisable; the dash
    // in the number must disappear.
    static PagerAlert NumericPager(const ModemSimulator& sim) {
        PagerAlert pager;
        pager.SetPortName(sim.path().c_str());
        pager.SetNumeric();
        pager.SetModemDelivery();
        pager.SetDialString("ATDT");
        pager.SetPreDial("9");
        pager.SetNumber("5-12");
        pager.SetConnectDelay(15);
        pager.SetPIN("43");
        pager.SetPINDelay(8);
        pager.SetMessage("7");
        return pager;
    }
};

// The command is ATDT, "9,", "512,", 15 / 2 = 7 commas, "43", 8 / 2 = 4 commas and "7": 24
// characters, 25 with its CR. Half of that, rounded down, adds 12 s to the two delays.
TEST_F(NumericPageTest, TheCommandKeysPinAndMessageAfterPausesAndWaitsForAllOfThem) {
    ModemScript s;
    s.dialReply = "";  // a modem that says nothing while it keys
    ModemSimulator sim(s);
    PagerAlert pager = NumericPager(sim);
    // Read from the stepping clock, so the 40 s pass without the test really waiting for them.
    const uint64_t start = clock_.NowMs();
    EXPECT_FALSE(pager.SendNumericPage());
    // Waited for before the commands are read; otherwise the last one might not be in the list
    // yet.
    ASSERT_TRUE(HungUp(sim, true));
    const auto commands = sim.Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1] + "\r", "ATDT9,512,,,,,,,,43,,,,7\r");
    EXPECT_EQ(commands[1].size() + 1, 25u);
    // The pause after the initialisation, then (15 + 8 + 12) s + 5 s.
    const uint64_t took = clock_.NowMs() - start;
    // At least 40,100 ms, so a shortened reply limit fails here; the bound below also rejects one
    // that is 2 s too long.
    EXPECT_GE(took, 100u + 40000u);
    EXPECT_LT(took, 100u + 40000u + 1100u);
    // An alphanumeric page leaves the reason empty when the dial gets no reply; a numeric page
    // says "no reply".
    EXPECT_EQ(Texts(StatusNotice::kError), std::vector<std::string>{"Error Connecting to Service: no reply"});
}

// "NO CARRIER" counts as sent here, whereas SendAlphaPage treats the same reply to its dial as a
// failure, since it needs a connection to log in.
TEST_F(NumericPageTest, OnlyAConfirmingReplyCountsAsSent) {
    struct Case {
        const char* reply;
        bool sent;
        const char* error;
    } cases[] = {
        {"OK", true, ""},
        {"NO CARRIER", true, ""},
        {"BUSY", false, "Error Connecting to Service: BUSY"},
        {"NO DIALTONE", false, "Error Connecting to Service: NO DIALTONE"},
        {"NO DIAL TONE", false, "Error Connecting to Service: NO DIAL TONE"},
        {"ERROR", false, "Error Connecting to Service: ERROR"},
        {"NO ANSWER", false, "Error Connecting to Service: NO ANSWER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        notices_.clear();
        ModemScript s;
        s.dialReply = c.reply;
        ModemSimulator sim(s);
        PagerAlert pager = NumericPager(sim);
        EXPECT_EQ(pager.SendNumericPage(), c.sent);
        if (c.sent) {
            EXPECT_TRUE(Texts(StatusNotice::kError).empty());
            EXPECT_EQ(LastProgress(), "Numeric page successfully sent");
        } else {
            EXPECT_EQ(Texts(StatusNotice::kError), std::vector<std::string>{c.error});
            EXPECT_EQ(LastProgress(), "Page Aborted");
        }
        // Sent or refused, the page leaves through End, so the hang-up is expected in every row.
        EXPECT_TRUE(HungUp(sim, true));
    }
}

TEST_F(NumericPageTest, WithoutAMessageTheDownCodeOfSevenZerosIsKeyed) {
    ModemScript s;
    s.dialReply = "OK";
    ModemSimulator sim(s);
    PagerAlert pager = NumericPager(sim);
    pager.SetMessage("");
    // An empty PIN drops its own pause along with its digits, so only the seven commas of the
    // connect delay remain.
    pager.SetPIN("");
    // PostDial comes after the number's comma and before the connect pause, and "#" survives the
    // removal of undialable characters.
    pager.SetPostDial("#");
    EXPECT_TRUE(pager.SendNumericPage());
    ASSERT_TRUE(HungUp(sim, true));
    const auto commands = sim.Commands();
    ASSERT_EQ(commands.size(), 3u);  // with the hang-up
    EXPECT_EQ(commands[1], "ATDT9,512,#" + std::string(7, ',') + "0000000");
}

// The cartridge's own settings: the port names of [Modem] and its trace.
class ModemSettingsTest : public qvmtest::CartridgeTest {
protected:
    // The base fixture is set up first and torn down last, so the clock and the flag change only
    // while it is in place.
    void SetUp() override {
        CartridgeTest::SetUp();
        SetSerialClockForTesting(&clock_);
        ServiceRunning = true;
    }
    void TearDown() override {
        SetSerialClockForTesting(nullptr);
        ServiceRunning = false;
        CartridgeTest::TearDown();
    }
    qvtest::SteppingClock clock_;
};

TEST_F(ModemSettingsTest, ThePortNameMapsThroughTheModemSectionAndTheTraceHidesThePassword) {
    ModemSimulator sim;
    // COM3 leads to the simulator's terminal through this section, so the pager below can carry a
    // plain port name.
    qvtest::WriteFile(Cartridge("qvm_alrt.ini"), "[Modem]\r\nCOM3=" + sim.path() + "\r\nTrace=1\r\n");
    // An old trace near its cap moves aside first.
    qvtest::WriteFile(Cartridge("out.txt"), std::string(1024 * 1024 - 10, '.'));
    Attach();
    PagerAlert pager;
    pager.SetPortName("COM3");
    pager.SetModemDelivery();
    pager.SetNumber("5551234");
    pager.SetPagerID("77");
    pager.SetMessage("hello");
    pager.SetAlphaPassword("s3cret");
    EXPECT_TRUE(pager.SendAlphaPage());
    ASSERT_EQ(sim.Blocks().size(), 1u);

    // out.txt holds what was written to the modem and in.txt what came from it, which is why the
    // dial is sought in one and "OK" in the other.
    const std::string out = qvtest::ReadFile(Cartridge("out.txt"));
    const std::string in = qvtest::ReadFile(Cartridge("in.txt"));
    EXPECT_NE(out.find("ATDT5551234\r\n"), std::string::npos);
    EXPECT_NE(out.find(std::string(1, ESC) + "PG1****\r\n"), std::string::npos);
    EXPECT_EQ(out.find("s3cret"), std::string::npos);
    EXPECT_NE(in.find("OK"), std::string::npos);
    const std::string older = qvtest::ReadFile(Cartridge("out.txt.1"));
    // The old trace moves whole: it keeps its 1,048,566 characters, and at most the ten still free
    // under the cap may have been added.
    EXPECT_GE(older.size(), 1024u * 1024 - 10);
    EXPECT_LE(older.size(), 1024u * 1024);
    // A run of ten dots would mean that old content stayed in the new file.
    EXPECT_EQ(out.find(".........."), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(Cartridge("in.txt").c_str(), &st), 0);
    // No permission bit for group or others may be set: mode 0600 gives 0, while 0640 would give
    // 040.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Without Trace=1 nothing is traced.
    qvtest::WriteFile(Cartridge("qvm_alrt.ini"), "[Modem]\r\nCOM3=" + sim.path() + "\r\n");
    ::unlink(Cartridge("in.txt").c_str());
    // The earlier in.txt has been deleted, so one found after this page could only come from it.
    // There is no second Attach, so the changed setting has to take effect without one.
    PagerAlert again(pager);
    EXPECT_TRUE(again.SendAlphaPage());
    // access returns 0 for a file that exists; any other result here means that none was made.
    EXPECT_NE(::access(Cartridge("in.txt").c_str(), F_OK), 0);
}

}  // namespace
