// The host's list of profiles: the line of each profile and its display
// state (QVM_GetMainListText), and its last event (QVM_GetProfileEvent).
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "qv/ExportGuard.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qvm/Cartridge.h"

namespace {

// The titles stand in the order in which a profile's line is put together below, and
// QVM_CompareFunc numbers the same columns from 0 to 4, so a change of order here has to be made
// in both places.
constexpr const char* kColumnHeader =
    "220,Profile Description\t50,Type\t150,Host/Device\t50,Status\t150,Last Time Status Changed";

// The host's buffer holds size characters: the line is cut to fit and always
// terminated.
void Answer(const std::string& text, char* buffer, int size) {
    // The size is tested before the cast because a negative int would turn into a huge size_t.
    // With no buffer or no room nothing is written, and the export's return value still counts.
    if (buffer && size > 0) QVUI_BufCopy(buffer, text.c_str(), static_cast<size_t>(size));
}

}  // namespace

// Answers 0 for the column header, 1 for a profile without a status record, and otherwise the
// DisplayState of its record.
uint32_t QVM_GetMainListText(PROFILE* profile, char* buffer, int size) {
    return qv::Guarded(static_cast<uint32_t>(1), [&]() -> uint32_t {
        if (!profile) {
            Answer(kColumnHeader, buffer, size);
            return 0;
        }
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        auto object = cartridge ? cartridge->ProfileOf(profile) : nullptr;
        // A record the cartridge does not know still gets a line from its own texts: with both
        // texts empty it reads "\tUNKNOWN\t\tn/a\tn/a".
        const char* type = object ? object->GetSettings()->GetTypeName() : "UNKNOWN";
        // The record's texts are the host's: read no further than their fields.
        std::string description(profile->Description, ::strnlen(profile->Description, sizeof profile->Description));
        std::string host(profile->Host, ::strnlen(profile->Host, sizeof profile->Host));
        std::string line = description + "\t" + type + "\t" + host + "\t";
        auto record = object ? cartridge->StatusList.Find(object.get()) : nullptr;
        if (!record) {
            Answer(line + "n/a\tn/a", buffer, size);
            return 1;
        }
        // Held until the return, so that status text, time and display state belong to the same
        // moment.
        std::lock_guard<std::mutex> fields(record->Lock);
        std::string time = "n/a";
        // While LastPollTick is 0 the time stays "n/a", though the status text is already shown.
        if (record->LastPollTick != 0) {
            // ctime's text without its line end.
            char text[32];
            time_t since = record->StateSinceTime;
            if (::ctime_r(&since, text)) {
                time = text;
                while (!time.empty() && (time.back() == '\n' || time.back() == '\r')) time.pop_back();
            }
        }
        Answer(line + record->StatusText + "\t" + time, buffer, size);
        return static_cast<uint32_t>(record->DisplayState);
    });
}

int QVM_GetProfileEvent(PROFILE* profile, PROFILE_EVENT* event) {
    return qv::Guarded(0, [&]() -> int {
        if (!event) return 0;
        // Cleared before the lookups, so that each later return of 0 leaves the host a zero time
        // and empty texts.
        std::memset(event, 0, sizeof *event);
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!profile || !cartridge) return 0;
        auto object = cartridge->ProfileOf(profile);
        auto record = object ? cartridge->StatusList.Find(object.get()) : nullptr;
        if (!record) return 0;
        std::lock_guard<std::mutex> fields(record->Lock);
        event->EventTime = record->EventTime;
        QVUI_BufCopy(event->EventText, record->EventText.c_str(), sizeof event->EventText);
        QVUI_BufCopy(event->EventMessage, record->EventMessage.c_str(), sizeof event->EventMessage);
        return 1;
    });
}
