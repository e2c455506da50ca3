// The exported report vocabulary (include/zanthor/ReportStrings.h): each
// export checks its arguments and calls the loader; nothing throws past it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "analysis/ReportStrings.h"
#include "foundation/Engine.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReportStrings.h"

namespace {

// The language of a run that names none.
constexpr const char* kRunDefaultLanguage = "ENGLISH";

// The handle is an untyped pointer and the cast checks nothing, so it must be one that
// ZAN_ReportStrings_Load returned and that has not been freed yet. Null stays null, which is what
// the callers test for.
const zan::ReportStrings* StringsOf(void* strings) { return static_cast<const zan::ReportStrings*>(strings); }

// Clearing the whole struct first leaves no old bytes of the caller's memory behind the shorter
// texts. out must not be null; both callers test it beforehand.
void CopyScale(const zan::IntervalScale& scale, ZanIntervalScale* out) {
    std::memset(out, 0, sizeof *out);
    out->SlotLength = scale.slotLength;
    out->SlotCount = scale.slotCount;
    QVUI_BufCopy(out->Name, scale.name.c_str(), sizeof out->Name);
    QVUI_BufCopy(out->LabelFormat, scale.labelFormat.c_str(), sizeof out->LabelFormat);
    QVUI_BufCopy(out->RangeFormat, scale.rangeFormat.c_str(), sizeof out->RangeFormat);
}

// Shared by the country and state exports. A null out or an index outside the list answers 0 and
// leaves *out untouched, so a caller can count up from 0 until it gets 0.
int32_t CopyCodedName(const std::vector<zan::CodedName>& list, int32_t index, ZanCodedName* out) {
    if (!out || index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
    std::memset(out, 0, sizeof *out);
    QVUI_BufCopy(out->Name, list[static_cast<size_t>(index)].name.c_str(), sizeof out->Name);
    QVUI_BufCopy(out->Code, list[static_cast<size_t>(index)].code.c_str(), sizeof out->Code);
    return 1;
}

}  // namespace

// A non-null result does not mean a whole record: when memory runs out during the build, the
// handle may be returned with *complete at 0. It still belongs to the caller and has to go to
// ZAN_ReportStrings_Free.
void* ZAN_ReportStrings_Load(const char* language, int32_t* complete) {
    // Set before the guarded part, so that a load ended by an exception also reports 0.
    if (complete) *complete = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        std::unique_ptr<zan::ReportStrings> strings;
        int ok = zan::LoadReportStrings(zan::TheEngine().MainFolder(),
                                        language && *language ? language : kRunDefaultLanguage, &strings);
        if (complete) *complete = ok;
        // Ownership passes to the caller here; until this point the unique_ptr frees the record if
        // something throws.
        return strings.release();
    });
}

void ZAN_ReportStrings_Free(void* strings) {
    qv::Guarded([&] { zan::ReportStrings_Free(static_cast<zan::ReportStrings*>(strings)); });
}

int32_t ZAN_ReportStrings_GetInfo(void* strings, ZanReportStringsInfo* out) {
    const zan::ReportStrings* s = StringsOf(strings);
    if (!s || !out) return 0;
    return qv::Guarded(0, [&] {
    std::memset(out, 0, sizeof *out);
    out->DateOrder = s->dateOrder;
    out->WorkHourCount = static_cast<uint16_t>(s->workHours.size());
    // The length comes from the vector alone, so this relies on the record's limit of 24 hours
    // (kMaxListedHours). Entries after the count stay 0 from the memset.
    std::copy(s->workHours.begin(), s->workHours.end(), out->WorkHours);
    out->AfterHourCount = static_cast<uint16_t>(s->afterHours.size());
    std::copy(s->afterHours.begin(), s->afterHours.end(), out->AfterHours);
    out->ScaleCount = static_cast<uint16_t>(s->scales.size());
    out->CountryCount = static_cast<uint16_t>(s->countries.size());
    out->StateCount = static_cast<uint16_t>(s->states.size());
    QVUI_BufCopy(out->ReportIniPath, s->reportIniPath.c_str(), sizeof out->ReportIniPath);
    QVUI_BufCopy(out->LanguageFile, s->languageFile.c_str(), sizeof out->LanguageFile);
    return 1;
    });
}

// Positions follow ReportTextAt: in the web engine 0 to 113 give a text, while 114 yields a null
// reference and so 0, with *out unchanged.
int32_t ZAN_ReportStrings_GetText(void* strings, int32_t index, ZanReportText* out) {
    const zan::ReportStrings* s = StringsOf(strings);
    if (!s || !out || index < 0) return 0;
    return qv::Guarded(0, [&] {
        zan::ReportTextRef text = zan::ReportTextAt(*s, static_cast<size_t>(index));
        if (!text.text) return 0;
        std::memset(out, 0, sizeof *out);
        QVUI_BufCopy(out->Section, text.section, sizeof out->Section);
        QVUI_BufCopy(out->Key, text.key.c_str(), sizeof out->Key);
        QVUI_BufCopy(out->Text, text.text->c_str(), sizeof out->Text);
        return 1;
    });
}

// Answers out itself in every case, so the call can stand inside an expression. With a UK text
// starting "%03d", code 7, which has no text of its own, starts with "007".
char* ZAN_ReportStrings_ReturnCodeText(void* strings, int32_t code, char* out, int32_t size) {
    if (!out || size <= 0) return out;
    out[0] = '\0';
    const zan::ReportStrings* s = StringsOf(strings);
    if (!s) return out;
    // The lambda gives true only after the copy is done; on the false fallback the buffer is
    // emptied again.
    if (!qv::Guarded(false, [&] {
            QVUI_BufCopy(out, zan::ReturnCodeText(*s, code).c_str(), static_cast<size_t>(size));
            return true;
        }))
        out[0] = '\0';
    return out;
}

int32_t ZAN_ReportStrings_GetScale(void* strings, int32_t index, ZanIntervalScale* out) {
    const zan::ReportStrings* s = StringsOf(strings);
    if (!s || !out || index < 0 || static_cast<size_t>(index) >= s->scales.size()) return 0;
    return qv::Guarded(0, [&] {
        CopyScale(s->scales[static_cast<size_t>(index)], out);
        return 1;
    });
}

// The null handle is tested here, index and out in CopyCodedName.
int32_t ZAN_ReportStrings_GetCountry(void* strings, int32_t index, ZanCodedName* out) {
    const zan::ReportStrings* s = StringsOf(strings);
    return qv::Guarded(0, [&] { return s ? CopyCodedName(s->countries, index, out) : 0; });
}

int32_t ZAN_ReportStrings_GetState(void* strings, int32_t index, ZanCodedName* out) {
    const zan::ReportStrings* s = StringsOf(strings);
    return qv::Guarded(0, [&] { return s ? CopyCodedName(s->states, index, out) : 0; });
}

// Needs no handle, since these scales belong to the engine. The caller gets a copy, which stays
// valid after that engine is gone.
int32_t ZAN_GetBuiltInIntervalScale(int32_t index, ZanIntervalScale* out) {
    return qv::Guarded(0, [&] {
        const auto& scales = zan::BuiltInIntervalScales();
        if (!out || index < 0 || static_cast<size_t>(index) >= scales.size()) return 0;
        CopyScale(scales[static_cast<size_t>(index)], out);
        return 1;
    });
}
