// quorvane style: a report page style of an application folder, read by the
// web engine as a report run reads it from style.ini.
//
//   style --app DIR NAME
//       every field of the style NAME (the section [NAME] of DIR/style.ini);
//       a style without a section has every field at its default
//
// Exit status: 0 success; 1 when the engine cannot be used; 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineSession.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "zanthor/Environment.h"
#include "zanthor/ReportStyle.h"

namespace quorvane {
namespace {

constexpr const char* kName = "style";
constexpr const char* kUsage = "--app DIR NAME";

// Pads the key to 28 characters so that the values start in one column; the longest key used
// below, "Sub Title Background Color", has 26.
void Field(const char* key, const std::string& value) { std::printf("  %-28s %s\n", key, value.c_str()); }
// Goes through the string overload, so numbers line up with the text values.
void Field(const char* key, int32_t value) { Field(key, std::to_string(value)); }

// Turns down a bad command line before it loads the engine, opens a session on the folder, and
// then has the engine fill the style. The section names of style.ini are read separately, just to
// tell whether NAME has a section.
int RunStyle(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || line.arguments().size() != 1) return UsageError(kName);
    const std::string app = line.Value("--app");
    // Refers into line, which has to outlive every use of name below.
    const std::string& name = line.arguments()[0];
    if (app.empty()) return UsageError(kName);

    EngineLibrary engine(kWebEngine);
    const auto read = engine->ZAN_ReadReportStyle;
    const auto exePath = engine->ZAN_GetExePath;
    EngineSession::Options options;
    options.applicationFolder = app;
    options.network = false;
    options.installAppData = true;
    // The session is held until the function returns, so the folder query and the style read below
    // both run while it is open.
    auto session = OpenSession("style", engine, options);
    if (!session) return 1;

    char folder[260];
    // No separator is added here, so the folder the engine returns has to end in one.
    std::string file = std::string(exePath(folder)) + "style.ini";
    std::vector<std::string> styles = qv::ini::Sections(file);
    bool found = false;
    // Case is ignored: "narrow" finds [Narrow]. The result only decides whether the note below is
    // printed; the engine reads the style either way.
    for (const std::string& style : styles) found = found || qv::text::EqualsNoCase(style, name);

    ReportStyle s;
    read(name.c_str(), &s);
    std::printf("style \"%s\" of %s\n", name.c_str(), file.c_str());
    if (!found) {
        std::string list;
        for (const std::string& style : styles) list += (list.empty() ? "" : ", ") + style;
        std::printf("  (no such section: every field has its default; the styles there: %s)\n",
                    list.empty() ? "none" : list.c_str());
    }
    Field("Page Background Color", s.PageBackgroundColor);
    Field("Page Text Color", s.PageTextColor);
    Field("Section Background Color", s.SectionBackgroundColor);
    Field("Section Text Color", s.SectionTextColor);
    Field("Title Background Color", s.TitleBackgroundColor);
    Field("Title Text Color", s.TitleTextColor);
    Field("Sub Title Background Color", s.SubTitleBackgroundColor);
    Field("Sub Title Text Color", s.SubTitleTextColor);
    Field("Odd Row Background Color", s.OddRowBackgroundColor);
    Field("Odd Row Text Color", s.OddRowTextColor);
    Field("Even Row Background Color", s.EvenRowBackgroundColor);
    Field("Even Row Text Color", s.EvenRowTextColor);
    Field("Table Frame Color", s.TableFrameColor);
    // An empty name prints as "(none)" rather than as a blank value.
    Field("Background Filename", s.BackgroundFilename[0] ? s.BackgroundFilename : "(none)");
    Field("Logo Filename", s.LogoFilename);
    Field("Standard Font", s.StandardFont);
    Field("Section Font", s.SectionFont);
    Field("Title Font", s.TitleFont);
    Field("Sub Title Font", s.SubTitleFont);
    Field("Table Data Font", s.TableDataFont);
    std::string columns;
    // TableColumns holds one flag for each digit from 0 to 3. Flags set at 0, 1 and 2 print "0 1
    // 2", a flag at 3 alone prints "3".
    for (int digit = 0; digit < 4; ++digit)
        if (s.TableColumns[digit]) columns += (columns.empty() ? "" : " ") + std::to_string(digit);
    Field("Table Columns", columns.empty() ? "(none)" : columns);
    Field("Sort By", s.SortBy);
    Field("Number Alignment", s.NumberAlignment);
    Field("Frame Page", s.FramePage);
    Field("Separate Files", s.SeparateFiles);
    Field("Frame Width", s.FrameWidth);
    Field("TOC Width", s.TOCWidth);
    Field("Long Description", s.LongDescription);
    // A name without a section is no failure: the note and the defaults have been printed, and the
    // status is still 0.
    return 0;
}

}  // namespace

const std::vector<Option> kStyleOptions = {
    shared::kApp};

QUORVANE_COMMAND("style", kUsage, "show the fields of a report page style of an application folder", RunStyle, kStyleOptions);

}  // namespace quorvane
