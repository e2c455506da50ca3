// The URL monitor: fetches a page (http:, https: or ftp:, the scheme in any
// case) and, with a content mode, scans it for HostDesc (letters compared
// without case). Port is the mode: 0 no content test (up on a 2xx status,
// or on an FTP body that is not an error page); 1 up when the page does not
// hold the text (the user's choice "contains" alerts on it); 2 or more up
// when it does. [General] URLMaxScan (KB, 0 no limit) bounds the scan: with
// n KB at most n x 1024 + 1023 bytes are seen. No redirect is followed; the
// profile's credentials go only to the URL's own host; https: peers are
// verified.
//
// Down results say why: "1 Invalid URL", "4 Cannot retrieve the page",
// "3 Unexpected status NNN", "3 Error page", "3 Content test failed".
#pragma once

#include <cstddef>

#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

int UrlProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
