#include "remotelogs/TransferProgress.h"

#include "common/UrlCredentials.h"
#include "foundation/HostTexts.h"
#include "remotelogs/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN

void SendProgress(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (qv::eventloop::Target* window = TheTransferState().progressWindow) window->Send(message, wParam, lParam);
}

void SendProgressText(uint16_t textId, const std::string& tail) {
    const char* text = LoadResourceString(textId);
    // A URL's password never shows, whatever the path held.
    std::string message = std::string(text ? text : "") + qv::HideUrlPasswords(tail).substr(0, 60);
    SendProgress(kProgressTextMessage, 0, reinterpret_cast<intptr_t>(message.c_str()));
}

void SendConnectingText(const std::string& source) {
    if constexpr (Flavor::kStream)
        SendProgressText(kStreamConnectingTextId, "");
    else
        SendProgressText(kConnectingTextId, source);
}

void SendLoginText(uint16_t textId, const std::string& user, const std::string& host) {
    std::string message = FormatHostText(LoadResourceString(textId), {user, host});
    SendProgress(kProgressTextMessage, 0, reinterpret_cast<intptr_t>(message.c_str()));
}

std::string FormatHostText(const char* format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (next < args.size()) out += args[next];
            ++next;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

ZAN_NAMESPACE_END
