// The web presenter over a real server: the sample wizard walked with plain
// HTTP requests (a refused Next and its message box, a spin, a selection,
// Finish), bad posts that change nothing, and posts for a window that has
// closed meanwhile; an owner read after its modal dialog has closed; a
// window without fields that loads itself again.
#include "host/WebPresenter.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/eventloop/EventLoop.h"
#include "platform/ui/CallbackPresenter.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SampleWizard.h"
#include "platform/ui/Ui.h"
#include "tests/support/HttpClient.h"

namespace quorvane {
namespace {

// The test's windows, reached through the four calls a library exports.
qv::ui::Ui* gUi = nullptr;

UiChannel TestChannel() {
    UiChannel c;
    c.setPresenter = [](const QVUI_PresenterCallbacks* cb) { return qv::ui::SetCallbackPresenter(*gUi, cb); };
    c.describe = [](uint32_t w, int32_t json, char* out, uint32_t size) { return qv::ui::DescribeWindowInto(*gUi, w, json != 0, out, size); };
    c.postInput = [](uint32_t w, int32_t id, const char* a, const char* v) { return qv::ui::PostWindowInput(*gUi, w, id, a, v); };
    c.pump = [](int32_t ms) { return qv::ui::PumpUi(*gUi, ms); };
    return c;
}

class WebPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui_ = std::make_unique<qv::ui::Ui>(loop_);
        gUi = ui_.get();
        presenter_ = std::make_unique<WebPresenter>(TestChannel());
        server_ = std::make_unique<WebServer>([this](const WebRequest& r) -> WebResponse {
            if (auto page = presenter_->Handle(r)) return *page;
            if (r.path != "/") return WebResponse::Error(404, r.base, "no page");
            WebResponse main;
            main.body = WebPage("main", presenter_->Notices(r) + "<p>main page</p>");
            return main;
        });
        std::string error;
        ASSERT_TRUE(server_->Start(0, &error)) << error;
        port_ = server_->port();
        base_ = "/s/" + server_->token();
        uiThread_ = std::thread([this] {
            presenter_->Install();
            qv::ui::Window host(*ui_);
            result_ = qv::ui::RunSampleWizard(&host, &choice_);
            wizardEnded_ = true;
            presenter_->Serve();
            presenter_->Uninstall();
        });
        for (int i = 0; i < 500 && presenter_->CurrentPath() != "/w/1"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(presenter_->CurrentPath(), "/w/1");
    }
    void TearDown() override {
        presenter_->Stop();
        if (uiThread_.joinable()) uiThread_.join();
        server_->Stop();
        presenter_.reset();
        ui_.reset();
        gUi = nullptr;
    }

    // The path a 303 leads to, under the token.
    std::string Follow(const qvtest::HttpAnswer& a) {
        EXPECT_EQ(a.status, 303) << a.body;
        const std::string location = a.Header("location");
        EXPECT_EQ(location.compare(0, base_.size(), base_), 0) << location;
        return location.size() >= base_.size() ? location.substr(base_.size()) : location;
    }
    qvtest::HttpAnswer Post(const std::string& path, const std::string& fields) {
        return qvtest::PostForm(port_, base_ + path, "csrf=" + server_->csrf() + (fields.empty() ? "" : "&" + fields));
    }
    std::string Page(const std::string& path) {
        qvtest::HttpAnswer a = qvtest::Get(port_, base_ + path);
        EXPECT_EQ(a.status, 200) << path;
        return a.body;
    }
    std::string Dump() { return gUi->Describe(1, false).value_or("(closed)"); }

    qv::eventloop::EventLoop loop_;
    std::unique_ptr<qv::ui::Ui> ui_;
    std::unique_ptr<WebPresenter> presenter_;
    std::unique_ptr<WebServer> server_;
    std::thread uiThread_;
    uint16_t port_ = 0;
    std::string base_;
    qv::ui::SampleChoice choice_;
    std::atomic<int> result_{0};
    std::atomic<bool> wizardEnded_{false};
};

TEST_F(WebPresenterTest, WalksTheSampleWizard) {
    std::string page = Page("/w/1");
    EXPECT_NE(page.find("<h2>Name</h2>"), std::string::npos) << page;
    EXPECT_NE(page.find("maxlength=\"10\""), std::string::npos);

    // Next with an empty name: the message box page, and every window waits
    // behind it.
    const std::string box = Follow(Post("/w/1", "c1001=&press=Next"));
    ASSERT_EQ(box.compare(0, 5, "/box/"), 0) << box;
    EXPECT_EQ(presenter_->CurrentPath(), box);
    page = Page(box);
    EXPECT_NE(page.find("Invalid Sample Data"), std::string::npos);
    EXPECT_NE(page.find("You must enter a name."), std::string::npos);
    EXPECT_NE(page.find("value=\"OK\""), std::string::npos);
    EXPECT_EQ(Follow(Post("/w/1", "c1001=x&press=Next")), box);
    EXPECT_EQ(qvtest::Get(port_, base_ + "/w/1").Header("location"), base_ + box);
    EXPECT_EQ(Post(box, "answer=Yes").status, 400);  // the box has no Yes

    EXPECT_EQ(Follow(Post(box, "answer=OK")), "/w/1");
    page = Page("/w/1");
    EXPECT_NE(page.find("<h2>Name</h2>"), std::string::npos) << "the refused Next stays on the page";
    EXPECT_NE(page.find("maxlength=\"10\" autofocus"), std::string::npos) << "the focus is on the name";

    EXPECT_EQ(Follow(Post("/w/1", "c1001=Alice&press=Next")), "/w/1");
    EXPECT_NE(Page("/w/1").find("<h2>Details</h2>"), std::string::npos);
    EXPECT_EQ(Follow(Post("/w/1", "c1002=1&spin=1003:up")), "/w/1");
    EXPECT_NE(Page("/w/1").find("name=\"c1002\" aria-label=\"control 1002\" type=\"text\" value=\"2\""), std::string::npos);
    EXPECT_EQ(Follow(Post("/w/1", "c1002=7&s1004=&s1004=2&k1005=0&k1005=1&press=Finish")), "/");
    for (int i = 0; i < 200 && !wizardEnded_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(wizardEnded_);
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(choice_.name, "Alice");
    EXPECT_EQ(choice_.count, 7u);
    EXPECT_EQ(choice_.colour, 3);
    EXPECT_TRUE(choice_.remember);

    // The window has closed: a late post of it leads to the main page, which
    // says so.
    const std::string late = Follow(Post("/w/1", "press=Back"));
    EXPECT_EQ(late, "/?closed=1");
    EXPECT_NE(Page(late).find("Window 1 has closed meanwhile"), std::string::npos);
    EXPECT_EQ(Follow(qvtest::Get(port_, base_ + "/w/1")), "/?closed=1");
}

TEST_F(WebPresenterTest, BadPostsAreRefusedAndChangeNothing) {
    ASSERT_NE(Page("/w/1").find("Name"), std::string::npos);
    EXPECT_EQ(Follow(Post("/w/1", "c1001=Bob")), "/w/1");
    const std::string before = Dump();
    ASSERT_NE(before.find("\"Bob\""), std::string::npos) << before;
    const char* bad[] = {
        "c1001=Carol&c4242=x&press=Next",  // a control the window does not have
        "c1001=Carolinexxxxx&press=Next",  // past the limit
        "c1001=Carol&press=Finish",        // a button the page has disabled
        "c1001=Carol&press=Launch",        // a button it lacks
        "k1001=1",                         // a check of an edit
    };
    for (const char* fields : bad) {
        SCOPED_TRACE(fields);
        qvtest::HttpAnswer a = Post("/w/1", fields);
        EXPECT_EQ(a.status, 400);
        EXPECT_NE(a.body.find("class=\"error\""), std::string::npos);
        EXPECT_EQ(Dump(), before);
    }
    EXPECT_EQ(qvtest::Get(port_, base_ + "/w/77").status, 404);
    EXPECT_EQ(qvtest::Get(port_, base_ + "/w/x1").status, 404);
    EXPECT_EQ(qvtest::Get(port_, base_ + "/nowhere").status, 404);
    EXPECT_EQ(Follow(qvtest::Get(port_, base_ + "/box/9")), "/w/1");  // no such box: where the person is
    // Cancel ends the wizard.
    EXPECT_EQ(Follow(Post("/w/1", "press=Cancel")), "/");
    for (int i = 0; i < 200 && !wizardEnded_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(result_, 0);
}

TEST_F(WebPresenterTest, AfterAModalDialogTheOwnersPageShowsWhatItsCodeDidWithTheAnswer) {
    EXPECT_EQ(Follow(Post("/w/1", "press=Cancel")), "/");
    for (int i = 0; i < 200 && !wizardEnded_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(wizardEnded_);

    // A modeless window whose Add asks for a name in a modal dialog and, once
    // that has closed, takes a while before it shows the name (a list read
    // again from disk, say).
    qv::ui::Window host(*ui_);
    std::unique_ptr<qv::ui::Dialog> owner;
    uint32_t ownerId = 0;
    ASSERT_TRUE(presenter_->RunOnUiThread([&] {
        owner = std::make_unique<qv::ui::Dialog>(100, "Names");
        owner->AddButton(1002, "Add", {});
        owner->AddEdit(1003);
        owner->onCommand = [](qv::ui::Dialog& d, int id) {
            if (id != 1002) return;
            qv::ui::Dialog ask(101, "Name");
            ask.AddEdit(2001);
            ask.AddButton(qv::ui::IDOK, "OK", {}, true);
            if (ask.DoModal(&d) != qv::ui::IDOK) return;
            const std::string name = ask.Text(2001);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            d.SetText(1003, name);
        };
        owner->Create(&host);
        ownerId = owner->id();
    }));
    const std::string names = "/w/" + std::to_string(ownerId);

    const std::string ask = Follow(Post(names, "click=1002"));
    ASSERT_EQ(ask.compare(0, 3, "/w/"), 0) << ask;
    ASSERT_NE(ask, names);
    // The dialog's OK leads to the main page (the owner is modeless), which
    // is sent only once the owner has shown the name.
    EXPECT_EQ(Follow(Post(ask, "c2001=Zed&click=1")), "/");
    const std::string page = Page(names);
    EXPECT_NE(page.find("value=\"Zed\""), std::string::npos) << page;
    ASSERT_TRUE(presenter_->RunOnUiThread([&] { owner.reset(); }));
}

TEST_F(WebPresenterTest, AWindowWithoutFieldsLoadsItselfAgainAndShowsWhatWasAddedSince) {
    const std::string refresh = "<meta http-equiv=\"refresh\"";
    // The wizard's page has fields: reloading would lose what was typed.
    EXPECT_EQ(Page("/w/1").find(refresh), std::string::npos);
    EXPECT_EQ(Follow(Post("/w/1", "press=Cancel")), "/");

    // A status window that a running task fills: a tree and a Close button.
    qv::ui::Window host(*ui_);
    std::unique_ptr<qv::ui::Dialog> status;
    uint32_t id = 0;
    ASSERT_TRUE(presenter_->RunOnUiThread([&] {
        status = std::make_unique<qv::ui::Dialog>(100, "Delivery Status");
        status->Add(1169, qv::ui::ControlKind::TreeView);
        status->AddButton(qv::ui::IDOK, "Close", {}, true);
        status->onInit = [](qv::ui::Dialog& d) { d.treeView(1169)->Add(0, "Sending..."); };
        status->Create(&host);
        id = status->id();
    }));
    const std::string path = "/w/" + std::to_string(id);
    std::string page = Page(path);
    EXPECT_NE(page.find(refresh + " content=\"2\">"), std::string::npos) << page;
    EXPECT_NE(page.find("Sending..."), std::string::npos) << page;
    EXPECT_EQ(page.find("Sent."), std::string::npos);
    ASSERT_TRUE(presenter_->RunOnUiThread([&] {
        status->treeView(1169)->Add(0, "Sent.");
        status->Changed();
    }));
    page = Page(path);
    EXPECT_NE(page.find("Sent."), std::string::npos) << page;
    ASSERT_TRUE(presenter_->RunOnUiThread([&] { status.reset(); }));
}

TEST_F(WebPresenterTest, JobsRunOnTheUserInterfaceThread) {
    std::thread::id ran;
    ASSERT_TRUE(presenter_->RunOnUiThread([&] { ran = std::this_thread::get_id(); }));
    EXPECT_EQ(ran, uiThread_.get_id());
    presenter_->Stop();
    EXPECT_FALSE(presenter_->RunOnUiThread([] {}));
}

}  // namespace
}  // namespace quorvane
