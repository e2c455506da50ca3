#include "report/ReportStyle.h"

#include <cstring>

#include "foundation/Engine.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kDefaultLogo = "qvlogoss.gif";

class StyleReader {
public:
    StyleReader(const char* section, std::string file) : section_(section ? section : ""), file_(std::move(file)) {}

    // A text key with a buffer of size characters (the value cut to size - 1).
    template <size_t N>
    void Text(const char* key, const char* defaultText, char (&out)[N], size_t size = N) {
        GetPrivateProfileString(section_.c_str(), key, defaultText, out, static_cast<uint32_t>(size), file_.c_str());
    }

    // A colour: '#' and the value read with a buffer of 8, cut to the field.
    void Color(const char* key, const char* defaultText, char (&out)[8]) {
        char value[8];
        Text(key, defaultText, value);
        out[0] = '#';
        QVUI_BufCopy(out + 1, value, sizeof out - 1);
    }

    int32_t Int(const char* key, int32_t defaultValue) {
        return GetPrivateProfileInt(section_.c_str(), key, defaultValue, file_.c_str());
    }

private:
    std::string section_;
    std::string file_;
};

}  // namespace

std::string StyleFilePath() { return TheEngine().ApplicationFolderText() + "style.ini"; }

void ReadReportStyle(const char* styleName, ReportStyle* style) {
    if (!style) return;
    std::memset(style, 0, sizeof *style);
    StyleReader read(styleName, StyleFilePath());
    read.Color("Page Background Color", "80FFFF", style->PageBackgroundColor);
    read.Color("Page Text Color", "000000", style->PageTextColor);
    read.Color("Section Background Color", "800080", style->SectionBackgroundColor);
    read.Color("Section Text Color", "FFFFFF", style->SectionTextColor);
    read.Color("Title Background Color", "0000FF", style->TitleBackgroundColor);
    read.Color("Title Text Color", "00FF00", style->TitleTextColor);
    read.Color("Sub Title Background Color", "408080", style->SubTitleBackgroundColor);
    read.Color("Sub Title Text Color", "FFFF00", style->SubTitleTextColor);
    read.Color("Odd Row Background Color", "C0C0C0", style->OddRowBackgroundColor);
    read.Color("Odd Row Text Color", "000000", style->OddRowTextColor);
    read.Color("Even Row Background Color", "FFFFFF", style->EvenRowBackgroundColor);
    read.Color("Even Row Text Color", "000000", style->EvenRowTextColor);
    read.Color("Table Frame Color", "000000", style->TableFrameColor);

    read.Text("Standard Font", "Arial", style->StandardFont);
    read.Text("Section Font", "Arial", style->SectionFont);
    read.Text("Title Font", "Arial", style->TitleFont);
    read.Text("Sub Title Font", "Arial", style->SubTitleFont);
    read.Text("Table Data Font", "Arial", style->TableDataFont);
    read.Text("Background Filename", "", style->BackgroundFilename);
    read.Text("Logo Filename", kDefaultLogo, style->LogoFilename);
    if (!style->LogoFilename[0]) QVUI_BufCopy(style->LogoFilename, kDefaultLogo, sizeof style->LogoFilename);

    char columns[16];
    read.Text("Table Columns", "012", columns);
    for (int digit = 0; digit < 4; ++digit)
        style->TableColumns[digit] = std::strchr(columns, '0' + digit) ? 1 : 0;
    style->SortBy = read.Int("Sort By", 1);
    read.Text("Number Alignment", "CENTER", style->NumberAlignment);
    style->FramePage = read.Int("Frame Page", 0);
    read.Text("Separate Files", "PER_REPORT", style->SeparateFiles);
    style->TOCWidth = read.Int("TOC Width", 20);
    style->FrameWidth = read.Int("Frame Width", 1);
    style->LongDescription = read.Int("Long Description", 1);
}

int32_t ReadReportStyleSortKey(const char* styleName) {
    return StyleReader(styleName, StyleFilePath()).Int("Sort By", 0);
}

ZAN_NAMESPACE_END
