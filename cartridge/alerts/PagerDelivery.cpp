// PagerAlert::Deliver and what the three ways of paging share.
#include "cartridge/alerts/PagerDelivery.h"

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/SerialPort.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ini/Ini.h"

namespace qvm {
namespace {

// The whole value must be a number from 1 to 86400. "30s" falls back because strtol stops at the
// "s", and a number too large for long comes back as the largest long, which the upper bound
// refuses.
int Seconds(const std::string& ini, const char* key, int fallback) {
    if (ini.empty()) return fallback;
    std::optional<std::string> value = qv::ini::Read(ini, "Pager", key);
    if (!value || value->empty()) return fallback;
    char* end = nullptr;
    const long seconds = std::strtol(value->c_str(), &end, 10);
    if (*end || seconds < 1 || seconds > 86400) return fallback;
    return static_cast<int>(seconds);
}

}  // namespace

// Each limit is passed as its own fallback, so the struct's defaults are the only ones to
// maintain. Without a cartridge the path is empty and they stay.
WebPageLimits ReadWebPageLimits() {
    WebPageLimits limits;
    AlertCartridge* cartridge = TheCartridge();
    const std::string ini = cartridge ? cartridge->GetIniPath() : std::string();
    limits.connectSeconds = Seconds(ini, "ConnectTimeout", limits.connectSeconds);
    limits.sendSeconds = Seconds(ini, "SendTimeout", limits.sendSeconds);
    limits.receiveSeconds = Seconds(ini, "ReceiveTimeout", limits.receiveSeconds);
    return limits;
}

namespace pager {

// The alert is held by reference and its TestMode and ProfileName are read at every notice, so it
// must outlive this object.
void Notices::Send(int kind, const std::string& text) const {
    if (alert_.TestMode) {
        SendAlertText(AlertWindow::kTestStatus, kind, WM_ALERT_PAGER_STATUS, alert_.ProfileName, text);
    } else if (web_) {
        SendAlertText(AlertWindow::kAlertErrors, kind, WM_ALERT_PAGER_STATUS, alert_.ProfileName, text);
    } else {
        SendAlertText(AlertWindow::kStatusList, kind, WM_ALERT_PAGER_STATUS, alert_.ProfileName, text);
        SendAlertText(AlertWindow::kAlertErrors, kind, WM_ALERT_PAGER_STATUS, alert_.ProfileName, text);
    }
}

void Notices::Progress(const std::string& text) const { Send(StatusNotice::kProgress, text); }
void Notices::Error(const std::string& text) const { Send(StatusNotice::kError, text); }

bool Cancelled(const PagerAlert& alert) {
    if (alert.TestMode && TestCancelFlag.load(std::memory_order_acquire)) return true;
    if (!alert.TestMode && PagerCancelFlag.load(std::memory_order_acquire)) return true;
    return !ServiceRunning.load(std::memory_order_acquire);
}

// The escape "+++" comes before ATH0 because a modem in data mode would pass the command on as
// data. The lengths leave out the terminating NUL.
void HangUp(SerialPort& port) {
    port.Write("+++\r", 4);
    port.Write("+++\r", 4);
    port.Write("ATH0\r", 5);
}

}  // namespace pager

bool PagerAlert::Deliver() {
    PagerCancelFlag.store(false, std::memory_order_release);
    // A test leaves its own flag alone, so a test cancelled before this point still counts as
    // cancelled, while an earlier PagerCancelFlag request is dropped.
    if (!TestMode) TestCancelFlag.store(false, std::memory_order_release);
    if (TestMode) {
        SendAlertMessage(AlertWindow::kTestStatus, WM_ALERT_KIND_BEGIN, kKindCodePager);
        SendAlertText(AlertWindow::kTestStatus, StatusNotice::kProgress, WM_ALERT_PAGER_STATUS, ProfileName,
                      "Generating Pager alert...");
    }
    bool result;
    // Mode matters only for modem delivery: Mode 7 with DeliveryMode 0 still goes by web, but with
    // DeliveryMode 1 it reaches the last branch.
    if (IsAlphaNumeric() && IsModemDelivery()) {
        result = SendAlphaPage();
    } else if (IsNumeric() && IsModemDelivery()) {
        result = SendNumericPage();
    } else if (IsWebDelivery()) {
        result = SendWebPage();
    } else {
        // A hand-edited Mode or DeliveryMode: nothing to send it by, and no
        // later attempt would do better.
        pager::Notices(*this, false).Progress("Invalid Profile Configuration. Page Aborted.");
        result = true;
    }
    if (TestMode) {
        SendAlertText(AlertWindow::kTestStatus, StatusNotice::kProgress, WM_ALERT_PAGER_STATUS, ProfileName,
                      "Pager alert done.");
        // Sent whatever the result, so each begin message of a test has its end.
        SendAlertMessage(AlertWindow::kTestStatus, WM_ALERT_KIND_END, kKindCodePager);
    }
    return result;
}

// The low 12 bits of the sum are written as three 4-bit digits, highest first, each added to "0",
// so 10 to 15 come out as ":" to "?" and not as letters. "ABC" adds up to 65 + 66 + 67 = 198, or
// 0xC6, and gives "0<6". An empty block gives "000".
bool PagerAlert::TapChecksum(const char* block, size_t length, char out[4]) {
    unsigned sum = 0;
    // Only seven bits of each character count, so 0xC1 adds 65 just as "A" does.
    for (size_t i = 0; i < length; ++i) sum += static_cast<unsigned char>(block[i]) & 127u;
    sum &= 0xfff;
    out[0] = static_cast<char>('0' + ((sum >> 8) & 0xf));
    out[1] = static_cast<char>('0' + ((sum >> 4) & 0xf));
    out[2] = static_cast<char>('0' + (sum & 0xf));
    out[3] = 0;
    return true;
}

}  // namespace qvm
