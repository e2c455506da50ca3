// The characterization runs of quorvane analyze: --style NAME hands a style
// name to the run, and a name holding "CharacterizeAnalysis" or
// "CharacterizeAndAnalyze" makes the run a characterization run (the engine
// looks for the words). --out PATH is the run's output path, which a
// characterize-only run writes its page to (for other runs --out asks for
// the HTML report, host/AnalyzeReport.h).
//
//   CharacterizeAnalysis    the records are measured, not analysed; the
//                           summary writes the page to --out, and the
//                           command prints where it went instead of the
//                           tables
//   CharacterizeAndAnalyze  the records are measured and analysed; the
//                           summary writes characterize.htm into the
//                           reports folder (said on stderr), and the command
//                           prints its totals and tables as ever
#pragma once

#include <string>

#include "host/CommandOptions.h"
#include "host/ReportRunSession.h"

namespace quorvane {

struct CharacterizeOptions {
    std::string style;  // --style NAME
    std::string out;    // --out PATH

    // Reads --style and --out from a command's line.
    void Read(const CommandLine& line);
    // True when the style asks for a characterize-only run.
    bool only() const;
    // The run's request: the style, and --out made absolute (the engine
    // would resolve a relative path against its data folder).
    ReportRunSession::Request Request() const;
};

// A characterize-only run after its record loop: the summary writes the
// page; "characterization page: PATH" on stdout. 0, or 1 when no page was
// written (the engine said why on stderr).
int FinishCharacterizeOnly(ReportRunSession& report, const CharacterizeOptions& options);

// After the summary of a run that characterized and analysed: names the
// page on stderr. Nothing for other runs.
void NoteCharacterizePage(ReportRunSession& report, const CharacterizeOptions& options);

}  // namespace quorvane
