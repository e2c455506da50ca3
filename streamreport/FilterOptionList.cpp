#include "streamreport/FilterOptionList.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "platform/hoststrings/HostStrings.h"
#include "qv/ExportGuard.h"
#include "zanthor/FilterOptionList.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint16_t kGeneralHeadingId = 5503;
constexpr uint16_t kServersHeadingId = 5504;
constexpr uint16_t kStreamsHeadingId = 5505;
// The caller's block is grown to the list's size and this much more.
constexpr size_t kSpareBytes = 100;

// The NUL-terminated text at *at, or nothing when no NUL ends it before the
// carriage return that ends the resource (or before the end).
bool NextText(std::string_view options, size_t* at, std::string_view* text) {
    size_t start = *at;
    size_t end = options.find('\0', start);
    if (end == std::string_view::npos) return false;
    std::string_view found = options.substr(start, end - start);
    if (found.find('\r') != std::string_view::npos) return false;
    *text = found;
    *at = end + 1;
    return true;
}

// The bytes of the host's text resource id (which hold NUL bytes of their
// own), read from the host's string file; empty when it has none.
std::string FilterOptionTexts(uint16_t id) {
    qv::hoststrings::HostStringFile file(TheEngine().HostTexts().stringFile());
    const std::string* text = file.Strings().FindText(id);
    return text ? *text : std::string();
}

void AppendText(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\0');
}

}  // namespace

uint16_t FilterOptionHeadingId(uint16_t kind) {
    if (kind == ZAN_ELEMENT_KIND_STREAMS) return kStreamsHeadingId;
    if (kind == ZAN_ELEMENT_KIND_SERVERS) return kServersHeadingId;
    return kGeneralHeadingId;
}

std::string BuildFilterOptionList(std::string_view heading, std::string_view options, int32_t* count) {
    std::string out;
    AppendText(out, heading);
    int32_t pairs = 0;
    size_t at = 0;
    while (at < options.size() && options[at] != '\r') {
        std::string_view label, value;
        if (!NextText(options, &at, &label) || !NextText(options, &at, &value)) break;
        AppendText(out, label);
        AppendText(out, value);
        AppendText(out, "");
        ++pairs;
        if (at < options.size() && options[at] == '\0') ++at;  // the NUL a pair may have behind it
    }
    *count = pairs;
    return out;
}

ZAN_NAMESPACE_END

uint16_t ADT_GetFilterOptionList(const ZanReportLayout* layout, int32_t reportIndex, int32_t elementIndex,
                                 char** buffer, int32_t* count, uint16_t* status) {
    if (count) *count = 0;
    if (!layout || !buffer || !count || !status) return 0xFFFF;
    // The block's own counts bound the indexes: the kind is read only from
    // an element the host says it has.
    if (reportIndex < 0 || reportIndex >= layout->ReportCount || elementIndex < 0) return 0xFFFF;
    const auto* block = reinterpret_cast<const unsigned char*>(layout);
    const size_t reportAt = ZAN_LAYOUT_HEADER_SIZE + ZAN_LAYOUT_REPORT_SIZE * static_cast<size_t>(reportIndex);
    uint16_t elements = 0;
    std::memcpy(&elements, block + reportAt + offsetof(ZanLayoutReport, ElementCount), sizeof elements);
    if (elementIndex >= elements || elementIndex >= ZAN_LAYOUT_MAX_ELEMENTS) return 0xFFFF;
    uint16_t kind = 0;
    std::memcpy(&kind, block + reportAt + ZAN_LAYOUT_ELEMENT_SIZE * static_cast<size_t>(elementIndex), sizeof kind);

    return qv::Guarded(static_cast<uint16_t>(0xFFFF), [&]() -> uint16_t {
        uint16_t headingId = zan::FilterOptionHeadingId(kind);
        int32_t pairs = 0;
        std::string list = zan::BuildFilterOptionList(zan::LoadResourceString(headingId),
                                                      zan::FilterOptionTexts(static_cast<uint16_t>(headingId - 3)),
                                                      &pairs);
        void* grown = std::realloc(*buffer, list.size() + zan::kSpareBytes);
        if (!grown) {
            std::free(*buffer);
            *buffer = nullptr;
            *status = ZAN_FILTER_OPTIONS_NO_MEMORY;
            return 0xFFFF;
        }
        *buffer = static_cast<char*>(grown);
        std::memcpy(*buffer, list.data(), list.size());
        *count = pairs;
        return 0;
    });
}
