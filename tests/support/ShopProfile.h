// The shop site's profile 00000001, as the host command tests use it.
#pragma once

#include <string>

namespace qvtest {

// Writes <app>qvm_log/datfiles/00000001.wlp (app ends with '/'), reading the
// fixture log `log` (tests/fixtures/<log>) of the single server "shop" of
// http://www.shop.example/; `extra` is appended to the [Profile] lines as it
// stands (CR LF ended lines).
void WriteShopProfile(const std::string& app, const std::string& log = "analyze/shop.log",
                      const std::string& extra = "HomePageDefaults=index.html\r\n");

}  // namespace qvtest
