// SnmpAlert::Deliver: the trap text goes to the host, which sends the trap.
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "cartridge/engine/HostCallbacks.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr size_t kLongest = 4088;      // a longer message is cut to kMaxMessage
constexpr size_t kUncut = 400;         // a longer message gives a cut text
constexpr size_t kCutMessage = 391;    // of the message in a cut text, then "+"
constexpr size_t kTextBuffer = 4095;   // the text's room

}  // namespace

std::string SnmpAlert::TrapText(const std::string& message) {
    std::string text = "Alert: ";
    if (message.size() > kUncut) return text + message.substr(0, kCutMessage) + "+";
    text += message;
    if (text.size() > kTextBuffer) text.resize(kTextBuffer);
    return text;
}

bool SnmpAlert::Deliver() {
    const AlertWindow window = RouteNotice(TestMode);
    if (TestMode) {
        SendAlertMessage(window, WM_ALERT_KIND_BEGIN, kKindCodeSnmp);
        SendAlertText(window, StatusNotice::kProgress, WM_ALERT_SNMP_STATUS, ProfileName, "Generating SNMP alert!");
    }
    if (Message.size() > kLongest) Message.resize(kMaxMessage);
    const std::string text = TrapText(Message);
    bool delivered;
    if (!TheHostCallbacks().Get(HOST_CALLBACK_SEND_TRAP)) {
        // Nothing would ever send it: not deliverable as configured.
        qvTrace("qvm_alrt: the host sends no SNMP traps; the SNMP alert is dropped");
        SendAlertText(window, StatusNotice::kError, WM_ALERT_SNMP_STATUS, ProfileName,
                      "The host sends no SNMP traps: SNMP alert not delivered");
        delivered = true;
    } else {
        delivered = TheHostCallbacks().SendTrap(text.c_str());
        if (!delivered)
            SendAlertText(window, StatusNotice::kError, WM_ALERT_SNMP_STATUS, ProfileName,
                          "SNMP alert generation failed");
    }
    if (TestMode) {
        SendAlertText(window, StatusNotice::kProgress, WM_ALERT_SNMP_STATUS, ProfileName, "SNMP alert done.");
        SendAlertMessage(window, WM_ALERT_KIND_END, kKindCodeSnmp);
    }
    return delivered;
}

}  // namespace qvm
