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

intptr_t TransferProgressView::Receive(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    if (message == ZAN_URL_MSG_PERCENT) {
        // The engine's own percent: unpacking a compressed log, sorting the
        // rows of an ODBC log table.
        ShowPercent(static_cast<uint16_t>(wParam > 100 ? 100 : wParam));
    } else if (message == kRowCountMessage && text) {
        bytes_.clear();
        rows_ = text;
        ShowPercent(0);
    } else if (message == kSortingMessage) {
        rows_.clear();
        ShowPercent(0);
    } else if (message == ZAN_URL_MSG_TEXT && text) {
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
    if (!rows_.empty())
        std::snprintf(line, sizeof line, "\r  %s rows read ", rows_.c_str());
    else if (bytes_.empty())
        std::snprintf(line, sizeof line, "\r  %3u%% ", static_cast<unsigned>(percent));
    else
        std::snprintf(line, sizeof line, "\r  %3u%%  %s bytes ", static_cast<unsigned>(percent), bytes_.c_str());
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
    rows_.clear();
}

}  // namespace quorvane
