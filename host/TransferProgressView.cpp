#include "host/TransferProgressView.h"

#include <unistd.h>

#include <cstdio>

#include "zanthor/UrlTransfer.h"

namespace quorvane {

TransferProgressView::TransferProgressView() : terminal_(::isatty(2) == 1) {
    target_ = qv::eventloop::TheEventLoop().Create(
        "quorvane progress", [this](qv::eventloop::Target&, uint32_t message, uintptr_t wParam, intptr_t lParam) {
            return Receive(message, wParam, lParam);
        });
}

TransferProgressView::~TransferProgressView() {
    Finish();
    qv::eventloop::TheEventLoop().Destroy(target_);
}

intptr_t TransferProgressView::Receive(uint32_t message, uintptr_t, intptr_t lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    if (message == ZAN_URL_MSG_TEXT && text) {
        Finish();
        std::fprintf(stderr, "%s\n", text);
    } else if (message == ZAN_URL_MSG_BYTES && text) {
        bytes_ = text;
    }
    return 0;
}

void TransferProgressView::ShowPercent(uint16_t percent) {
    if (!terminal_) return;
    char line[96];
    std::snprintf(line, sizeof line, "\r  %3u%%  %s bytes ", static_cast<unsigned>(percent),
                  bytes_.empty() ? "0" : bytes_.c_str());
    if (lineShown_ && shown_ == line) return;
    shown_ = line;
    std::fputs(line, stderr);
    std::fflush(stderr);
    lineShown_ = true;
}

void TransferProgressView::Finish() {
    if (!lineShown_) return;
    std::fprintf(stderr, "\n");
    lineShown_ = false;
    shown_.clear();
}

}  // namespace quorvane
