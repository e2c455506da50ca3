// quorvane ui: the dialog model of the platform layer, shown as text or as
// local web pages.
//
//   ui demo [--script FILE] [--dump] [--interactive]
//   ui demo --web [--port N] [--dump]
//
// Runs the sample two-page wizard (platform/ui/SampleWizard.h) and works it
// from a script file (the language of docs/ui-scripts.md) or from lines
// typed at the terminal (--interactive, which shows each window as its text
// dump after each line). --dump prints a window's dump when it opens and
// after each press.
// The message boxes answered and the wizard's outcome are printed.
//
// --web serves the wizard as web pages on 127.0.0.1 (host/WebServer.h) and
// prints the address to open, then the outcome once the wizard ends; it goes
// on serving until Ctrl-C or SIGTERM.
//
// Exit status: 0 the wizard ended (Finish or Cancel), 1 the script stopped
// (its line and the reason are printed) or the wizard never ended, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandOptions.h"
#include "host/SignalStop.h"
#include "host/WebPresenter.h"
#include "host/WebServer.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/ui/CallbackPresenter.h"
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

std::string Outcome(int result, const qv::ui::SampleChoice& choice) {
    if (result != 1) return "cancelled";
    return "finished: name \"" + choice.name + "\" count " + std::to_string(choice.count) + " colour " +
           std::to_string(static_cast<long>(choice.colour)) + " remember " + std::to_string(choice.remember ? 1 : 0);
}

// The program's own windows reached through the same four calls a library
// exports, so that the web presenter treats them alike.
UiChannel ThisProgramsWindows() {
    UiChannel c;
    c.setPresenter = [](const QVUI_PresenterCallbacks* callbacks) { return qv::ui::SetCallbackPresenter(qv::ui::TheUi(), callbacks); };
    c.describe = [](uint32_t window, int32_t json, char* out, uint32_t size) {
        return qv::ui::DescribeWindowInto(qv::ui::TheUi(), window, json != 0, out, size);
    };
    c.postInput = [](uint32_t window, int32_t control, const char* action, const char* value) {
        return qv::ui::PostWindowInput(qv::ui::TheUi(), window, control, action, value);
    };
    c.pump = [](int32_t timeoutMs) { return qv::ui::PumpUi(qv::ui::TheUi(), timeoutMs); };
    return c;
}

int RunWebDemo(const CommandLine& line) {
    long port = 0;
    if (line.Has("--port")) {
        const std::string text = line.Value("--port");
        char* end = nullptr;
        port = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || port < 1 || port > 65535) {
            std::fprintf(stderr, "quorvane ui: --port takes a port number from 1 to 65535, not \"%s\"\n", text.c_str());
            return kExitUsage;
        }
    }
    UiChannel channel = ThisProgramsWindows();
    channel.pump(0);  // this thread is the windows' thread
    WebPresenter presenter(channel);
    std::mutex outcomeMutex;
    std::string outcome;
    WebServer server([&](const WebRequest& request) -> WebResponse {
        if (auto page = presenter.Handle(request)) return *page;
        if (request.path != "/") return WebResponse::Error(404, request.base, "There is no such page.");
        const std::string current = presenter.CurrentPath();
        if (!current.empty() && request.Query("closed").empty()) return WebResponse::Redirect(current);
        std::lock_guard lock(outcomeMutex);
        WebResponse page;
        if (outcome.empty())
            page.body = WebPage("Sample Wizard", presenter.Notices(request) + "<p>The sample wizard is opening.</p>", 1);
        else
            page.body = WebPage("Sample Wizard", presenter.Notices(request) + "<h1>Sample Wizard</h1><p class=\"outcome\">" +
                                                     HtmlEscape(outcome) + "</p>");
        return page;
    });
    // The server's threads start with Ctrl-C and SIGTERM blocked.
    SignalStop stop([&] { presenter.Stop(); });
    std::string error;
    if (!server.Start(static_cast<uint16_t>(port), &error)) {
        std::fprintf(stderr, "quorvane ui: %s\n", error.c_str());
        return kExitFailed;
    }
    if (line.Has("--dump")) presenter.dump = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    };
    presenter.Install();
    std::printf("%s\n", server.Address().c_str());
    std::fflush(stdout);

    qv::ui::Window host(qv::ui::TheUi());
    qv::ui::SampleChoice choice;
    const int result = qv::ui::RunSampleWizard(&host, &choice);
    const bool ended = result != qv::ui::kDialogFailed;
    if (ended) {
        {
            std::lock_guard lock(outcomeMutex);
            outcome = Outcome(result, choice);
        }
        std::printf("%s\n", Outcome(result, choice).c_str());
        std::fflush(stdout);
        presenter.Serve();
    }
    presenter.Stop();
    server.Stop();
    presenter.Uninstall();
    if (!ended) std::fprintf(stderr, "quorvane ui: stopped while the wizard was open\n");
    return ended ? kExitDone : kExitFailed;
}

int RunUi(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, args, &line)) return kExitUsage;
    if (line.arguments().size() != 1 || line.arguments()[0] != "demo") return UsageError(kName);
    if (line.Has("--web")) {
        if (line.Has("--script") || line.Has("--interactive")) {
            std::fprintf(stderr, "quorvane ui: --web takes its input from the browser, not from --script or --interactive\n");
            return UsageError(kName);
        }
        return RunWebDemo(line);
    }
    if (line.Has("--port")) {
        std::fprintf(stderr, "quorvane ui: --port goes with --web\n");
        return UsageError(kName);
    }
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
    std::printf("%s\n", Outcome(result, choice).c_str());
    if (!presenter.Finished() && !interactive) {
        std::fprintf(stderr, "quorvane ui: %s: the script goes on after the wizard ended\n", scriptFile.c_str());
        return kExitFailed;
    }
    return kExitDone;
}

const std::vector<Option> kOptions = {
    {"--script", "FILE", "work the windows from the script lines in FILE (docs/ui-scripts.md)"},
    {"--dump", nullptr, "print a window's text dump when it opens and after each press"},
    {"--interactive", nullptr, "show the windows as text dumps and read script lines from the terminal"},
    {"--web", nullptr, "serve the wizard as web pages on 127.0.0.1 and print the address to open (until Ctrl-C)"},
    {"--port", "N", "with --web: the port to listen on (default: a free one)"}};

QUORVANE_COMMAND(kName, "demo [--script FILE] [--dump] [--interactive] | demo --web [--port N] [--dump]",
                 "run the sample wizard of the dialog model from a script or the terminal", RunUi, kOptions);

}  // namespace
}  // namespace quorvane
