#include "report/ReportStyle.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "platform/ini/Ini.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kDefaultLogo = "qvlogoss.gif";

// The keys of one style from a document of the style file read once, or
// without one (no such file) the defaults: a report reads its style for many
// of its tokens, and each reading of a file looks at the file's status.
class StyleReader {
public:
    StyleReader(const char* section, const qv::ini::Document* doc) : section_(section ? section : ""), doc_(doc) {}

    // A text key with a buffer of size characters (the value cut to size - 1);
    // a missing key gives defaultText without its trailing blanks.
    template <size_t N>
    void Text(const char* key, const char* defaultText, char (&out)[N], size_t size = N) {
        std::optional<std::string_view> value = Value(key);
        Copy(value ? *value : qv::text::TrimRight(defaultText ? defaultText : ""), out, size);
    }

    // A colour: '#' and the value read with a buffer of 8, cut to the field.
    void Color(const char* key, const char* defaultText, char (&out)[8]) {
        char value[8];
        Text(key, defaultText, value);
        out[0] = '#';
        QVUI_BufCopy(out + 1, value, sizeof out - 1);
    }

    // A number; a missing or empty key gives defaultValue.
    int32_t Int(const char* key, int32_t defaultValue) {
        std::optional<std::string_view> value = Value(key);
        if (!value || value->empty()) return defaultValue;
        return static_cast<int32_t>(qv::ini::ParseInt(std::string(*value)));
    }

private:
    std::optional<std::string_view> Value(const char* key) const {
        if (!doc_) return std::nullopt;
        return doc_->Get(section_, key);
    }
    static void Copy(std::string_view text, char* out, size_t size) {
        if (size == 0) return;
        const size_t n = std::min(text.size(), size - 1);
        if (n) std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }

    std::string section_;
    const qv::ini::Document* doc_;
};

// Calls read with the style's reader: over the style file read once, or over
// the defaults when there is no such file.
template <typename Read>
void WithStyle(const char* styleName, Read read) {
    if (!qv::ini::ReadKept(StyleFilePath(), [&](const qv::ini::Document& doc) {
            StyleReader reader(styleName, &doc);
            read(reader);
        })) {
        StyleReader reader(styleName, nullptr);
        read(reader);
    }
}

void ReadStyleKeys(StyleReader& read, ReportStyle* style) {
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

}  // namespace

std::string StyleFilePath() { return TheEngine().ApplicationFolderText() + "style.ini"; }

void ReadReportStyle(const char* styleName, ReportStyle* style) {
    if (!style) return;
    std::memset(style, 0, sizeof *style);
    WithStyle(styleName, [style](StyleReader& read) { ReadStyleKeys(read, style); });
}

const ReportStyle& RunReportStyle(const ReportRun& run) {
    if (!run.style) {
        auto style = std::make_unique<ReportStyle>();
        ReadReportStyle(run.styleName.c_str(), style.get());
        run.style = std::move(style);
    }
    return *run.style;
}

int32_t ReadReportStyleSortKey(const char* styleName) {
    int32_t key = 0;
    WithStyle(styleName, [&key](StyleReader& read) { key = read.Int("Sort By", 0); });
    return key;
}

ZAN_NAMESPACE_END
