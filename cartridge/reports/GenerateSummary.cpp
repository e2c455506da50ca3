/*
 * Runs a report inside a modal dialog, one posted message after another. Setting up the dialog
 * takes the report mutex and posts the start message. The start step builds the report, either for
 * one device through the process-wide report state or as a background report, and posts the done
 * message; that step delivers the files and closes the dialog, whose result becomes the answer.
 * Long loops call the message pump, which tells them when to end. The clean-up on destroy gives
 * the events back and releases the mutex if it was taken.
 */
#include "cartridge/reports/GenerateSummary.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/reports/BackgroundReport.h"
#include "cartridge/reports/DeviceReport.h"
#include "cartridge/reports/ReportControlFile.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportMessages.h"
#include "cartridge/reports/ReportMutex.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/statuslog/StatusLog.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Ui.h"
#include "qvm/Reports.h"

namespace qvm {
namespace {

using qv::ui::Dialog;
using qv::ui::Window;

constexpr uint32_t kPostedCommand = 0x0111;  // a command posted to the dialog itself
constexpr int kSuiteBitmap = 17;
constexpr unsigned kPumpEvery = 256;

std::mutex gClockMutex;
std::function<int64_t()> gClock;

// One run of the dialog.
struct DialogRun {
    ReportContext* context = nullptr;
    MemorizedReport* report = nullptr;
    PROFILE* profile = nullptr;
    // Set by the Stop button: the loops end early but the dialog stays open.
    bool stop = false;
    bool mutexTaken = false;
    // The dialog's end value: 1 is success, and it is still 0 when the user cancels before a
    // report is made.
    int result = 0;
    std::string logPath;
};

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void Message(Dialog& d, const DialogRun& run, const char* text) {
    ShowReportMessage(&d, run.context->LogToScheduler, run.context->SchedulerLog, text);
}
void MessageOf(Dialog& d, const DialogRun& run, const char* format, const std::string& argument) {
    ShowReportMessageOf(&d, run.context->LogToScheduler, run.context->SchedulerLog, format, argument.c_str());
}

// Cancelling always goes through the Cancel command posted to the dialog
// itself; a dialog shown without an event loop takes it at once.
void Cancel(Dialog& d) {
    // Without a loop the dialog has already ended when this returns, so a caller should return
    // right after it and start no further step.
    if (!d.Post(kPostedCommand, qv::ui::IDCANCEL)) d.Command(qv::ui::IDCANCEL, qv::ui::BN_CLICKED);
}
// Posting lets the current handler return before the next step begins; where nothing can be posted
// the step runs inside this call.
void PostStep(Dialog& d, uint32_t message) {
    if (!d.Post(message)) d.Send(message);
}

void Status(Dialog& d, const std::string& text) { d.SetText(kSummaryStatus, text); }

void Bar(Dialog& d, const char* format, int range, int position) {
    QVUI_SendProgressMessage(&d, kSummaryProgress, QVUI_PROGRESS_SETFORMAT, 0, reinterpret_cast<intptr_t>(format));
    QVUI_SendProgressMessage(&d, kSummaryProgress, QVUI_PROGRESS_SETRANGE, 0, range);
    QVUI_SendProgressMessage(&d, kSummaryProgress, QVUI_PROGRESS_SETPOS, static_cast<uintptr_t>(position), 0);
}

std::string LineText(const char* format, int number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// Reads the device's entries of the log into the report state. False when
// the run must be cancelled (its message shown).
bool ReadDeviceEntries(Dialog& d, DialogRun& run, uint32_t profileId) {
    // A false from the callback still gives kDone with the entries read so far, so Stop leads on
    // to a report and the caller has to check for a cancelled dialog itself.
    const ReadOutcome outcome = ReadReportEntries(
        TheDeviceReport(), run.logPath, profileId, run.report->TimeRange, &ReportNow, [&](int line) {
            Status(d, LineText("Reading line #%d...", line));
            return PumpReportMessages(&d, run.stop) != 0;
        });
    if (outcome == ReadOutcome::kNoLog) {
        MessageOf(d, run, "Error:Unable to locate the status log file\r\n%s.", run.logPath);
        return false;
    }
    if (outcome == ReadOutcome::kNoMemory) {
        Message(d, run, "Error:Unable to save an event into dynamic memory.");
        return false;
    }
    return true;
}

// The device report from WM_REPORT_START to the script's answer.
void RunDeviceReport(Dialog& d, DialogRun& run) {
    DeviceReportState& state = TheDeviceReport();
    AlertCartridge* cartridge = TheCartridge();
    // The shared pointer keeps the profile alive while its settings are read. Without a cartridge
    // or a profile in the request it stays null.
    std::shared_ptr<MonitorProfile> profile = cartridge && run.profile ? cartridge->ProfileOf(run.profile) : nullptr;
    if (!profile) {
        // A schedule whose device is gone: nothing to read.
        MessageOf(d, run, "Error:The report's monitor profile\r\n%s\r\nno longer exists.",
                  run.profile ? Text(run.profile->Description, sizeof run.profile->Description) : std::string());
        Cancel(d);
        return;
    }
    state.DeviceName = profile->GetSettings()->GetHostName();
    state.DeviceType = profile->GetSettings()->GetTypeName();
    const uint32_t profileId = profile->ProfileID;

    // ended() catches a Cancel clicked during the reading, which ReadDeviceEntries does not report
    // as a failure.
    if (!ReadDeviceEntries(d, run, profileId) || d.ended()) {
        FreeReportEvents(state);
        Cancel(d);
        return;
    }
    // Comes after all reading, so that it is the last entry: a device that went down 60 seconds
    // ago gets those 60 seconds counted.
    if (!StoreClosingEvent(state, ReportNow(), profileId)) {
        Message(d, run, "Error:Unable to save an event into dynamic memory.");
        FreeReportEvents(state);
        Cancel(d);
        return;
    }
    SetReportWindow(state, run.report->TimeRange);

    // The count still includes the closing entry, as the summary's progress numbers do: 4 events
    // give a range of 5.
    Bar(d, "Summarizing data...%d%%", state.EventCount, 0);
    ReportContext& c = *run.context;
    if (!WriteReportControlFile(&d, state.EventCount, run.report->ReportType, c.LogToScheduler, run.report,
                                c.ReportFolder, c.ReportFile, c.ControlFile, c.SchedulerLog, 0)) {
        FreeReportEvents(state);
        Cancel(d);
        return;
    }
    SummarizeReportWindow(state, [&](int number) {
        Status(d, LineText("Summarizing line #%d...", number));
        QVUI_SendProgressMessage(&d, kSummaryProgress, QVUI_PROGRESS_SETPOS, static_cast<uintptr_t>(number), 0);
        return PumpReportMessages(&d, run.stop) != 0;
    });
    // The closing entry is summarised, not listed.
    if (state.EventCount > 0) --state.EventCount;

    Bar(d, "Creating report...%d%%", 100, 0);
    Status(d, "");
    // The script calls GetSummaryValue back for its tokens, and that reads the report state, so
    // the events cannot be freed before this returns.
    const int answer = RunReportScript(run.context, reinterpret_cast<void*>(&GetSummaryValue));
    run.result = ReportResultMessage(answer, &d, c.LogToScheduler, c.ReportFile, c.SchedulerLog);
    FreeReportEvents(state);
    PostStep(d, WM_REPORT_DONE);
}

void OnStart(Dialog& d, DialogRun& run) {
    if (!QVUI_CreateProgressBar(&d, kSummaryProgress, QVUI_GetBoldFaceFont(&d), "")) {
        Message(d, run, "Error:Unable to create a progress bar.");
        Cancel(d);
        return;
    }
    // Type 3 goes through the background report instead of the device's entries, with the number
    // of profiles as the bar's range.
    if (run.report->ReportType == 3) {
        AlertCartridge* cartridge = TheCartridge();
        const int profiles = cartridge ? static_cast<int>(cartridge->Profiles.size()) : 0;
        Bar(d, "Creating report...%d%%", profiles, 0);
        Status(d, "");
        run.result = RunBackgroundReport(0, run.context);
        PostStep(d, WM_REPORT_DONE);
        return;
    }
    RunDeviceReport(d, run);
}

// Delivers the page by the request's destination type; the result is what
// the delivery gave.
void OnDone(Dialog& d, DialogRun& run) {
    ReportContext& c = *run.context;
    if (run.result == 1) {
        d.Show(kSummaryStop, false);
        d.Show(qv::ui::IDCANCEL, false);
        const int type = run.report->URLType;
        if (type == 1) {
            Status(d, "FTP upload...");
            if (c.FileCount <= 0 || !c.FileList) {
                run.result = 0;
            } else {
                std::string why;
                run.result = QVUI_FTPSendFiles(&d, run.report->SaveReportAs, c.FileCount, c.FileList,
                                               run.report->SaveToUserName, run.report->SaveToPassword, 0, 0, &why)
                                 ? 1
                                 : 0;
                if (!run.result) MessageOf(d, run, "Error:FTP upload failed.\r\n%s", why);
            }
            FreeReportFileList(&c);
        } else if (type == 3) {
            Status(d, "e-mail upload...");
            if (c.FileCount <= 0 || !c.FileList) {
                run.result = 0;
            } else {
                std::string recipient = Text(run.report->SaveReportAs, sizeof run.report->SaveReportAs);
                // Drops a leading mailto: in any letter case, so "MAILTO:ops" becomes "ops".
                if (recipient.size() >= 7 && ::strncasecmp(recipient.c_str(), "mailto:", 7) == 0) recipient.erase(0, 7);
                std::string why;
                const int sent = QVUI_SendMail(&d, recipient.c_str(), c.FileCount, c.FileList, 2, &why);
                if (sent == -1) {
                    run.result = 0;
                    Message(d, run, "Error:e-mail upload failed.");
                    if (!why.empty()) Message(d, run, why.c_str());
                } else {
                    // An answer of -2 fails the run without a message here, while -1 above shows
                    // one; other answers count as sent.
                    run.result = sent == -2 ? 0 : 1;
                }
            }
            FreeReportFileList(&c);
        } else if (c.RunMode == 1) {
            // Other destinations only open the page, and only in run mode 1.
            Status(d, "Launching browser...");
            PleaseWaitDlgProc(&d, "Launching browser to view the report...");
            QVUI_ShowHTMDocument(&d, c.ReportFile);
        }
    }
    Cancel(d);
}

// The dialog's model: the bitmap, the progress place, the status text and
// the two buttons.
std::unique_ptr<Dialog> BuildDialog() {
    auto d = std::make_unique<Dialog>(kGenerateSummaryDialog, "Generate Summary");
    d->Add(kSummaryBitmap, qv::ui::ControlKind::Picture);
    d->Add(kSummaryProgress, qv::ui::ControlKind::Progress);
    d->Add(kSummaryStatus, qv::ui::ControlKind::Static);
    d->AddButton(kSummaryStop, "&Stop", qv::ui::Rect{});
    d->AddButton(qv::ui::IDCANCEL, "Cancel", qv::ui::Rect{});
    return d;
}

Window* DialogOwner(void* parent) {
    Window* window = qv::ui::WindowOf(parent);
    // A window without a Ui cannot own the dialog, so a single window kept for the life of the
    // process takes its place.
    if (window && window->ui()) return window;
    static Window own(qv::ui::TheUi());
    return &own;
}

// Boxes 31000 that are still open.
std::vector<std::unique_ptr<Dialog>>& PleaseWaitBoxes() {
    // Owns the boxes. A box should not be deleted inside its own timer handler, so it stays here
    // after closing until a later call sweeps it out.
    static std::vector<std::unique_ptr<Dialog>> boxes;
    return boxes;
}

}  // namespace

void SetReportClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gClock = std::move(clock);
}

int64_t ReportNow() {
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        // Called with the lock held, so the clock must not call ReportNow or SetReportClock; the
        // mutex is not recursive.
        if (gClock) return gClock();
    }
    return static_cast<int64_t>(std::time(nullptr));
}

int PumpReportMessages(void* window, int stop) {
    auto* d = static_cast<Dialog*>(window);
    if (!d || stop || d->ended() || !d->shown()) return 0;
    static unsigned calls = 0;
    // Messages are handled on every 256th call only, which keeps the cost per log line low; the
    // counter runs on across reports. A Stop handled in here changes run.stop, not the value
    // passed in, so the loop ends at its next call.
    if (++calls % kPumpEvery == 0) {
        QVUI_MyPeekMessage();
        d->Changed();
    }
    // Checked again because the messages just handled may have closed the dialog.
    return d->ended() || !d->shown() ? 0 : 1;
}

// Shows the box without waiting for it to close. The list keeps ownership, so the returned pointer
// is good only until a call made after the box has closed. Null when the owner has no Ui or the
// box cannot be created.
void* PleaseWaitDlgProc(void* owner, const char* text) {
    Window* window = qv::ui::WindowOf(owner);
    if (!window || !window->ui()) return nullptr;
    auto box = std::make_unique<Dialog>(kPleaseWaitDialog, "Please wait...");
    box->Add(kPleaseWaitText, qv::ui::ControlKind::Static, text ? text : "");
    box->onInit = [](Dialog& d) {
        QVUI_CenterDialog(&d);
        d.SetTimer(kPleaseWaitTimer, kPleaseWaitMs);
    };
    box->onTimer = [](Dialog& d, uint32_t timer) {
        if (timer != kPleaseWaitTimer) return;
        d.KillTimer(kPleaseWaitTimer);
        d.End(1);
        d.Destroy();
    };
    auto& boxes = PleaseWaitBoxes();
    // Boxes that have closed go now.
    std::erase_if(boxes, [](const std::unique_ptr<Dialog>& b) { return !b->shown(); });
    if (!box->Create(window)) return nullptr;
    boxes.push_back(std::move(box));
    return boxes.back().get();
}

int RunGenerateSummary(void* parent, ReportContext* context) {
    if (!context || !context->Report) return 0;
    DialogRun run;
    run.context = context;
    run.report = context->Report;
    run.profile = context->Profile;
    std::unique_ptr<Dialog> dialog = BuildDialog();
    Dialog& dlg = *dialog;

    dlg.onInit = [&run](Dialog& d) {
        run.context->Background = 0;
        run.stop = false;
        run.result = 0;
        FreeReportEvents(TheDeviceReport());
        if (!CreateReportMutex(&d, run.context)) {
            Cancel(d);
            return;
        }
        run.mutexTaken = true;
        if (run.context->LogToScheduler) QVSCHED_WriteSchedulerLogFile(nullptr, "BEGIN: foreground report", 0);
        run.logPath = GetStatusLogPath();
        if (!QVUI_FindFile(run.logPath.c_str(), nullptr)) {
            MessageOf(d, run, "Error:Unable to locate the status log file\r\n%s.", run.logPath);
            Cancel(d);
            return;
        }
        d.SetBold(kSummaryStatus);
        QVUI_SubclassFancyBitmap(&d, kSummaryBitmap, QVUI_GetBitmapResource(kSuiteBitmap), QVUI_GetBitmapInstance());
        QVUI_CenterDialog(&d);
        PostStep(d, WM_REPORT_START);
    };
    dlg.onMessage = [&run](Dialog& d, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        // Steps still queued when the dialog ends are dropped; otherwise a Cancel during the run
        // could still be followed by delivery.
        if (d.ended()) return 0;
        switch (message) {
            case WM_REPORT_START: OnStart(d, run); return 1;
            case WM_REPORT_DONE: OnDone(d, run); return 1;
            case kPostedCommand: d.Command(static_cast<int>(wParam), qv::ui::BN_CLICKED); return 1;
            default: return 0;
        }
    };
    dlg.onCommand = [&run](Dialog& d, int id, int code) {
        // With the check for an ended dialog the END line is written once, even if Cancel comes
        // both from the user and from the run.
        if (code != qv::ui::BN_CLICKED || d.ended()) return;
        if (id == kSummaryStop) {
            run.stop = true;
        } else if (id == qv::ui::IDCANCEL) {
            if (run.context->LogToScheduler) QVSCHED_WriteSchedulerLogFile(nullptr, "END: foreground report", 0);
            d.End(run.result);
        }
    };
    dlg.onDestroy = [&run](Dialog& d) {
        QVUI_UnsubclassWindow(&d, kSummaryBitmap);
        // The events go before the mutex is released, since its next holder uses the same state.
        FreeReportEvents(TheDeviceReport());
        if (run.mutexTaken) ReleaseReportMutex(run.context);
        run.mutexTaken = false;
    };
    // The callbacks refer to run, which lives in this function, so the call has to be modal and
    // outlast them.
    const int result = dlg.DoModal(DialogOwner(parent), reinterpret_cast<intptr_t>(context));
    // Covers the ways out that did not upload the files, such as the browser or a cancel.
    FreeReportFileList(context);
    return result == 1 ? 1 : 0;
}

}  // namespace qvm
