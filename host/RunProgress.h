// What the host shows and hears while it drives a report run: a progress bar
// on a terminal (stderr) fed by the run's done percent and record count, and
// Ctrl-C turned into the engine's cancel flag (ZAN_SetCancelBOOL), which the
// engine's long operations read and the host's record loop checks.
#pragma once

#include <cstdint>
#include <string>

#include "host/EngineLibrary.h"
#include "platform/eventloop/EventLoop.h"

namespace quorvane {

// Says on stderr why ZAN_Cre8Report made no run: no log of the profile has
// records in the range (status ZAN_REPORT_NO_RECORDS), or the engine's
// summary error text. heldFirst..heldLast (0 when unknown) is the span of
// the records the logs hold, named beside a range that has none. Answers the
// exit status, 1.
int ReportRunRefused(const EngineExports& fn, const char* command, const std::string& profile, uint32_t from,
                     uint32_t to, uint16_t status, uint32_t heldFirst = 0, uint32_t heldLast = 0);

// "\r[#####.....]  50%  1,234 records" on stderr when it is a terminal;
// nothing elsewhere.
class RunProgressBar {
public:
    RunProgressBar();
    ~RunProgressBar();
    RunProgressBar(const RunProgressBar&) = delete;
    RunProgressBar& operator=(const RunProgressBar&) = delete;

    bool shown() const { return terminal_; }
    // Draws the bar (only when it changed).
    void Show(uint32_t percent, uint32_t records);
    // Ends the bar's line, if one is drawn.
    void Finish();

private:
    bool terminal_ = false;
    bool drawn_ = false;
    std::string line_;
};

// The host's progress window for the preparation of a run's logs (given to
// ZAN_SetProgressHWND): "unpacking NAME" on stderr for every compressed log
// unpacked, and on a terminal a percent line (unpacking, sorting the rows of
// an ODBC log table) or the rows of the table read so far.
class LogPreparationView {
public:
    LogPreparationView();
    ~LogPreparationView();
    LogPreparationView(const LogPreparationView&) = delete;
    LogPreparationView& operator=(const LogPreparationView&) = delete;

    void* window() const { return target_; }
    // Ends the percent line, if one is shown.
    void Finish();

private:
    intptr_t Receive(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void Draw(const std::string& text);

    qv::eventloop::Target* target_ = nullptr;
    bool terminal_ = false;
    bool drawn_ = false;
    std::string line_;
};

// While it exists, SIGINT (Ctrl-C) sets the flag instead of ending the
// program; the previous handling comes back afterwards. One at a time.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    // The flag to hand to ZAN_SetCancelBOOL: non-zero once Ctrl-C came.
    int32_t* flag();
    bool raised() const;
    // Tests stand in for the user: when $QUORVANE_INTERRUPT_AT names this
    // point ("select": before the log selection, "records": after the first
    // record), SIGINT is raised here.
    static void RaiseAtTestPoint(const char* point);
};

}  // namespace quorvane
