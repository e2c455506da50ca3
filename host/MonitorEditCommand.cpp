// quorvane monitor edit|copy --app DIR FILE --script S [--dump]: edits a
// monitor profile (lertNNNN.amp), or copies it, through the cartridge's own
// edit sheet (QVM_EditProfile, QVM_CopyProfile), worked by a script in the
// language of docs/ui-scripts.md instead of a person in a browser.
// quorvane monitor add --app DIR --script S [--dump] makes a new profile
// through the add wizard the same way.
//
// The script reaches the cartridge's windows only through the library's
// calls of its windows (include/qvm/UiPresenter.h): each time the sheet
// waits, the next step is posted to the newest window; message boxes take
// the answers the script expects, in order. A step that is refused, a box
// the script does not expect, or a script that ends while the sheet is
// open fails the command (exit 1, nothing written). Exit status 0 when the
// sheet ended (OK or Cancel), 2 usage.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/CartridgeSession.h"
#include "host/ChannelScript.h"
#include "host/MonitorCommand.h"
#include "host/WebPresenter.h"
#include "platform/ui/ScriptPresenter.h"

namespace quorvane {
namespace {

const char* FileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}


int RunSheet(const char* name, const std::vector<std::string>& arguments) {
    CommandLine line;
    const bool copy = std::strcmp(name, "copy") == 0;
    const bool add = std::strcmp(name, "add") == 0;
    if (!ReadMonitorLine(arguments, {"--app", "--script", "--dump"}, &line) ||
        line.arguments().size() != (add ? 0u : 1u) || line.Value("--app").empty() || line.Value("--script").empty())
        return MonitorUsageError(name);
    const std::string app = line.Value("--app"), scriptFile = line.Value("--script");
    const std::string file = add ? std::string() : FileNameOf(line.arguments()[0].c_str());
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvane monitor %s: %s: cannot be read\n", name, scriptFile.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The whole script is read before anything runs.
    qv::ui::ScriptPresenter parser;
    if (!parser.AddScript(text.str())) {
        std::fprintf(stderr, "quorvane monitor %s: %s: %s\n", name, scriptFile.c_str(), parser.error().c_str());
        return 1;
    }
    auto session = OpenCartridge(name, app);
    if (!session) return 1;
    using SheetFn = uint32_t (*)(void*, PROFILE*, PROFILE**);
    auto find = session->Operation<decltype(&QVM_FindProfile)>(5);
    auto sheet = session->Operation<SheetFn>(copy ? 4 : 2);
    UiChannel channel;
    channel.setPresenter = session->library()->QVUI_SetPresenter;
    channel.describe = session->library()->QVUI_DescribeWindow;
    channel.postInput = session->library()->QVUI_PostInput;
    channel.pump = session->library()->QVUI_Pump;
    if (!find || !sheet || !channel.setPresenter || !channel.describe || !channel.postInput || !channel.pump) {
        std::fprintf(stderr, "quorvane monitor %s: the cartridge does not offer its profile sheets\n", name);
        return 1;
    }
    PROFILE* record = nullptr;
    for (PROFILE* previous = nullptr; !add;) {
        PROFILE* found = nullptr;
        if (find(nullptr, previous, nullptr, &found) != 1 || !found) break;
        if (::strcasecmp(FileNameOf(found->ProfileFile), file.c_str()) == 0) {
            record = found;
            break;
        }
        previous = found;
    }
    if (!record && !add) {
        std::fprintf(stderr, "quorvane monitor %s: no monitor profile %s in %s\n", name, file.c_str(), app.c_str());
        return 1;
    }
    ChannelScript script(channel, parser.steps(), line.Has("--dump"));
    QVUI_PresenterCallbacks callbacks = script.Callbacks();
    channel.pump(0);  // this thread is the cartridge's user-interface thread
    channel.setPresenter(&callbacks);
    PROFILE* out = nullptr;
    const uint32_t result = sheet(nullptr, record, &out);
    channel.setPresenter(nullptr);
    if (!script.error().empty()) {
        std::fprintf(stderr, "quorvane monitor %s: %s: %s\n", name, scriptFile.c_str(), script.error().c_str());
        return 1;
    }
    if (!script.finished()) {
        std::fprintf(stderr, "quorvane monitor %s: %s: the script goes on after the sheet ended\n", name, scriptFile.c_str());
        return 1;
    }
    if (add) {
        if (!out) {
            std::printf("cancelled: nothing was added\n");
        } else {
            std::printf("added %s (%s)\n", FileNameOf(out->ProfileFile), out->Description);
            std::free(out);
        }
    } else if (copy) {
        if (result != 1 || !out) {
            std::printf("cancelled: nothing was copied\n");
        } else {
            std::printf("copied %s to %s (%s)\n", file.c_str(), FileNameOf(out->ProfileFile), out->Description);
            std::free(out);
        }
    } else {
        std::printf("%s: %s\n", file.c_str(), record->Description);
    }
    return 0;
}

int RunEdit(const std::vector<std::string>& arguments) { return RunSheet("edit", arguments); }
int RunCopy(const std::vector<std::string>& arguments) { return RunSheet("copy", arguments); }
int RunAdd(const std::vector<std::string>& arguments) { return RunSheet("add", arguments); }

QUORVANE_MONITOR_COMMAND("edit", "--app DIR FILE --script S [--dump]",
                         "edit a monitor profile (lertNNNN.amp) in the cartridge's edit sheet, worked by a script",
                         RunEdit);
QUORVANE_MONITOR_COMMAND("copy", "--app DIR FILE --script S [--dump]",
                         "copy a monitor profile through the cartridge's edit sheet, worked by a script; the copy "
                         "gets the next free file",
                         RunCopy);
QUORVANE_MONITOR_COMMAND("add", "--app DIR --script S [--dump]",
                         "make a new monitor profile in the cartridge's add wizard, worked by a script; it gets the "
                         "next free file",
                         RunAdd);

}  // namespace
}  // namespace quorvane
