// libcurl is opened on first use: nothing maps it before, and a machine
// without it loses the transfers only, with a clear error. Each case runs in
// a fresh process (the library is bound once per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ftp/Ftp.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/Http.h"

namespace qv::http {
namespace {

bool CurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl") != std::string::npos) return true;
    return false;
}

TEST(CurlLibraryDeathTest, MappedOnlyWhenATransferNeedsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("QUORVANE_CURL_LIBRARY");
            if (CurlMapped()) std::_Exit(1);
            // The engine starts the FTP client at registration: that alone loads nothing.
            if (qv::ftp::FtpInit(nullptr) != qv::ftp::kFtpOk || CurlMapped()) std::_Exit(3);
            if (!GlobalInit() || !CurlMapped()) std::_Exit(2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CurlLibraryDeathTest, AMissingLibraryFailsTheTransfersWithAClearError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("QUORVANE_CURL_LIBRARY", "libqv-no-such-transfer-library.so.4", 1);
            if (LoadCurl() != nullptr || GlobalInit()) std::_Exit(1);
            if (CurlLoadError().find("cannot load libqv-no-such-transfer-library.so.4") != 0) std::_Exit(2);
            Request request;
            request.Url = "http://127.0.0.1:9/log";
            Response response = Fetch(request, {});
            if (response.Done || response.Answered) std::_Exit(3);
            if (response.Error.find("the web client is not available: cannot load") != 0) std::_Exit(4);
            if (qv::ftp::FtpInit(nullptr) != qv::ftp::kFtpOk) std::_Exit(5);
            if (qv::ftp::FtpLogin("127.0.0.1", "u", "p", nullptr, 0) != qv::ftp::kFtpNotReady) std::_Exit(6);
            // A caller that skipped the load still gets failures, not a crash.
            if (Curl().easy_init() != nullptr || Curl().multi_init() != nullptr) std::_Exit(7);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::http
