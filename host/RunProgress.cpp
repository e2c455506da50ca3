#include "host/RunProgress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvane {

namespace {

constexpr int kBarWidth = 30;

// Written by the signal handler, read by the engine through the pointer.
int32_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

std::string Thousands(uint32_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

struct sigaction gPrevious;

}  // namespace

RunProgressBar::RunProgressBar() : terminal_(::isatty(STDERR_FILENO) == 1) {}

RunProgressBar::~RunProgressBar() { Finish(); }

void RunProgressBar::Show(uint32_t percent, uint32_t records) {
    if (!terminal_) return;
    if (percent > 100) percent = 100;
    int filled = static_cast<int>(percent) * kBarWidth / 100;
    std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
    char tail[64];
    std::snprintf(tail, sizeof tail, "%3u%%  %s records", static_cast<unsigned>(percent), Thousands(records).c_str());
    line += tail;
    if (drawn_ && line == line_) return;
    line_ = line;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void RunProgressBar::Finish() {
    if (!drawn_) return;
    std::fputs("\n", stderr);
    drawn_ = false;
    line_.clear();
}

InterruptFlag::InterruptFlag() {
    gInterrupted = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &gPrevious);
}

InterruptFlag::~InterruptFlag() { ::sigaction(SIGINT, &gPrevious, nullptr); }

int32_t* InterruptFlag::flag() { return &gInterrupted; }

bool InterruptFlag::raised() const { return gInterrupted != 0; }

void InterruptFlag::RaiseAtTestPoint(const char* point) {
    const char* wanted = std::getenv("QUORVANE_INTERRUPT_AT");
    if (wanted && std::strcmp(wanted, point) == 0) std::raise(SIGINT);
}

}  // namespace quorvane
