/*
 * Makes the folders first, because WriteFile creates only the file, then writes the profile with
 * CR LF line ends and the caller's extra lines last.
 */
#include "tests/support/ShopProfile.h"

#include <filesystem>

#include "tests/support/TempDir.h"

namespace qvtest {

void WriteShopProfile(const std::string& app, const std::string& log, const std::string& extra) {
    std::filesystem::create_directories(app + "qvm_log/datfiles");
    WriteFile(app + "qvm_log/datfiles/00000001.wlp",
              "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nIsServerCluster=0\r\nServerName=shop\r\n"
              "LogFilePath=" + FixturePath(log) + "\r\nHomePageBaseDir=http://www.shop.example/\r\n" + extra);
}

}  // namespace qvtest
