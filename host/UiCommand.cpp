// quorvane ui: the dialog model of the platform layer, shown as text.
//
//   ui demo [--script FILE] [--dump] [--interactive]
//
// Runs the sample two-page wizard (platform/ui/SampleWizard.h) and works it
// from a script file (the language of docs/ui-scripts.md) or from lines
// typed at the terminal (--interactive, which shows each window as its text
// dump after each line). --dump prints a window's dump when it opens and
// after each press.
// The message boxes answered and the wizard's outcome are printed.
//
// Exit status: 0 the wizard ended (Finish or Cancel), 1 the script stopped
// (its line and the reason are printed) or the wizard never ended, 2 usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/SampleWizard.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace quorvane {
namespace {

constexpr const char* kName = "ui";

// The script presenter, also printing a window's dump when it opens and
// after each press (--dump) or each input (--interactive).
class DemoPresenter : public qv::ui::ScriptPresenter {
public:
    bool dumpOnOpen = false;
    bool dumpEveryInput = false;
    DemoPresenter() {
        afterInput = [this](qv::ui::Ui& ui, const qv::ui::Input& input) {
            if (dumpEveryInput || (dumpOnOpen && input.action == "press")) pendingDump_ = ui.Top();
        };
    }
    void Opened(qv::ui::Ui&, uint32_t window) override {
        if (dumpOnOpen) pendingDump_ = window;
    }
    Next Idle(qv::ui::Ui& ui) override {
        // A window is dumped once it is set up (its first page shown), and
        // only while it is still open.
        if (pendingDump_ && ui.Find(pendingDump_)) std::fputs(ui.DescribeText(pendingDump_).c_str(), stdout);
        pendingDump_ = 0;
        return ScriptPresenter::Idle(ui);
    }

private:
    uint32_t pendingDump_ = 0;
};

int RunUi(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, args, &line)) return kExitUsage;
    if (line.arguments().size() != 1 || line.arguments()[0] != "demo") return UsageError(kName);
    const bool interactive = line.Has("--interactive");
    const std::string scriptFile = line.Value("--script");
    if (!interactive && scriptFile.empty()) {
        std::fprintf(stderr, "quorvane ui: nothing works the wizard: give --script FILE or --interactive\n");
        return UsageError(kName);
    }

    qv::eventloop::EventLoop loop;
    qv::ui::Ui ui(loop);
    DemoPresenter presenter;
    presenter.dumpOnOpen = line.Has("--dump") || interactive;
    presenter.dumpEveryInput = interactive;
    presenter.print = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quorvane ui: %s: cannot be read\n", scriptFile.c_str());
            return kExitFailed;
        }
        std::stringstream text;
        text << in.rdbuf();
        // The whole script is read before anything runs: a line that does
        // not parse changes nothing.
        if (!presenter.AddScript(text.str())) {
            std::fprintf(stderr, "quorvane ui: %s: %s\n", scriptFile.c_str(), presenter.error().c_str());
            return kExitFailed;
        }
    }
    if (interactive) {
        presenter.moreLines = []() -> std::optional<std::string> {
            std::fputs("> ", stderr);
            std::fflush(stderr);
            std::string typed;
            if (!std::getline(std::cin, typed)) return std::nullopt;
            return typed;
        };
    }
    ui.SetPresenter(&presenter);
    qv::ui::Window host(ui);
    qv::ui::SampleChoice choice;
    const int result = qv::ui::RunSampleWizard(&host, &choice);
    ui.SetPresenter(nullptr);
    if (!presenter.error().empty()) {
        std::fprintf(stderr, "quorvane ui: %s%s%s\n", scriptFile.c_str(), scriptFile.empty() ? "" : ": ",
                     presenter.error().c_str());
        return kExitFailed;
    }
    if (result == qv::ui::kDialogFailed) {
        std::fprintf(stderr, "quorvane ui: the script ended while the wizard was open\n");
        return kExitFailed;
    }
    if (result == 1)
        std::printf("finished: name \"%s\" count %u colour %ld remember %d\n", choice.name.c_str(), choice.count,
                    static_cast<long>(choice.colour), choice.remember ? 1 : 0);
    else
        std::printf("cancelled\n");
    if (!presenter.Finished() && !interactive) {
        std::fprintf(stderr, "quorvane ui: %s: the script goes on after the wizard ended\n", scriptFile.c_str());
        return kExitFailed;
    }
    return kExitDone;
}

const std::vector<Option> kOptions = {
    {"--script", "FILE", "work the windows from the script lines in FILE (docs/ui-scripts.md)"},
    {"--dump", nullptr, "print a window's text dump when it opens and after each press"},
    {"--interactive", nullptr, "show the windows as text dumps and read script lines from the terminal"}};

QUORVANE_COMMAND(kName, "demo [--script FILE] [--dump] [--interactive]",
                 "run the sample wizard of the dialog model from a script or the terminal", RunUi, kOptions);

}  // namespace
}  // namespace quorvane
