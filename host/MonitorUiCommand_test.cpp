// quorvane monitor ui run as a person would: the program in the background,
// its main page read with plain HTTP requests while the monitor runs in the
// same process, sorting kept between requests, and a profile deleted only
// after its confirmation.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/BackgroundProgram.h"
#include "tests/support/HttpClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Profile puts these lines last in the [Monitor] section, so the monitor text handed to it must
// end with its own line break; otherwise PollTime would run into the value before it.
const char* const kTiming = "PollTime=1\r\nPollTimeUnit=0\r\nFailTime=1\r\nFailTimeUnit=0\r\n";

// SetUp prepares the folder and its three profiles but starts nothing. A test calls Start first,
// because it fills port_ and base_, which the page requests are built from. The helpers then pick
// single facts out of the returned HTML by plain text search.
class MonitorUiTest : public ::testing::Test {
protected:
    // mkdir makes one level at a time, so qvm_alrt has to come before the datfiles folder inside
    // it.
    void SetUp() override {
        ::mkdir((suite_ / "qvm_alrt").c_str(), 0755);
        ::mkdir((suite_ / "qvm_alrt/datfiles").c_str(), 0755);
        qvtest::WriteFile(suite_ / "qvm_alrt/rivid.ini", qvtest::ReadFile(qvtest::SourceDir() + "/examples/rivid.ini"));
        // Two of the profiles watch this file. It exists before the program starts, which is why
        // the first test can wait for "Watched file" to come Up.
        qvtest::WriteFile(suite_ / "watch.txt", "x\n");
        Profile("lert0000.amp", "Watched file", "MonitorType=File\r\nHostName=" + suite_ / "watch.txt" + "\r\nFileMonitorFlags=3\r\n");
        // A loopback port held bound but not listening refuses every connection.
        held_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The empty braces leave sin_port at 0, which asks the system for any free port. No fixed
        // number is needed that another process might already use.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(held_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Only now is the chosen port known. It comes back in network byte order, hence the ntohs
        // where the profile is written.
        ASSERT_EQ(::getsockname(held_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        Profile("lert0001.amp", "Closed port", "MonitorType=HTTP\r\nHostName=127.0.0.1\r\nPortID=" + std::to_string(ntohs(address.sin_port)) + "\r\n");
        // The description is markup on purpose: the list must show it escaped. It is also the
        // third profile, so deleting one leaves the "2 profiles." checked later.
        Profile("lert0002.amp", "<script>alert(1)</script>", "MonitorType=File\r\nHostName=" + suite_ / "watch.txt" + "\r\nFileMonitorFlags=3\r\n");
    }
    // The socket is held until here, since giving the port up earlier would let another process
    // listen on it. The -1 covers a SetUp that got no socket, as GoogleTest runs TearDown even
    // after a fatal failure there.
    void TearDown() override {
        if (held_ >= 0) ::close(held_);
    }
    void Profile(const std::string& file, const std::string& description, const std::string& monitor) {
        qvtest::WriteFile(suite_ / ("qvm_alrt/datfiles/" + file),
                          "[Profile]\r\nDescription=" + description + "\r\n[Monitor]\r\n" + monitor + kTiming);
    }
    // Starts the program and reads the address it prints.
    void Start(std::vector<std::string> more) {
        std::vector<std::string> args = {"monitor", "ui", "--app", suite_.path()};
        args.insert(args.end(), more.begin(), more.end());
        // The key file lies in the test's own folder, so a run does not touch a key of the user's.
        program_ = qvtest::StartQuorvane(args, {"ASAN_OPTIONS=detect_leaks=0", "QUORVANE_KEY_FILE=" + suite_ / "key"});
        ASSERT_TRUE(program_->started());
        std::optional<std::string> address = program_->ReadLine(qvtest::kStateWaitMs);
        ASSERT_TRUE(address) << program_->Errors();
        const std::string prefix = "http://127.0.0.1:";
        ASSERT_EQ(address->compare(0, prefix.size(), prefix), 0) << *address;
        port_ = static_cast<uint16_t>(std::atoi(address->c_str() + prefix.size()));
        base_ = address->substr(address->find("/s/"));
        base_.pop_back();  // the trailing slash
        // "/s/" is 3 characters and the token after it 64, so base_ is 67 characters long once the
        // slash is gone.
        ASSERT_EQ(base_.size(), 3u + 64u) << *address;
    }
    // The query brings its own question mark, as in "?sort=0". A wrong status is recorded but the
    // body is still returned, so the caller's checks go on.
    std::string MainPage(const std::string& query = "") {
        qvtest::HttpAnswer a = qvtest::Get(port_, base_ + "/" + query);
        EXPECT_EQ(a.status, 200) << a.body;
        return a.body;
    }
    // Takes the 64 characters after the first csrf field's opening quote, or "" when the page has
    // no such field.
    std::string Csrf(const std::string& page) {
        const std::string key = "name=\"csrf\" value=\"";
        size_t at = page.find(key);
        return at == std::string::npos ? "" : page.substr(at + key.size(), 64);
    }
    // The state class of a row ("state-2"), or "" when the row is not shown.
    static std::string RowState(const std::string& page, const std::string& description) {
        size_t cell = page.find("<td>" + description + "</td>");
        if (cell == std::string::npos) return {};
        // The description is not the start of the row, so the search goes backwards to the nearest
        // row tag. That tag's text up to the quote is 11 characters: for <tr class="state-2"> the
        // result runs from there to the next quote, "state-2".
        size_t row = page.rfind("<tr class=\"", cell);
        return page.substr(row + 11, page.find('"', row + 11) - row - 11);
    }
    // The text begins at the description's cell, so only that cell and the ones after it in the
    // row can be found in it.
    static std::string RowText(const std::string& page, const std::string& description) {
        size_t cell = page.find("<td>" + description + "</td>");
        if (cell == std::string::npos) return {};
        return page.substr(cell, page.find("</tr>", cell) - cell);
    }

    // Members are destroyed in reverse order, so program_ goes before the folder it was started
    // on.
    qvtest::TempDir suite_;
    int held_ = -1;
    std::unique_ptr<qvtest::BackgroundProgram> program_;
    uint16_t port_ = 0;
    std::string base_;
};

TEST_F(MonitorUiTest, ListsTheMonitorRunningInTheSameProcessWithItsStates) {
    Start({"--monitor"});
    // The states come as the monitor polls (waited for at most two minutes).
    std::string page;
    // Running out of rounds is no failure by itself: the last page read falls through to the
    // checks below, which then print it.
    for (int i = 0; i < 600; ++i) {
        page = MainPage();
        if (RowText(page, "Closed port").find("<td>Down</td>") != std::string::npos &&
            RowText(page, "Watched file").find("<td>Up</td>") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(page.find("Monitoring is <strong>running</strong>"), std::string::npos) << page;
    // Seen here while monitoring runs, so that its absence after the stop means something.
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"2\">"), std::string::npos);
    EXPECT_EQ(RowState(page, "Watched file"), "state-0") << page;
    EXPECT_NE(RowText(page, "Watched file").find("<td>Up</td>"), std::string::npos) << page;
    EXPECT_EQ(RowState(page, "Closed port"), "state-2") << page;
    EXPECT_NE(RowText(page, "Closed port").find("<td>HTTP</td><td>127.0.0.1</td><td>Down</td>"), std::string::npos) << page;
    // A description is shown as text.
    EXPECT_NE(page.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);

    // Stop monitoring: the page no longer refreshes itself.
    qvtest::HttpAnswer stop = qvtest::PostForm(port_, base_ + "/list", "csrf=" + Csrf(page) + "&stop=1");
    EXPECT_EQ(stop.status, 303);
    page = MainPage();
    EXPECT_NE(page.find("Monitoring is stopped"), std::string::npos);
    EXPECT_EQ(page.find("http-equiv=\"refresh\""), std::string::npos);
    // SIGTERM counts as an orderly end: the exit status is 0 and the error output names the
    // signal.
    EXPECT_EQ(program_->Stop(SIGTERM), 0) << program_->Errors();
    EXPECT_NE(program_->Errors().find("stopped (terminated)"), std::string::npos) << program_->Errors();
}

TEST_F(MonitorUiTest, SortsKeepTheOrderAndDeleteOnlyAfterTheConfirmation) {
    Start({});
    // The first request for column 0 sorts it ascending. The answer is a redirect that Get hands
    // back as it is, so the page is fetched separately afterwards.
    EXPECT_EQ(qvtest::Get(port_, base_ + "/?sort=0").Header("location"), base_ + "/") << "a sort leads to the page itself";
    std::string page = MainPage();
    // Compares places in the HTML: the row listed first has the smaller offset. "Closed port"
    // comes before "Watched file" in ascending order.
    auto order = [](const std::string& p) {
        return std::make_pair(p.find("<td>Closed port</td>"), p.find("<td>Watched file</td>"));
    };
    auto [closed, watched] = order(page);
    ASSERT_NE(closed, std::string::npos);
    EXPECT_LT(closed, watched) << "ascending by description";
    // Character 9650 is the upward triangle, which marks the sorted column as ascending.
    EXPECT_NE(page.find("Profile Description</a> &#9650;"), std::string::npos);
    qvtest::Get(port_, base_ + "/?sort=0");
    page = MainPage();
    std::tie(closed, watched) = order(page);
    EXPECT_GT(closed, watched) << "the same column again turns the order round";
    page = MainPage();
    std::tie(closed, watched) = order(page);
    EXPECT_GT(closed, watched) << "the order is kept between requests";

    const std::string file = suite_ / "qvm_alrt/datfiles/lert0001.amp";
    // One token serves all the forms below; it is not used up by a request.
    const std::string csrf = Csrf(page);
    // The list's page number goes back into the address encoded: it can
    // neither add an argument nor break the answer's header.
    qvtest::HttpAnswer paged = qvtest::PostForm(port_, base_ + "/list", "csrf=" + csrf + "&page=" + qvtest::FormEscape("2&sort=1\r\nX: y"));
    EXPECT_EQ(paged.status, 303);
    // The value comes back whole with & as %26, = as %3D and the line break as %0D%0A. Sent raw,
    // the break would start a new header named X, which the next check looks for.
    EXPECT_EQ(paged.Header("location"), base_ + "/?page=2%26sort%3D1%0D%0AX%3A%20y");
    EXPECT_EQ(paged.Header("x"), "");
    qvtest::HttpAnswer ask = qvtest::PostForm(port_, base_ + "/list", "csrf=" + csrf + "&delete=" + qvtest::FormEscape(file));
    ASSERT_EQ(ask.status, 303);
    const std::string confirm = ask.Header("location");
    // The 8 is the length of "/delete?", so only the start of the address is compared and the
    // arguments are left open.
    EXPECT_EQ(confirm.compare(0, base_.size() + 8, base_ + "/delete?"), 0) << confirm;
    qvtest::HttpAnswer question = qvtest::Get(port_, confirm);
    EXPECT_NE(question.body.find("Yes, delete it"), std::string::npos) << question.body;
    EXPECT_TRUE(std::filesystem::exists(file)) << "asking deletes nothing";

    const std::string body = "p=" + qvtest::FormEscape(file) + "&confirm=Yes";
    EXPECT_EQ(qvtest::PostForm(port_, base_ + "/delete", body).status, 403) << "no CSRF token";
    // The token is right here; the foreign Origin alone is enough for a refusal.
    EXPECT_EQ(qvtest::PostForm(port_, base_ + "/delete", "csrf=" + csrf + "&" + body, {"Origin: http://evil.example"}).status, 403);
    // A "No" is answered with 303 just like a "Yes", so the status cannot tell them apart. The
    // file and the list are checked instead.
    EXPECT_EQ(qvtest::PostForm(port_, base_ + "/delete", "csrf=" + csrf + "&p=" + qvtest::FormEscape(file) + "&confirm=No").status, 303);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(MainPage().find("<td>Closed port</td>"), std::string::npos);

    EXPECT_EQ(qvtest::PostForm(port_, base_ + "/delete", "csrf=" + csrf + "&" + body).status, 303);
    EXPECT_FALSE(std::filesystem::exists(file));
    page = MainPage();
    EXPECT_EQ(page.find("<td>Closed port</td>"), std::string::npos);
    EXPECT_NE(page.find("Deleted &quot;Closed port&quot;."), std::string::npos) << page;
    EXPECT_NE(page.find("2 profiles."), std::string::npos);
    // A second delete of the same profile changes nothing and says so.
    EXPECT_EQ(qvtest::PostForm(port_, base_ + "/delete", "csrf=" + csrf + "&" + body).status, 303);
    EXPECT_NE(MainPage().find("no longer listed"), std::string::npos);
    EXPECT_EQ(program_->Stop(SIGTERM), 0) << program_->Errors();
}

// Each list breaks one rule: no --app, a port of 0, a port that is no number, a port above 65535,
// and a word too many. All must end with status 2.
TEST(MonitorUiCommand, BadArgumentsAreUsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"monitor", "ui"}, {"monitor", "ui", "--app", "/tmp", "--port", "0"},
          {"monitor", "ui", "--app", "/tmp", "--port", "x"}, {"monitor", "ui", "--app", "/tmp", "--port", "70000"},
          {"monitor", "ui", "--app", "/tmp", "extra"}}) {
        qvtest::ProgramResult r = qvtest::RunQuorvane(args, {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 2) << args.back() << r.err;
    }
}

}  // namespace
