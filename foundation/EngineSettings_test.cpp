/*
 * Checks how raw INI values become engine settings and how a reload of the INI files puts them in
 * force. The first tests run tables through the conversion functions, with a column for each
 * flavor where the two differ. The fixture tests then write INI files into the scratch folder,
 * call ZAN_NotifyIniFileChanged and read the outcome from engine.Settings(). That works because
 * the base fixture has made its own engine the library's. Proxy credentials also need the key file
 * that TransferSettings sets before each test.
 */
#include "foundation/EngineSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "common/Base64.h"
#include "foundation/EngineTestFixture.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "zanthor/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace engine_settings_test {

// Picks the expected column at compile time, so a build checks only its own flavor's rules.
constexpr bool kStream = Flavor::kStream;

TEST(EngineSettings, TransferTimeoutIsKeptWithinOneHour) {
    // The web flavor holds the number within 1 to 3600, while the stream flavor takes it as
    // parsed: "-5" gives 1 and -5. Text without a number counts as 0, and " 45s" gives 45 because
    // the leading blank is skipped and the letter ends the number.
    struct Case { const char* text; int32_t web; int32_t stream; };
    for (const Case& c : {Case{"0", 1, 0}, Case{"-5", 1, -5}, Case{"abc", 1, 0}, Case{"1", 1, 1},
                          Case{"30", 30, 30}, Case{"3599", 3599, 3599}, Case{"3600", 3600, 3600},
                          Case{"99999", 3600, 99999}, Case{" 45s", 45, 45}}) {
        EXPECT_EQ(TransferTimeoutOf(c.text), kStream ? c.stream : c.web) << c.text;
    }
}

TEST(EngineSettings, LogFileReloadSizeIsKeptWithinItsBounds) {
    // There is no stream column because that flavor answers the value unchanged. The last case, -5
    // as unsigned, is 4294967291, so it ends at the upper bound and not at the lower one.
    struct Case { uint32_t value; uint32_t web; };
    for (const Case& c : {Case{5, 1000000}, Case{999999, 1000000}, Case{1000000, 1000000},
                          Case{999999999, 999999999}, Case{1000000000, 1000000000}, Case{4000000000u, 1000000000},
                          Case{static_cast<uint32_t>(-5), 1000000000}}) {
        EXPECT_EQ(LogFileReloadSizeOf(c.value), kStream ? c.value : c.web) << c.value;
    }
}

TEST(EngineSettings, DNSLookupQueueSizeIsKeptWithinItsBounds) {
    // Both flavors raise 0 and 1 to 2, but they part at the top: 500000 becomes 100000 on the web
    // and stays 500000 for the stream, whose own ceiling shows only in the last case, 4294967295.
    struct Case { uint32_t value; uint32_t web; uint32_t stream; };
    for (const Case& c : {Case{0, 2, 2}, Case{1, 2, 2}, Case{2, 2, 2}, Case{2000, 2000, 2000},
                          Case{99999, 99999, 99999}, Case{100000, 100000, 100000}, Case{500000, 100000, 500000},
                          Case{static_cast<uint32_t>(-1), 100000, kMaxStreamDNSQueue}}) {
        EXPECT_EQ(DNSLookupQueueSizeOf(c.value), kStream ? c.stream : c.web) << c.value;
    }
}

TEST(EngineSettings, SwitchesAndDownloadWords) {
    struct Switch { const char* text; int32_t value; };
    for (const Switch& c : {Switch{"True", 1}, Switch{"true", 1}, Switch{"1", 1}, Switch{"T", 1},
                            Switch{"yes", 0}, Switch{"0", 0}, Switch{"", 0}, Switch{"False", 0}}) {
        EXPECT_EQ(SwitchOf(c.text), c.value) << c.text;
    }
    // The whole word has to match, in either case: "DETECT" is Detect, but "Once more" is not
    // Once. An empty word is Other, unlike a missing key, which gives Detect.
    struct Word { const char* text; int32_t mode; };
    for (const Word& c : {Word{"Once", kFTPDownloadOnce}, Word{"once", kFTPDownloadOnce},
                          Word{"DETECT", kFTPDownloadDetect}, Word{"Detect", kFTPDownloadDetect},
                          Word{"Always", kFTPDownloadOther}, Word{"", kFTPDownloadOther},
                          Word{"Once more", kFTPDownloadOther}}) {
        EXPECT_EQ(FTPDownloadOf(c.text), c.mode) << c.text;
    }
}

class TransferSettings : public EngineTestFixture {
protected:
    // The key file must be set before a test enciphers or reloads anything, since both sides have
    // to work with the same key.
    void SetUp() override {
        EngineTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
    }
    // The path set in SetUp belongs to this test's scratch directory, so it is not left in place
    // for the next test.
    void TearDown() override { qv::secret::SetKeyFile(""); }

    std::string Enciphered(const std::string& clear) {
        char out[512];
        // EXPECT and not ASSERT, because a fatal assertion can only return from a function that
        // answers void.
        EXPECT_GT(QVUI_Encrypt(clear.c_str(), static_cast<int>(clear.size()), out, sizeof out), 0);
        return out;
    }
};

TEST_F(TransferSettings, MissingFilesGiveTheDefaults) {
    EngineSettings settings;
    // Values other than the defaults go in first, so the checks below prove that missing files
    // overwrite them.
    settings.TransferTimeout = 7;
    settings.FTPDownload = kFTPDownloadOnce;
    ReadTransferSettings(settings, dir / "none.ini", dir / "none2.ini");
    EXPECT_EQ(settings.TransferTimeout, 30);
    EXPECT_EQ(settings.ProxyEnable, 0);
    EXPECT_EQ(settings.HttpProxy, "");
    EXPECT_EQ(settings.ProxyAuthBase64, "");
    EXPECT_EQ(settings.FTPDownload, kFTPDownloadDetect);  // a missing key is Detect
    EXPECT_EQ(settings.FTPPassive, 0);
}

TEST_F(TransferSettings, ReloadReadsTheBaseAndModuleIni) {
    // The proxy keys come from the base INI, the transfer and FTP keys from the module INI.
    qvtest::WriteFile(baseIni(), "[Defaults]\r\nProxyEnable=True\r\nHttpProxy=proxy.example:3128\r\nHttpProxyAuth=" +
                                     Enciphered("user:secret") + "\r\n");
    WriteModuleIni("[Defaults]\r\nTransferTimeout=99999\r\nFTPDownload=once\r\nFTPPassive=1\r\n");
    {
        EngineSettings settings = engine.Settings();
        // Set by hand, so that finding it false after the reload shows that the reload cleared it.
        settings.HttpProxyResolved = true;
        engine.ReplaceSettings(settings);
    }
    ASSERT_EQ(ZAN_NotifyIniFileChanged(0), 0);
    EXPECT_EQ(engine.Settings().TransferTimeout, kStream ? 99999 : 3600);
    EXPECT_EQ(engine.Settings().ProxyEnable, 1);
    EXPECT_EQ(engine.Settings().HttpProxy, "proxy.example:3128");
    EXPECT_FALSE(engine.Settings().HttpProxyResolved);  // resolved again on next use
    EXPECT_EQ(engine.Settings().ProxyAuthBase64, qv::Base64Encode("user:secret"));
    EXPECT_EQ(engine.Settings().FTPDownload, kFTPDownloadOnce);
    EXPECT_EQ(engine.Settings().FTPPassive, 1);

    // Credentials that are empty or cannot be deciphered leave the kept form.
    qvtest::WriteFile(baseIni(), "[Defaults]\r\nHttpProxyAuth=\r\n");
    ZAN_NotifyIniFileChanged(0);
    EXPECT_EQ(engine.Settings().ProxyAuthBase64, qv::Base64Encode("user:secret"));
    // The rewritten file has no ProxyEnable, so the switch falls back to 0 while the credentials
    // stay.
    EXPECT_EQ(engine.Settings().ProxyEnable, 0);
    qvtest::WriteFile(baseIni(), "[Defaults]\r\nHttpProxyAuth=qv1:not-a-valid-form\r\n");
    ZAN_NotifyIniFileChanged(0);
    EXPECT_EQ(engine.Settings().ProxyAuthBase64, qv::Base64Encode("user:secret"));
}

TEST_F(TransferSettings, CredentialsInClearTextAreUsedAndEnciphered) {
    qvtest::WriteFile(baseIni(), "[Defaults]\r\nHttpProxyAuth=proxyuser:pw\r\n");
    ZAN_NotifyIniFileChanged(0);
    EXPECT_EQ(engine.Settings().ProxyAuthBase64, qv::Base64Encode("proxyuser:pw"));
    // The reload also rewrites the INI, so the clear name must be gone from the file and the value
    // must carry the qv1: mark.
    std::string stored = qvtest::ReadFile(baseIni());
    EXPECT_EQ(stored.find("proxyuser"), std::string::npos) << stored;
    EXPECT_NE(stored.find("HttpProxyAuth=qv1:"), std::string::npos) << stored;
    {
        EngineSettings settings = engine.Settings();
        // Without this the next check would prove nothing, since credentials that cannot be
        // deciphered leave the kept form in place.
        settings.ProxyAuthBase64.clear();
        engine.ReplaceSettings(settings);
    }
    ZAN_NotifyIniFileChanged(0);  // the enciphered form reads back the same
    EXPECT_EQ(engine.Settings().ProxyAuthBase64, qv::Base64Encode("proxyuser:pw"));
}

TEST_F(TransferSettings, SettingsAreShownWithoutCredentials) {
    qvtest::WriteFile(baseIni(), "[Defaults]\r\nHttpProxyAuth=" + Enciphered("user:secret") + "\r\n");
    ZAN_NotifyIniFileChanged(0);
    char name[64], value[64];
    bool sawCredentials = false;
    // The index runs until the call answers 0, which it does past the last setting.
    for (uint32_t i = 0; ZAN_GetEngineSetting(i, name, sizeof name, value, sizeof value); ++i) {
        // The Base64 form of the 11 characters is 16 long, so a value holding it would fit the
        // buffer and be found here.
        EXPECT_EQ(std::string(value).find(engine.Settings().ProxyAuthBase64), std::string::npos) << name;
        if (std::string(name) == "ProxyAuthBase64") {
            EXPECT_STREQ(value, "(set)");
            sawCredentials = true;
        }
    }
    // Fails if the credentials entry was never listed, in which case the loop would have checked
    // nothing about it.
    EXPECT_TRUE(sawCredentials);
    EXPECT_EQ(ZAN_GetEngineSetting(0, name, sizeof name, value, sizeof value), 1);
    EXPECT_STREQ(name, "TransferTimeout");
    EXPECT_STREQ(value, "30");
    EXPECT_EQ(ZAN_GetEngineSetting(1000, name, sizeof name, value, sizeof value), 0);
}

}  // namespace engine_settings_test
}  // namespace
ZAN_NAMESPACE_END
