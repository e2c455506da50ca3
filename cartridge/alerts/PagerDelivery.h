// What the pager deliveries share: where their notices go, the cancellation
// test, the modem's hang-up, and the web page's time limits.
//
// Notices: a modem page sends each notice, progress or error, to the Test
// Alert Status window in test mode, otherwise to the status list window and
// then to the Alert Errors window; a web page sends each to one window only
// (the Test Alert Status window in test mode, else the Alert Errors window).
// No notice and no trace ever holds a password or the proxy's credentials.
#pragma once

#include <string>

#include "cartridge/alerts/PagerAlert.h"

namespace qvm {

class SerialPort;

// Time limits of a web page in seconds: [Pager] ConnectTimeout (30),
// SendTimeout (30) and ReceiveTimeout (60) of the cartridge's INI file; a
// value below 1 takes the default.
struct WebPageLimits {
    int connectSeconds = 30;
    int sendSeconds = 30;
    int receiveSeconds = 60;
};
WebPageLimits ReadWebPageLimits();

namespace pager {

// The notices of one page.
class Notices {
public:
    // webPage: one window per notice (see above).
    Notices(const PagerAlert& alert, bool webPage) : alert_(alert), web_(webPage) {}
    void Progress(const std::string& text) const;
    void Error(const std::string& text) const;

private:
    void Send(int kind, const std::string& text) const;
    const PagerAlert& alert_;
    bool web_;
};

// The cancellation test of the modem pages: (TestMode and TestCancelFlag) or
// (not TestMode and PagerCancelFlag) or the service stopped.
bool Cancelled(const PagerAlert& alert);

// "+++\r", "+++\r" and "ATH0\r", without pauses or replies.
void HangUp(SerialPort& port);

}  // namespace pager
}  // namespace qvm
