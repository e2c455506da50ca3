/*
 * Puts the course of a report run on stderr and turns Ctrl-C into a number that the engine can
 * read. Two views each redraw a single terminal line: the preparation view is driven by messages
 * from the event loop, the bar by direct calls. Both remember the line last drawn, skip an
 * identical one, and need Finish before other text is written, or that text would land on the
 * drawn line. The interrupt flag and the saved signal handling are shared by the whole file, which
 * is why one guard may live at a time.
 */
#include "host/RunProgress.h"

#include "host/TimeText.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvane {

int ReportRunRefused(const EngineExports& fn, const char* command, const std::string& profile, uint32_t from,
                     uint32_t to, uint16_t status, uint32_t heldFirst, uint32_t heldLast) {
    // The whole time range counts as asked for when it starts at 0 and ends at either of the two
    // highest 32-bit values. Only then does finding nothing mean that the logs hold nothing.
    if (status == ZAN_REPORT_NO_RECORDS && !heldFirst && !heldLast && from == 0 && to >= UINT32_MAX - 1) {
        // Every time was asked for and the logs know none: they hold nothing.
        std::fprintf(stderr,
                     "quorvane %s: the logs of %s hold no records (they are empty, or no line is in a known log "
                     "format)\n",
                     command, profile.c_str());
    } else if (status == ZAN_REPORT_NO_RECORDS) {
        std::string held;
        // Zero means unknown, so both ends are needed; a lone zero would be printed as a time in
        // 1970.
        if (heldFirst && heldLast)
            held = " (the logs hold records from " + UtcTimeText(std::min(heldFirst, heldLast)) + " to " +
                   UtcTimeText(std::max(heldFirst, heldLast)) + ")";
        std::fprintf(stderr, "quorvane %s: no log of %s has records from %s to %s%s\n", command, profile.c_str(),
                     UtcTimeText(from).c_str(), UtcTimeText(to).c_str(), held.c_str());
    } else {
        // Starts empty, so a first character of zero afterwards means that the engine gave no
        // reason and the general text is used.
        char why[ZAN_SUMMARY_ERROR_SIZE] = "";
        fn.ZAN_GetSummaryErrMsg(why);
        std::fprintf(stderr, "quorvane %s: the run could not be made: %s\n", command,
                     why[0] ? why : "memory, or an incomplete report vocabulary");
    }
    return 1;
}

namespace {

constexpr int kBarWidth = 30;

// Written by the signal handler, read by the engine through the pointer.
int32_t gInterrupted = 0;

// Only stores a number, as little else may be done inside a signal handler; the work stops when
// its loops read the flag.
extern "C" void OnInterrupt(int) { gInterrupted = 1; }

std::string Thousands(uint32_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    // A comma goes before each digit that has a multiple of three digits left, itself included:
    // 1234567 gets them at i = 1 and i = 4 and becomes 1,234,567. Testing i > 0 keeps 123 from
    // becoming ,123.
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
    // The cap at 100 above keeps this within the bar; a larger value would make the count of dots
    // negative. Division rounds down, so 99 fills 29 of 30 places and only 100 fills the bar.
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

// Messages of the engine's progress window.
constexpr uint32_t kPercentMessage = 0x0400;       // wParam: percent
constexpr uint32_t kFileNameMessage = 0x0400 + 20;  // lParam: the file being unpacked
constexpr uint32_t kSortingMessage = 0x0400 + 23;   // the rows of an ODBC table are sorted
constexpr uint32_t kRowCountMessage = 0x0400 + 32;  // lParam: rows read, decimal

LogPreparationView::LogPreparationView() : terminal_(::isatty(STDERR_FILENO) == 1) {
    // The callback holds this object's address, so the target must be destroyed before the object
    // goes, as the destructor does.
    target_ = qv::eventloop::TheEventLoop().Create(
        "quorvane log preparation", [this](qv::eventloop::Target&, uint32_t message, uintptr_t wParam,
                                           intptr_t lParam) { return Receive(message, wParam, lParam); });
}

LogPreparationView::~LogPreparationView() {
    Finish();
    qv::eventloop::TheEventLoop().Destroy(target_);
}

intptr_t LogPreparationView::Receive(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    if (message == kFileNameMessage && text) {
        // Ends a drawn percent line first so the name starts on its own line. It bypasses Draw and
        // is therefore written even when stderr is no terminal.
        Finish();
        std::fprintf(stderr, "unpacking %s\n", text);
    } else if (message == kPercentMessage) {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%3u%%", static_cast<unsigned>(wParam > 100 ? 100 : wParam));
        Draw(percent);
    } else if (message == kSortingMessage) {
        Draw("sorting the rows");
    } else if (message == kRowCountMessage && text) {
        Draw(std::string(text) + " rows read");
    }
    return 0;
}

void LogPreparationView::Draw(const std::string& text) {
    if (!terminal_) return;
    // The carriage return rewrites the line in place, and the trailing spaces cover up to three
    // characters left from a longer one.
    std::string line = "\r  " + text + "   ";
    if (drawn_ && line == line_) return;
    line_ = line;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void LogPreparationView::Finish() {
    if (!drawn_) return;
    std::fputs("\n", stderr);
    drawn_ = false;
    line_.clear();
}

InterruptFlag::InterruptFlag() {
    // Cleared before the handler is installed: an interrupt from an earlier run does not cancel
    // this one, and one arriving right after installation is not lost.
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
    // Asked once: the record loop passes here for every record.
    static const char* const wanted = std::getenv("QUORVANE_INTERRUPT_AT");
    // raise returns only after the handler has run, so the flag is already set when the caller
    // goes on.
    if (wanted && std::strcmp(wanted, point) == 0) std::raise(SIGINT);
}

}  // namespace quorvane
