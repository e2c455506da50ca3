/*
 * Checks that transfer error codes select texts from a host string file written for each test, and
 * that the host reads them back through ZAN_GetURLErrMsg, cut to 99 characters.
 */
#include "remotelogs/UrlErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/EngineTestFixture.h"
#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN
namespace {

class UrlErrorsTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        qvtest::WriteFile(stringFile(), "5563=The transfer timed out.\n5545=Login refused.\n5553=" +
                                            std::string(150, 'x') + "\n");
        ASSERT_NE(Register(), 0xFFFF);
        // The last error belongs to the process, so a text left by an earlier test would break the
        // first empty check.
        ClearURLError();
    }
    void TearDown() override {
        ClearURLError();
        engine.DeRegister(0);
    }
    std::string Message() {
        char out[ZAN_URL_ERROR_SIZE];
        // Filling with 'z' keeps an untouched buffer from passing as an empty text.
        std::memset(out, 'z', sizeof out);
        ZAN_GetURLErrMsg(out);
        return out;
    }
};

TEST_F(UrlErrorsTest, CodesSelectTheirTextsAndOthersChangeNothing) {
    EXPECT_EQ(Message(), "");
    URLErrorText(kUrlErrorTimeout);
    EXPECT_EQ(Message(), "The transfer timed out.");
    // Code 4 has no text, so the time-out text must survive it.
    URLErrorText(4);
    EXPECT_EQ(Message(), "The transfer timed out.");
    URLErrorText(1002);
    EXPECT_EQ(Message(), "Login refused.");
    EXPECT_EQ(URLErrorTextId(-1), 5542);
    EXPECT_EQ(URLErrorTextId(5005), 5569);
    EXPECT_EQ(URLErrorTextId(0), 0);
    ClearURLError();
    EXPECT_EQ(Message(), "");
    ZAN_GetURLErrMsg(nullptr);
}

TEST_F(UrlErrorsTest, LongTextsAreCutToTheBuffer) {
    // This code selects string 5553, whose 150 characters come back as 99.
    URLErrorText(kUrlErrorNoFile);
    EXPECT_EQ(Message(), std::string(99, 'x'));
}

}  // namespace
ZAN_NAMESPACE_END
