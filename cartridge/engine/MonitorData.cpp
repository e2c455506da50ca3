/*
 * Copies the live status records into plain fixed-size ones. GetMonitorData builds the block here
 * in the monitoring process and fetches it over the socket elsewhere; in both cases it ends in
 * FreeMonitorData.
 */
#include "cartridge/engine/MonitorData.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorDataExchange.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"

namespace qvm {
namespace {

// Cuts text to the field and always ends it: with size 4, "abcdef" becomes "abc". The size must be
// at least 1, as size - 1 would wrap at 0.
void CopyText(char* out, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

void FillMonitorDataRecord(const MonitorStatus& record, bool allDisabled, MonitorDataRecord* out) {
    // Clears a record that may be used again, so a status without a profile shows an empty
    // description and type name.
    std::memset(out, 0, sizeof *out);
    std::lock_guard<std::mutex> fields(record.Lock);
    CopyText(out->Host, sizeof out->Host, record.Host);
    out->LastResult = record.LastResult;
    out->DisplayState = record.DisplayState;
    out->StateSinceTime = record.StateSinceTime;
    CopyText(out->StatusText, sizeof out->StatusText, record.StatusText);
    const MonitorProfile* profile = record.Profile.get();
    const MonitorSettings* settings = profile ? profile->GetSettings() : nullptr;
    // The conditional applies to the whole "or", so either switch gives 1.
    out->Disabled = allDisabled || (settings && settings->Disabled) ? 1 : 0;
    if (profile) CopyText(out->Description, sizeof out->Description, profile->GetDescription());
    if (settings) CopyText(out->TypeName, sizeof out->TypeName, settings->GetTypeName());
}

int BuildMonitorData(MonitorDataRecord** data) {
    if (!data || *data) return -1;
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return 0;
    // The snapshot shares ownership of the records, so they stay alive while they are copied.
    const auto records = cartridge->StatusList.Snapshot();
    if (records.empty()) return 0;
    // Taken with malloc because FreeMonitorData gives it back with free.
    auto* block = static_cast<MonitorDataRecord*>(std::malloc(records.size() * sizeof(MonitorDataRecord)));
    if (!block) return -1;
    // Read once, so the whole block agrees on the switch.
    const bool allDisabled = cartridge->StatusList.DisableAlertModule.load();
    for (size_t i = 0; i < records.size(); ++i) FillMonitorDataRecord(*records[i], allDisabled, &block[i]);
    *data = block;
    return static_cast<int>(records.size());
}

int GetMonitorData(MonitorDataRecord** data) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return -1;
    if (cartridge->IsMonitorProcess.load()) return BuildMonitorData(data);
    return FetchMonitorData(MonitorDataSocketPath(), data);
}

void FreeMonitorData(MonitorDataRecord* data) { std::free(data); }

}  // namespace qvm
