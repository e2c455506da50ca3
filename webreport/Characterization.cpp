// The characterization steps of a report run (report/ReportRunSteps.h):
// Characterize_ParseOptions when the run is created, WriteCharacterizationReport
// first thing in the summary. While a run characterizes, a listener on the
// log reader and the log-file list (logsource/CharacterizeHooks.h) feeds the
// statistics of webreport/CharacterizeStats.h; the per-hit analysis calls
// Characterize_Record through its step table (analysis/HitSteps.h, wired by
// library/LayerWiring.cpp).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "webanalysis/AnalysisContext.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "logsource/CharacterizeHooks.h"
#include "platform/memstatus/MemoryStatus.h"
#include "profile/qvProfileHeader.h"
#include "webreport/CharacterizePage.h"
#include "webreport/CharacterizeStats.h"
#include "report/ReportRunSteps.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kErrorTitle = "Quorvane Analysis Characterization Error";

// Hands what the log reader and the log-file list see to the statistics.
class CharacterizeStatsListener final : public CharacterizeListener {
public:
    void CountUsable(const char* path, uint32_t consumed, uint32_t lineFormat, uint32_t time, const char* url,
                     const char* line) override {
        Characterize_CountUsable(path, consumed, lineFormat, time, url, line);
    }
    void CountUnparsable(const char* path, uint64_t offset) override { Characterize_CountUnparsable(path, offset); }
    int PrematureEnd(const char* path, uint64_t offset) override { return Characterize_PrematureEnd(path, offset); }
    void AddLogFile(const char* path, uint16_t serverIndex, uint64_t size, uint32_t firstTime,
                    uint32_t lastTime) override {
        Characterize_AddLogFile(path, serverIndex, size, firstTime, lastTime);
    }
    void CountOutOfOrder(const char* path, uint32_t) override { (void)Characterize_CountOutOfOrder(path); }
};

// Switching off removes the listener only when it is the one set here, so a listener installed by
// other code stays.
void Listen(bool on) {
    CharacterizeStatsListener& listener = TheEngine().State<CharacterizeStatsListener>();
    if (on) {
        SetCharacterizeListener(&listener);
    } else if (TheCharacterizeListener() == &listener) {
        SetCharacterizeListener(nullptr);
    }
}

// A file written whole through a temporary file beside it.
class ReplacingFile {
public:
    // Members are initialized in declaration order, so temporary_ is built from path_ after the
    // move; path_ must stay declared first. An empty path opens nothing and leaves ok() false.
    explicit ReplacingFile(std::string path) : path_(std::move(path)), temporary_(path_ + ".tmp") {
        if (!path_.empty()) file_ = std::fopen(temporary_.c_str(), "w");
    }
    // Reached with an open file only when Commit was never called: the unfinished temporary goes,
    // and an earlier file at path_ stays as it was.
    ~ReplacingFile() {
        if (file_) {
            std::fclose(file_);
            std::remove(temporary_.c_str());
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool ok() const { return file_ != nullptr; }
    // Writes text and puts the file in place.
    bool Commit(const std::string& text) {
        if (!file_) return false;
        bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
        // fclose stands first so that the file is closed even after a short write, and its result
        // counts because buffered text may fail to reach the disk only here.
        written = std::fclose(file_) == 0 && written;
        file_ = nullptr;
        // The rename comes after a complete write and close, so path_ holds the former file or the
        // new one, never half a page. A failed write skips it.
        if (!written || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            std::remove(temporary_.c_str());
            return false;
        }
        return true;
    }

private:
    std::string path_;
    std::string temporary_;
    FILE* file_ = nullptr;
};

std::string NewProfileID() {
    qvProfileHeader header;
    header.NewID();
    return header.IDText();
}

}  // namespace

void Characterize_ParseOptions(ReportRun* run) {
    // Without a run there is no style to read, so the mode is off, which also takes out a listener
    // left by an earlier run.
    CharacterizeMode mode = run ? CharacterizeModeOfStyle(run->styleName.c_str()) : CharacterizeMode::kOff;
    Characterize_Begin(mode);
    Listen(mode != CharacterizeMode::kOff);
}

int WriteCharacterizationReport(ReportRun* run, AnalysisContext* context) {
    CharacterizeState& state = TheCharacterizeState();
    if (state.mode == CharacterizeMode::kOff) return 0;
    const bool only = state.mode == CharacterizeMode::kOnly;
    // Taken before any output is made, so the time shown leaves out writing the page.
    state.endTick = CharacterizeTick();

    std::string reports = TheEngine().ReportsFolder();
    std::error_code ignored;
    std::filesystem::create_directories(reports, ignored);
    // Folder and file name are joined as they are, so ReportsFolder has to end with a separator.
    // When only the page is wanted, a missing run gives an empty path, which ends in the error
    // below.
    std::string pagePath = only ? (run ? run->outputPath : std::string()) : reports + kCharacterizePageName;
    ReplacingFile page(pagePath);
    if (!page.ok()) {
        std::string message = "Unable to open report file " + pagePath;
        TheEngine().Utilities().ShowError(kErrorTitle, message.c_str());
    } else {
        CharacterizePageInfo info;
        if (context) info.rangeText = context->rangeText;
        info.elapsedMs = state.endTick - state.startTick;
        info.memory = ReadMemoryStatus();
        if (run) {
            info.profileFile = run->profileFile;
            if (run->profile) info.description = run->profile->Description;
        }
        std::string parametersPath = reports + kCharacterizeParametersName;
        ReplacingFile parameters(parametersPath);
        // The parameter file goes first because the page has to name its path when it could not be
        // written.
        if (!parameters.Commit(CharacterizationParametersText(state, &NewProfileID)))
            info.unwrittenParameterPath = parametersPath;
        if (!page.Commit(CharacterizationPageText(state, info))) {
            std::string message = "Unable to open report file " + pagePath;
            TheEngine().Utilities().ShowError(kErrorTitle, message.c_str());
        }
    }
    // Runs after success and failure alike, so the next run starts with no statistics and no
    // listener.
    Characterize_Begin(CharacterizeMode::kOff);
    Listen(false);
    // 1 tells the summary that the page took the place of the report, even when the page could not
    // be written.
    return only ? 1 : 0;
}

ZAN_NAMESPACE_END
