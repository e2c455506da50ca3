// The parts of the stream report writer (streamreport/StreamReportWriter.h) that
// its tests reach: the report's file names, the copy of the working template
// with a token evaluator of the caller's, the frames page and the picture
// copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// What turns a token into output: EvaluateTemplateToken's contract
// (streamreport/TemplateTokens.h).
using TokenEvaluator = std::function<uint32_t(ReportRun* run, int outputFd, const char* token,
                                              AnalysisContext* context, int* markerFlag, int* markerCode,
                                              void* statusCallback)>;

// The output path split into its folder (with its '/'), base name and
// extension (without the dot), and the counter of separate files.
struct ReportFileNames {
    std::string folder;
    std::string base;
    std::string extension;
    uint32_t counter = 0;

    // folder + base + tail + "." + extension (no dot without an extension).
    std::string Make(const std::string& tail) const;
    // The next separate file: base + "_NN_b", NN the counter, which goes up.
    std::string Next();
};
ReportFileNames SplitReportPath(const std::string& outputPath);

// WriteReportFromTemplate with evaluate in place of EvaluateTemplateToken.
int WriteReportWith(ReportRun* run, AnalysisContext* context, void* statusCallback, const TokenEvaluator& evaluate);

// The frames page: title, the table of contents' column (percent) and the
// two frames' file names (without folder).
std::string FramesPageText(const std::string& title, int32_t tocWidth, const std::string& tocName,
                           const std::string& contentName);

// Copies the regular file name of sourceFolder into destinationFolder under
// the same name, through a temporary file; a name with a folder in it is
// refused. False with the summary error text when nothing was copied.
bool CopyPictureInto(const std::string& sourceFolder, const std::string& destinationFolder, const std::string& name);

// The copy of one working template into the report files.
class TemplateWriter {
public:
    TemplateWriter(ReportRun* run, AnalysisContext* context, void* statusCallback, TokenEvaluator evaluate);
    // A report file still open (the copy failed) is deleted.
    ~TemplateWriter();
    TemplateWriter(const TemplateWriter&) = delete;
    TemplateWriter& operator=(const TemplateWriter&) = delete;

    // Copies templatePath into firstFile and the files after it; false with
    // the summary error text.
    bool Write(const std::string& templatePath, const std::string& firstFile, bool frames,
               const ReportFileNames& names);
    // The table of contents' file, when the template made one.
    const std::string& tocPath() const { return tocPath_; }

private:
    bool Fail(uint16_t textId, const std::string& path = std::string());
    int64_t Position() const;
    bool MoveTo(int64_t position);
    bool EndFileAt(int64_t position);
    bool BackToLine();
    bool Create(const std::string& path, bool head);
    bool FinishFile(bool listIt);
    // True when the open file holds nothing but blanks after its head.
    bool NothingAfterHead() const;
    bool WriteText(const char* data, size_t count);
    bool SwitchFile();
    bool CarryOutMarker(int code);
    bool CopyBlock(char* block, uint32_t n, uint64_t consumed, uint64_t size, uint32_t* used);

    ReportRun* run_;
    AnalysisContext* context_;
    void* status_;
    TokenEvaluator evaluate_;
    ReportFileNames names_;
    bool frames_ = false;
    int template_ = -1;
    int fd_ = -1;
    std::string path_;
    std::string tocPath_;
    int64_t lineCounter_ = 0;
    int skip_ = 0;
    int64_t bookmark_ = 0, lineBookmark_ = 0, columnBookmark_ = 0, chapterBookmark_ = 0;
    // Whether a bookmark was set in the open file: a removal without one
    // takes back its own line only (a value removed from a page's first
    // rows must not take the page's head with it).
    bool bookmarkSet_ = false;
    int64_t contentStart_ = 0;  // where the open file's text starts after its head
    bool separateFile_ = false;  // the open file is a chapter's or a section's own
    bool stop_ = false;
};

ZAN_NAMESPACE_END
