/*
 * Runs the login dialog with a scripted user: the callback given to Window types into the controls
 * and presses the buttons while WebServerLogin is running. What the dialog leaves behind is then
 * read from the request the fixture filled beforehand. A stub stands in for the destination
 * browser, so a changed address shows both that it ran and whether its choice was kept.
 */
#include "cartridge/reports/WebServerLogin.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/CartridgeTestFixture.h"
#include "platform/ui/Dialog.h"

namespace {

using namespace qv::ui;
using namespace qvm;

class WebServerLoginTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        // Clears the members not set below, so the dialog never starts from indeterminate bytes.
        std::memset(&request_, 0, sizeof request_);
        request_.Kind = 1;
        std::strcpy(request_.UserName, "old-user");
        std::strcpy(request_.Password, "old-pass");
        std::strcpy(request_.Url, "ftp://old.example/r.htm");
        SetFtpBrowser([](LoginRequest* r) { std::strcpy(r->Url, "ftp://chosen.example/new.htm"); });
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so no later test finds this stub installed.
        SetFtpBrowser(nullptr);
        CartridgeTest::TearDown();
    }
    LoginRequest request_;
};

TEST_F(WebServerLoginTest, OkTakesTheFieldsAndTheBrowsedDestination) {
    Window user([](Dialog& d) {
        EXPECT_EQ(d.Text(kLoginUserName), "old-user");
        EXPECT_TRUE(d.control(kLoginPassword)->password);
        EXPECT_NE(d.Text(kLoginExplanation).find("FTP site"), std::string::npos);
        d.control(kLoginUserName)->Type("uploader");
        d.control(kLoginPassword)->Type("s3cret");
        EXPECT_TRUE(d.Press(kLoginBrowse));
        EXPECT_TRUE(d.Press(IDOK));
    });
    EXPECT_EQ(WebServerLogin(&user, &request_), 1);
    EXPECT_STREQ(request_.UserName, "uploader");
    EXPECT_STREQ(request_.Password, "s3cret");
    EXPECT_STREQ(request_.Url, "ftp://chosen.example/new.htm");
}

TEST_F(WebServerLoginTest, CancelLeavesTheCallersDestinationAndLoginAsTheyWere) {
    Window user([](Dialog& d) {
        d.control(kLoginUserName)->Type("someone");
        EXPECT_TRUE(d.Press(kLoginBrowse));  // the browser changed the working copy
        EXPECT_TRUE(d.Press(IDCANCEL));
    });
    // OK answers 1 and cancel 2, so a caller must compare with 1; testing for non-zero would take
    // a cancel as consent.
    EXPECT_EQ(WebServerLogin(&user, &request_), 2);
    EXPECT_STREQ(request_.UserName, "old-user");
    EXPECT_STREQ(request_.Password, "old-pass");
    EXPECT_STREQ(request_.Url, "ftp://old.example/r.htm");
    // Not shown at all: nothing changes either.
    EXPECT_EQ(WebServerLogin(nullptr, &request_), kDialogFailed);
    EXPECT_STREQ(request_.Url, "ftp://old.example/r.htm");
}

TEST_F(WebServerLoginTest, OtherKindsHaveNoBrowserAndFieldsAreCutToTheirRoom) {
    request_.Kind = 0;
    Window user([](Dialog& d) {
        EXPECT_FALSE(d.control(kLoginBrowse)->visible);
        // Sixty characters go in and forty come back: a long name is shortened and the dialog
        // still accepts it.
        d.control(kLoginUserName)->Type(std::string(60, 'u'));
        EXPECT_TRUE(d.Press(IDOK));
    });
    EXPECT_EQ(WebServerLogin(&user, &request_), 1);
    EXPECT_EQ(std::strlen(request_.UserName), 40u);
}

}  // namespace
