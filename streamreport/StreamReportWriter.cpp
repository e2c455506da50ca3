/*
 * Turns a working template into a finished stream report. Template text is copied to an output
 * file, and %%token%% pairs go to an evaluator that writes their value or reports a marker, on
 * which the writer rewinds, cuts or switches the output. WriteReportWith prepares the ground: it
 * reads settings and style, picks the output kind from the file extension and copies pictures. It
 * then runs one TemplateWriter and, for a frames report, adds the frameset page. Style, section
 * names and the list of produced files sit in the shared ReportPage, so style and output kind must
 * be set before the copy starts.
 */
#include "streamreport/StreamReportWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "foundation/StringHelpers.h"
#include "logsource/SummaryError.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/trace/Trace.h"
#include "report/TemplateTools.h"
#include "streamanalysis/StreamReportPage.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamreport/StreamReportWriterSteps.h"
#include "streamreport/TableOfContents.h"
#include "streamreport/TemplateTokens.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kHtmlHead =
    "<HTML>\r\n"
    "<!-- Quorvane Web Stream Analyzer Report -->\r\n"
    "<HEAD><TITLE>Quorvane Web Stream Analyzer Report</TITLE></HEAD>\r\n";
constexpr const char* kHtmlTail = "</HTML>\r\n";
constexpr const char* kDefaultLogo = "qvlogoss.gif";

// The pictures of a frames report, after "loganlz.gif".
constexpr const char* kFramePictures[] = {"tocarw.gif", "tocsel.gif", "tocclr.gif", "false.gif",
                                          "true.gif",   "collall.gif", "expall.gif"};

// Host texts of the writer's errors.
constexpr uint16_t kTextCannotOpen = 5591;
constexpr uint16_t kTextWriteError = 5594;
constexpr uint16_t kTextReadError = 5595;

struct StyleColourKey {
    const char* key;
    const char* fallback;
};
// The position in this table is the index into page.colours, so reordering the entries changes
// which colour a page element gets. Fallbacks carry no "#", because ReadReportStyle puts it in
// front of stored and fallback values alike.
constexpr StyleColourKey kColourKeys[kReportColourCount] = {
    {"Page Background Color", "80FFFF"},      {"Page Text Color", "000000"},
    {"Section Background Color", "800080"},   {"Section Text Color", "FFFFFF"},
    {"Title Background Color", "0000FF"},     {"Title Text Color", "00FF00"},
    {"Sub Title Background Color", "408080"}, {"Sub Title Text Color", "FFFF00"},
    {"Odd Row Background Color", "C0C0C0"},   {"Odd Row Text Color", "000000"},
    {"Even Row Background Color", "FFFFFF"},  {"Even Row Text Color", "000000"},
    {"Table Frame Color", "000000"},
};
constexpr const char* kFontKeys[kReportFontCount] = {"Standard Font", "Section Font", "Title Font",
                                                     "Sub Title Font", "Table Data Font"};

bool SameTextNoCase(const std::string& a, const char* b) { return AsciiCompareNoCase(a.c_str(), b) == 0; }
bool SameTextNoCase(const std::string& a, const std::string& b) { return SameTextNoCase(a, b.c_str()); }

ZAN_StatusFn StatusFn(void* callback) { return reinterpret_cast<ZAN_StatusFn>(callback); }

// A null callback means nobody is told. Callers pass flag 1 before they try to copy a picture and
// flag 0 once an output file is completely written.
void TellFile(void* callback, const std::string& path, int32_t flag) {
    if (ZAN_StatusFn status = StatusFn(callback)) status(1, path.c_str(), flag);
}

// Formatting happens only with a path and a text that contains %s; otherwise the host text is
// returned as it stands. The buffer needs no exact count: a 20-byte text and a 30-byte path get 51
// bytes, while the result takes 49 with its terminator, because the path replaces the two bytes of
// %s.
std::string TextOf(uint16_t id, const std::string& path = std::string()) {
    const char* format = LoadResourceString(id);
    if (path.empty() || !std::strstr(format, "%s")) return format;
    std::vector<char> text(std::strlen(format) + path.size() + 1);
    std::snprintf(text.data(), text.size(), format, path.c_str());
    return text.data();
}

// The fallback is used only when the read yields no value. Both stored and fallback values are
// then cut to room bytes, so an overlong entry is shortened rather than rejected.
std::string IniString(const std::string& file, const std::string& section, const char* key, const char* fallback,
                      size_t room) {
    std::string value = qv::ini::Read(file, section, key).value_or(fallback);
    if (value.size() > room) value.resize(room);
    return value;
}

int IniInt(const std::string& file, const std::string& section, const char* key, int fallback) {
    return ::GetPrivateProfileInt(section.c_str(), key, fallback, file.c_str());
}

}  // namespace

StreamReportSettings& TheStreamReportSettings() { return TheEngine().State<StreamReportSettings>(); }

// Fills the page's style fields from one section of the style file, with a default for every
// missing key. WriteReportWith must call it before it looks at framePage, separateFiles or the
// picture names.
void ReadReportStyle(const std::string& styleIni, const std::string& styleName, ReportPage* out) {
    ReportPage& page = *out;
    for (int i = 0; i < kReportColourCount; ++i)
        page.colours[i] = "#" + IniString(styleIni, styleName, kColourKeys[i].key, kColourKeys[i].fallback, 6);
    for (int i = 0; i < kReportFontCount; ++i) page.fonts[i] = IniString(styleIni, styleName, kFontKeys[i], "Arial", 63);
    page.backgroundFile = IniString(styleIni, styleName, "Background Filename", "", 259);
    page.logoFile = IniString(styleIni, styleName, "Logo Filename", "", 259);
    // A key that is present but empty ends here too, so logoFile is never empty afterwards.
    if (page.logoFile.empty()) page.logoFile = kDefaultLogo;
    std::string columns = IniString(styleIni, styleName, "Table Columns", "012", 15);
    // Each digit found anywhere in the text switches on the column of that number: "012" enables
    // columns 0, 1 and 2 and leaves 3 off, and "31" enables 1 and 3. The order of the digits has
    // no effect.
    for (int i = 0; i < 4; ++i) page.tableColumns[i] = columns.find(static_cast<char>('0' + i)) != std::string::npos;
    page.sortKey = IniInt(styleIni, styleName, "Sort By", 1);
    page.numberAlignment = IniString(styleIni, styleName, "Number Alignment", "CENTER", 7);
    page.framePage = IniInt(styleIni, styleName, "Frame Page", 0);
    page.separateFiles = IniString(styleIni, styleName, "Separate Files", "PER_REPORT", 31);
    page.tocWidth = IniInt(styleIni, styleName, "TOC Width", 20);
    page.frameWidth = IniInt(styleIni, styleName, "Frame Width", 1);
    page.longDescription = IniInt(styleIni, styleName, "Long Description", 1);
}

// Answers 0 for a null argument, for output that is not HTML and for the extensions txt and cma,
// whatever the style says. Only then is the style's mode compared, ignoring case. It relies on
// context->outputKind, which WriteReportWith sets before the copy begins.
int IsSeparateFilesMode(const AnalysisContext* context, const char* mode) {
    if (!context || !mode || context->outputKind != kOutputHtml) return 0;
    ReportFileNames names = SplitReportPath(context->tempPaths[2]);
    if (SameTextNoCase(names.extension, "txt") || SameTextNoCase(names.extension, "cma")) return 0;
    return SameTextNoCase(TheReportPage().separateFiles, mode) ? 1 : 0;
}

// Builds a list of NUL-terminated entries inside one string: "a.htm" and "b.htm" give 12 bytes.
// The return value leaves the terminator out, and a null text adds an empty entry, a lone NUL.
// Since NULs are embedded, readers must use the string's size; c_str() alone shows just the first
// entry.
size_t AppendMultiString(std::string* list, const char* text) {
    std::string entry = text ? text : "";
    list->append(entry);
    list->push_back('\0');
    return entry.size();
}

// Returns the number of bytes written, which Create takes as the offset where the page's own
// content starts, or -1 on failure.
int64_t WriteReportHtmlHead(int fd) {
    size_t n = std::strlen(kHtmlHead);
    return qv::fs::WriteAll(fd, kHtmlHead, n) ? static_cast<int64_t>(n) : -1;
}

int64_t WriteReportHtmlTail(int fd) {
    size_t n = std::strlen(kHtmlTail);
    return qv::fs::WriteAll(fd, kHtmlTail, n) ? static_cast<int64_t>(n) : -1;
}

// Copies one picture between folders and leaves the reason in the summary error on failure. Both
// folder arguments must end in a slash, since the name is simply appended to them.
bool CopyPictureInto(const std::string& sourceFolder, const std::string& destinationFolder, const std::string& name) {
    auto failed = [&](const std::string& why) {
        SetSummaryErrorText("Cannot copy the picture \"" + name + "\" into the report folder: " + why + ".");
        return false;
    };
    // The name can come straight from the style file. Refusing separators, "." and ".." keeps both
    // the read and the write within the two given folders.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return failed("the name is no plain file name");
    if (destinationFolder.empty()) return failed("the report has no folder");
    std::string from = qv::fs::ResolvePath(sourceFolder + name);
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return failed(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return failed("it is not a regular file");
    std::string to = destinationFolder + name;
    struct stat target {};
    // Source and target can be one and the same file, for instance when the report is written into
    // the pictures' folder. Comparing device and inode catches this even when the two paths are
    // spelled differently, and the picture then counts as copied.
    if (::stat(to.c_str(), &target) == 0 && target.st_dev == info.st_dev && target.st_ino == info.st_ino) return true;
    std::string bytes;
    // The errno value may be 0 if the helper failed without a system error; EIO then stands in, so
    // the message does not report success as its reason.
    if (!qv::fs::ReadFile(from, &bytes)) return failed(std::strerror(errno ? errno : EIO));
    if (!qv::fs::WriteFileAtomic(to, bytes)) return failed(std::strerror(errno ? errno : EIO));
    return true;
}

bool CopyReportImage(const std::string& mainFolder, const std::string& destinationFolder, const char* name,
                     void* statusCallback) {
    std::string picture = name ? name : "";
    TellFile(statusCallback, destinationFolder + picture, 1);
    return CopyPictureInto(mainFolder + "images/", destinationFolder, picture);
}

// Splits a path into folder, base and extension without the dot: "out/rep.v2.htm" gives "out/",
// "rep.v2" and "htm". The dot is searched in the file part only, so a dot in a folder name is not
// mistaken for an extension. Make puts the parts together with no separator of its own, so the
// folder has to keep its final slash.
ReportFileNames SplitReportPath(const std::string& outputPath) {
    ReportFileNames names;
    std::string path = qv::fs::ToSlashes(outputPath);
    names.folder = qv::fs::FolderOf(path);
    std::string file = path.substr(names.folder.size());
    size_t dot = file.rfind('.');
    names.base = dot == std::string::npos ? file : file.substr(0, dot);
    names.extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    return names;
}

std::string ReportFileNames::Make(const std::string& tail) const {
    return folder + base + tail + (extension.empty() ? std::string() : "." + extension);
}

// Each call uses up one number: with counter at 3, base "rep" and extension "htm" it returns
// "rep_03_b.htm" and leaves 4. The width is a minimum, so 100 becomes "_100".
std::string ReportFileNames::Next() {
    char number[16];
    std::snprintf(number, sizeof number, "_%02u", counter++);
    return Make(std::string(number) + "_b");
}

// ---------------------------------------------------------------------------
// The copy of the working template.

TemplateWriter::TemplateWriter(ReportRun* run, AnalysisContext* context, void* statusCallback, TokenEvaluator evaluate)
    : run_(run), context_(context), status_(statusCallback), evaluate_(std::move(evaluate)) {}

// Serves the early error returns of Write, which leave both descriptors open. Files that
// FinishFile already closed have fd_ at -1 and therefore stay on disk, even if a later step fails.
TemplateWriter::~TemplateWriter() {
    if (template_ >= 0) ::close(template_);
    // A file still open here was not finished: it goes.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

// Always returns false, so callers can write "return Fail(...)" or "step || Fail(...)" and set the
// error text in the same expression.
bool TemplateWriter::Fail(uint16_t textId, const std::string& path) {
    SetSummaryErrorText(TextOf(textId, path));
    return false;
}

int64_t TemplateWriter::Position() const { return ::lseek(fd_, 0, SEEK_CUR); }

bool TemplateWriter::MoveTo(int64_t position) {
    return ::lseek(fd_, std::max<int64_t>(position, 0), SEEK_SET) >= 0;
}

// Both calls are needed: ftruncate does not move the file offset, and a write from the old offset
// would leave a gap of zero bytes after the cut.
bool TemplateWriter::EndFileAt(int64_t position) {
    position = std::max<int64_t>(position, 0);
    return ::lseek(fd_, position, SEEK_SET) >= 0 && ::ftruncate(fd_, position) == 0;
}

// lineCounter_ holds the bytes already written for the current output line, so this returns to
// that line's start. It cuts nothing off: later writes go over the old bytes, and FinishFile
// removes what is left past the end.
bool TemplateWriter::BackToLine() { return MoveTo(Position() - lineCounter_); }

// Opens a new output file and resets all bookmarks, which are offsets into the current file and
// mean nothing in the next one. path_ is set only after the open succeeds, so the destructor never
// deletes a file that could not be opened, but does remove one whose head failed to write.
bool TemplateWriter::Create(const std::string& path, bool head) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);  // read back: is a chapter empty?
    if (fd_ < 0) return Fail(kTextCannotOpen, path);
    path_ = path;
    int64_t written = 0;
    if (head) {
        written = WriteReportHtmlHead(fd_);
        if (written < 0) return Fail(kTextWriteError);
    }
    // The head ends its own line: the template's first line starts after it.
    lineCounter_ = 0;
    bookmark_ = lineBookmark_ = chapterBookmark_ = contentStart_ = written;
    bookmarkSet_ = false;
    columnBookmark_ = 0;
    separateFile_ = false;
    return true;
}

// True if only blanks, tabs and line ends lie between the head and the current position, or
// nothing at all. More than 4096 bytes count as content without being read. pread leaves the file
// offset alone, so a following write still lands at the end.
bool TemplateWriter::NothingAfterHead() const {
    const int64_t end = Position();
    if (end < contentStart_ || end - contentStart_ > 4096) return false;
    char text[4096];
    const size_t n = static_cast<size_t>(end - contentStart_);
    if (::pread(fd_, text, n, contentStart_) != static_cast<ssize_t>(n)) return false;
    return std::all_of(text, text + n, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Closes the current output file with the HTML tail. With listIt set, as SwitchFile does, the path
// goes into producedFiles and an empty separate page is deleted instead; the last file, closed by
// Write, takes neither route. Most failures leave fd_ open so that the destructor deletes the
// file.
bool TemplateWriter::FinishFile(bool listIt) {
    // A chapter whose sections were all removed leaves no page behind.
    if (separateFile_ && listIt && NothingAfterHead()) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
        return true;
    }
    if (WriteReportHtmlTail(fd_) < 0) return Fail(kTextWriteError);
    // Markers may have moved the position back over text written earlier. Cutting here, after the
    // tail, keeps such leftovers from following "</HTML>".
    int64_t end = Position();
    if (end < 0 || ::ftruncate(fd_, end) != 0) return Fail(kTextWriteError);
    // A failed close can still report a lost write. The descriptor must not be closed twice, so
    // fd_ is cleared and the file deleted here rather than in the destructor.
    if (::close(fd_) != 0) {
        fd_ = -1;
        ::unlink(path_.c_str());
        return Fail(kTextWriteError);
    }
    fd_ = -1;
    if (listIt) AppendMultiString(&TheReportPage().producedFiles, path_.c_str());
    TellFile(status_, path_, 0);
    return true;
}

bool TemplateWriter::WriteText(const char* data, size_t count) {
    if (count == 0) return true;
    return qv::fs::WriteAll(fd_, data, count) || Fail(kTextWriteError);
}

// Decides at a top-of-file marker whether the output continues in a new file, judging by the
// section names in the shared page. When a switch is due, the old file is finished before the next
// one is created, because both use fd_ and path_.
bool TemplateWriter::SwitchFile() {
    ReportPage& page = TheReportPage();
    // The first marker opens no file: Write has already created the one that this section belongs
    // in.
    if (page.currentSection.empty()) {
        page.currentSection = page.nextSection;
        return true;
    }
    if (SameTextNoCase(page.nextSection, "TableOfContents")) {
        page.currentSection = page.nextSection;
        if (!frames_) {
            qvTrace("stream report: the table of contents ends a report without frames; the rest of the "
                    "template is not copied\n");
            stop_ = true;
            return true;
        }
        if (!FinishFile(true)) return false;
        tocPath_ = names_.Make("_t");
        if (!Create(tocPath_, false)) return false;
        lineCounter_ = bookmark_ = lineBookmark_ = chapterBookmark_ = 0;
        bookmarkSet_ = false;
        return true;
    }
    // PER_CHAPTER starts a new file at each such marker, while PER_SECTION does so only if the
    // section name changes. If neither applies, the text simply continues in the current file.
    bool perChapter = IsSeparateFilesMode(context_, "PER_CHAPTER") != 0;
    bool perSection = IsSeparateFilesMode(context_, "PER_SECTION") != 0 &&
                      !SameTextNoCase(page.nextSection, page.currentSection);
    if (!perChapter && !perSection) return true;
    page.currentSection = page.nextSection;
    if (!FinishFile(true)) return false;
    if (!Create(names_.Next(), true)) return false;
    separateFile_ = true;
    return true;
}

// Applies the marker that the evaluator has just reported. skip_ = 1 makes CopyBlock drop the rest
// of the template line, for markers that have a line of their own; skip_ = 0 lets copying go on
// right behind the token, for markers inside a line. Bookmarks remember an output offset, and the
// matching remove marker cuts the file back to it.
bool TemplateWriter::CarryOutMarker(int code) {
    int64_t position = Position();
    if (position < 0) return Fail(kTextWriteError);
    switch (code) {
        case kMarkerBookMark:
            if (!BackToLine()) return Fail(kTextWriteError);
            bookmark_ = Position();
            bookmarkSet_ = true;
            skip_ = 1;
            return true;
        case kMarkerRemove:
            skip_ = 1;
            // Without a bookmark in this file there is nothing to cut back to, so only the
            // marker's own line disappears.
            if (!bookmarkSet_) return BackToLine() || Fail(kTextWriteError);
            return (BackToLine() && EndFileAt(bookmark_)) || Fail(kTextWriteError);
        case kMarkerBookMarkLine:
            lineBookmark_ = position;
            // From here the line is counted from the bookmark, so a later BackToLine stops at it
            // and not at the real start of the line.
            lineCounter_ = 0;
            skip_ = 0;
            return true;
        case kMarkerRemoveLine:
        case kMarkerRemoveColumn: {
            int64_t mark = code == kMarkerRemoveLine ? lineBookmark_ : columnBookmark_;
            skip_ = 0;
            // An earlier removal may have cut the file to a point before the bookmark. Without
            // this limit, EndFileAt would lengthen the file instead of shortening it.
            if (mark > position) mark = position;
            // The removed bytes no longer belong to the line. With the mark at 120, the position
            // at 150 and 45 bytes counted, 15 remain and the file ends at 120. The count stops at
            // 0 when the cut reaches back beyond the current line.
            lineCounter_ = std::max<int64_t>(lineCounter_ - (position - mark), 0);
            return EndFileAt(mark) || Fail(kTextWriteError);
        }
        case kMarkerBookMarkColumn:
            columnBookmark_ = position;
            skip_ = 0;
            return true;
        case kMarkerBookMarkChapter:
            if (!BackToLine()) return Fail(kTextWriteError);
            chapterBookmark_ = Position();
            skip_ = 1;
            return true;
        case kMarkerRemoveChapter:
            skip_ = 1;
            // Create sets chapterBookmark_ to the end of the head, so without a chapter bookmark
            // this removes everything after the head. FinishFile can then find the page empty and
            // drop it.
            return (BackToLine() && EndFileAt(chapterBookmark_)) || Fail(kTextWriteError);
        case kMarkerTopOfFile:
            skip_ = 1;
            return SwitchFile();
        default:  // Keep, and any other marker text
            skip_ = 1;
            return BackToLine() || Fail(kTextWriteError);
    }
}

// Copies one template block and reports in used how many bytes are done; the caller starts the
// next block there. pending marks the first byte not yet written, lineStart the first byte of the
// line not yet counted in lineCounter_. They differ because plain lines are gathered and written
// together. skip_ and lineCounter_ are members, so a skipped or half-written line carries over
// into the next block.
bool TemplateWriter::CopyBlock(char* block, uint32_t n, uint64_t consumed, uint64_t size, uint32_t* used) {
    const bool lastBlock = consumed + n >= size;
    uint32_t pending = 0, end = n, lineStart = 0;
    uint32_t i = 0;
    auto writePending = [&](uint32_t upTo) { return WriteText(block + pending, upTo - pending); };
    for (; i + 1 < n && !stop_; ++i) {
        // A backslash followed by "n" in the template becomes a real line end. Both forms take two
        // bytes, so the block keeps its length, and stepping to the second byte lets the checks
        // below see the LF, which also ends a skipped line.
        if (block[i] == '\\' && block[i + 1] == 'n') {
            block[i] = '\r';
            block[i + 1] = '\n';
            ++i;
        }
        if (skip_) {
            if (block[i] == '\n') {
                skip_ = 0;
                lineCounter_ = 0;
                pending = lineStart = i + 1;
            }
            continue;
        }
        if (block[i] == '\n') {
            lineCounter_ = 0;
            lineStart = i + 1;
            continue;
        }
        if (block[i] != '%' || block[i + 1] != '%') continue;
        if (size > 0) {
            // With 30000 bytes consumed, i at 2000 and a template of 40000 bytes, 80 percent is
            // reported.
            uint64_t done = (consumed + i) * 100 / size;
            DispatchProgress(0, nullptr, "", 0, static_cast<int32_t>(done), 0);
        }
        lineCounter_ += i - lineStart;
        // The evaluator gets fd_ and writes at its current offset, so the text before the token
        // has to be in the file first.
        if (!writePending(i)) return false;
        pending = lineStart = i;
        uint32_t j = i + 2;
        while (j + 1 < n && !(block[j] == '%' && block[j + 1] == '%')) ++j;
        if (j + 1 < n) {
            std::string token(block + i + 2, j - i - 2);
            int markerCode = 0;
            // skip_ is 0 on arrival here, so a nonzero value afterwards means that this token was
            // a marker. The low 16 bits of the result are the bytes written for the token, and
            // they count towards the output line, so that BackToLine can take them back too.
            // kShortWrite must be tested before that addition.
            uint32_t result = evaluate_(run_, fd_, token.c_str(), context_, &skip_, &markerCode, status_);
            if ((result & 0xFFFF) == kShortWrite) return Fail(kTextWriteError);
            lineCounter_ += result & 0xFFFF;
            if (skip_ && !CarryOutMarker(markerCode)) return false;
            pending = lineStart = j + 2;
            i = j + 1;  // the loop steps to j + 2
            continue;
        }
        // No closing pair in this block. When the token could still end in
        // the next block (it starts inside this one and the template goes
        // on), the next block starts at it; otherwise it cannot be read as a
        // token at all and its "%%" is copied as text.
        if (i > 0 && !lastBlock) {
            // Everything before i is written already, so used becomes i and the token is read
            // again from its first byte. The test for i > 0 guarantees progress: a block that
            // starts with the unclosed pair would otherwise be read forever.
            end = i;
            break;
        }
        qvTrace("stream report: a \"%%%%\" at template offset %llu has no closing pair within %u bytes; copied "
                "as text\n",
                static_cast<unsigned long long>(consumed + i), kTemplateBlockSize);
        ++i;  // past the pair; the loop steps over its second '%'
    }
    // The last byte of a block that the template continues after is read
    // again at the start of the next one, where the byte after it is known
    // (a "%%" or "\n" across the boundary, an LF ending the line).
    if (!stop_ && end == n && !lastBlock && i == n - 1 && n > 1) end = n - 1;
    // While skipping, the remaining bytes belong to a dropped line, and after a stop nothing more
    // may reach the file.
    if (!skip_ && !stop_) {
        if (end > pending && !writePending(end)) return false;
        if (end > lineStart) lineCounter_ += end - lineStart;
    }
    *used = end;
    return true;
}

// Copies the whole template into firstFile and whatever files SwitchFile opens after it. names is
// a copy taken after the caller may have drawn a number from it, so further pages continue the
// numbering. An empty template still produces a page with head and tail.
bool TemplateWriter::Write(const std::string& templatePath, const std::string& firstFile, bool frames,
                           const ReportFileNames& names) {
    frames_ = frames;
    names_ = names;
    template_ = ::open(templatePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (template_ < 0) return Fail(kTextCannotOpen, templatePath);
    struct stat info {};
    if (::fstat(template_, &info) != 0) return Fail(kTextReadError);
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    std::vector<char> block;
    try {
        block.resize(kTemplateBlockSize + 10);
    } catch (const std::bad_alloc&) {
        return Fail(kTextReadError);
    }
    if (!Create(firstFile, true)) return false;
    uint64_t consumed = 0;
    while (consumed < size && !stop_) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - consumed, kTemplateBlockSize));
        // Reading at an explicit offset lets the next block begin anywhere, including at bytes
        // already read once as the end of this block.
        ssize_t got = ::pread(template_, block.data(), n, static_cast<off_t>(consumed));
        if (got != static_cast<ssize_t>(n)) return Fail(kTextWriteError);
        block[n] = '\0';
        uint32_t used = 0;
        if (!CopyBlock(block.data(), n, consumed, size, &used)) return false;
        if (used == 0) used = n;  // never read the same block twice
        consumed += used;
    }
    ::close(template_);
    template_ = -1;
    return FinishFile(false);
}

// ---------------------------------------------------------------------------

int WriteReportFromTemplate(ReportRun* run, AnalysisContext* context, void* statusCallback) {
    return WriteReportWith(run, context, statusCallback, &EvaluateTemplateToken);
}

// Returns 1 on success and 0 with the summary error set. Null arguments fail before any shared
// state is touched. If the copy fails part way, the unfinished file is deleted, but pages and
// pictures completed before it remain.
int WriteReportWith(ReportRun* run, AnalysisContext* context, void* statusCallback, const TokenEvaluator& evaluate) {
    if (!run || !context) {
        SetSummaryErrorText(TextOf(kTextReadError));
        return 0;
    }
    ReportPage& page = TheReportPage();
    // The page outlives a single report. A section name left from the previous run would make
    // SwitchFile take the first marker for a change of section.
    page.currentSection.clear();
    page.nextSection.clear();

    Engine& engine = TheEngine();
    StreamReportSettings& settings = TheStreamReportSettings();
    const std::string moduleIni = engine.ModuleIniPath();
    const std::string baseIni = engine.EnsureBaseIniPath();
    settings.noHtmlTitles = IniInt(moduleIni, "Defaults", "NoHTMLTitles", 0);
    settings.debug = IniInt(baseIni, "Main", "Debug", 0);
    settings.fullPath = IniInt(baseIni, "Report", "Full Path", 0);
    settings.graphType = IniInt(moduleIni, "Report", "Graph Type", 0);

    const std::string app = engine.EnsureApplicationFolder();
    ReadReportStyle(qv::fs::ResolvePath(app + "style.ini"), run->styleName, &page);

    ReportFileNames names = SplitReportPath(context->tempPaths[2]);
    context->outputKind = kOutputHtml;
    // These choices must follow the settings read above, because they override the configured
    // graph type and path setting. Any extension other than doc, xls or txt keeps the HTML kind.
    if (SameTextNoCase(names.extension, "doc") || SameTextNoCase(names.extension, "xls")) {
        context->outputKind = kOutputDocument;
        settings.graphType = 2;
        settings.fullPath = 1;
    } else if (SameTextNoCase(names.extension, "txt")) {
        context->outputKind = kOutputText;
        settings.graphType = 3;
        settings.fullPath = 1;
    }
    // Frames need the style's frame page and an extension beginning with "htm", so "htm" and
    // "HTML" qualify. The path in tempPaths[2] is then kept for the frameset page, and content
    // goes beside it: "rep.htm" with PER_REPORT puts the text into "rep_b.htm", and other modes
    // start with a numbered page.
    const bool frames = context->outputKind == kOutputHtml && names.extension.size() >= 3 &&
                        SameTextNoCase(names.extension.substr(0, 3), "htm") && page.framePage != 0;
    std::string firstFile = qv::fs::ToSlashes(context->tempPaths[2]);
    if (frames)
        firstFile = SameTextNoCase(page.separateFiles, "PER_REPORT") ? names.Make("_b") : names.Next();
    page.producedFiles.clear();

    if (context->reportKind == kReportKindReferrerLog || context->reportKind == kReportKindAgentLog) {
        ResetTableFlags(context->reportKind);
        // The writer opens this same path further down, so the copy fails if no template is there
        // again by then.
        if (!context->tempPaths[1].empty()) ::unlink(context->tempPaths[1].c_str());
        PrepareReportTemplate(run, context);
    }

    const std::string reportFolder = qv::fs::FolderOf(firstFile);
    const std::string imagesFolder = qv::fs::FolderOf(qv::fs::ToSlashes(context->tempPaths[0]));
    if (context->outputKind == kOutputHtml) {
        TellFile(statusCallback, page.logoFile, 1);
        if (!CopyPictureInto(imagesFolder, reportFolder, page.logoFile))
            qvTrace("stream report: %s\n", LastSummaryError().c_str());
        const std::string mainFolder = run->mainFolder.empty() ? engine.MainFolder() : run->mainFolder;
        CopyReportImage(mainFolder, reportFolder, "loganlz.gif", statusCallback);
        if (frames)
            for (const char* picture : kFramePictures) CopyReportImage(mainFolder, reportFolder, picture, statusCallback);
    }
    if (!page.backgroundFile.empty()) {
        TellFile(statusCallback, page.backgroundFile, 1);
        if (!CopyPictureInto(imagesFolder, reportFolder, page.backgroundFile))
            qvTrace("stream report: %s\n", LastSummaryError().c_str());
    }
    // A picture that could not be copied leaves its reason in the trace, not
    // in the report's answer.
    ClearSummaryError();

    if (!context->tempPaths[1].empty())
        ReplaceTemplateLanguageStrings(context->tempPaths[1].c_str(), run, &GetTOCSectionNameFn);

    TemplateWriter writer(run, context, statusCallback, evaluate);
    // The language strings have to be replaced in the template before this call, since the writer
    // reads it once from start to end.
    if (!writer.Write(context->tempPaths[1], firstFile, frames, names)) return 0;

    if (frames) {
        const std::string framesPath = qv::fs::ToSlashes(context->tempPaths[2]);
        std::string tocPath = writer.tocPath();
        if (tocPath.empty()) {
            // The template made no table of contents: the frame shows an
            // empty page rather than a missing one.
            tocPath = names.Make("_t");
            std::string empty = std::string(kHtmlHead) + kHtmlTail;
            if (!qv::fs::WriteFileAtomic(tocPath, empty)) {
                SetSummaryErrorText(TextOf(kTextCannotOpen, tocPath));
                return 0;
            }
            TellFile(statusCallback, tocPath, 0);
        }
        // Content and contents pages share the report folder, so removing its length leaves bare
        // file names. The frameset thus uses relative references and keeps working when the folder
        // is moved.
        std::string text = FramesPageText(page.title, page.tocWidth, tocPath.substr(reportFolder.size()),
                                          firstFile.substr(reportFolder.size()));
        if (!qv::fs::WriteFileAtomic(framesPath, text)) {
            SetSummaryErrorText(TextOf(kTextCannotOpen, framesPath));
            return 0;
        }
        TellFile(statusCallback, framesPath, 0);
    }
    return 1;
}

// tocWidth is a percentage for the left frame, and the content frame takes the rest: 20 gives
// COLS="20%,*".
std::string FramesPageText(const std::string& title, int32_t tocWidth, const std::string& tocName,
                           const std::string& contentName) {
    std::string text = "<HTML>\r\n<HEAD>\r\n<TITLE>" + title + "</TITLE>\r\n</HEAD>\r\n";
    text += "<FRAMESET COLS=\"" + std::to_string(tocWidth) + "%,*\" BORDER=2>\r\n";
    text += "<FRAME SRC=\"" + tocName + "\" NAME=TOC SCROLLING=AUTO>\r\n";
    text += "<FRAME SRC=\"" + contentName + "\" NAME=CONTENT SCROLLING=AUTO>\r\n";
    text += "</FRAMESET>\r\n";
    text += "<BODY>\r\n</BODY>\r\n</HTML>";
    return text;
}

ZAN_NAMESPACE_END
