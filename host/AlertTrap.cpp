/*
 * Sends an alert text as one SNMP trap, reading its destination, community and identifier afresh
 * from the suite folder's ini file at each call. The folder has to be set first; until then each
 * send answers 0. Reading the settings can also change the file, because a clear community is
 * replaced there by its enciphered form. Failures end in a trace line and a 0, so the caller is
 * told only whether the trap was sent.
 */
#include "host/AlertTrap.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "platform/snmp/TrapSender.h"
#include "platform/trace/Trace.h"

namespace quorvane {
namespace {

constexpr const char* kSection = "SNMP";
constexpr const char* kDefaultOid = "1.3.6.1.4.1.8072.9999.9999";

// Guards g_folder alone; g_started is constant once the program has loaded.
std::mutex g_lock;
std::string g_folder;
const auto g_started = std::chrono::steady_clock::now();

// A dotted identifier of numbers ("1.3.6..." or ".1.3.6..."), read without
// the SNMP library's tree.
bool ReadOid(const std::string& text, qv::snmp::Oid* out) {
    out->clear();
    size_t i = !text.empty() && text[0] == '.' ? 1 : 0;
    while (i < text.size()) {
        unsigned long long part = 0;
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            part = part * 10 + static_cast<unsigned>(text[i] - '0');
            // Tested after each digit, so the 64-bit sum cannot overflow however long the number
            // is. 4294967295 is the largest part accepted.
            if (part > 0xFFFFFFFFull) return false;
            ++i;
        }
        if (i == start) return false;
        out->push_back(static_cast<uint32_t>(part));
        // After a number the text must end, or go on with a dot that is not its last character.
        // "1." is refused here, while the empty part in "1.3..6" is refused by the test for a
        // missing digit.
        if (i < text.size() && (text[i] != '.' || i + 1 == text.size())) return false;
        ++i;
    }
    return out->size() >= 2;
}

}  // namespace

bool ReadTrapSettings(const std::string& iniFile, TrapSettings* settings, std::string* error) {
    auto get = [&](const char* key) { return qv::ini::Read(iniFile, kSection, key).value_or(""); };
    TrapSettings s;
    s.sink = get("TrapSink");
    if (s.sink.empty()) {
        if (error) *error = "no TrapSink in [SNMP] of " + iniFile;
        return false;
    }
    const std::string stored = get("TrapCommunity");
    if (qv::secret::HasStoredForm(stored)) {
        auto clear = qv::secret::Decrypt(stored);
        if (!clear) {
            if (error) *error = "TrapCommunity in [SNMP] cannot be deciphered with this installation's key";
            return false;
        }
        s.community = *clear;
    } else {
        s.community = stored;
        // A clear community is stored enciphered from now on.
        if (!stored.empty())
            if (auto enciphered = qv::secret::Encrypt(stored))
                qv::ini::Write(iniFile, kSection, "TrapCommunity", enciphered->c_str());
    }
    if (s.community.empty()) s.community = "public";
    std::string oidText = get("TrapOID");
    if (oidText.empty()) oidText = kDefaultOid;
    // The caller's settings are assigned only after this last check, so a failed read leaves them
    // as they were. The ini file may already have its community rewritten by then.
    if (!ReadOid(oidText, &s.trapOid)) {
        if (error) *error = "TrapOID \"" + oidText + "\" in [SNMP] is no object identifier";
        return false;
    }
    *settings = std::move(s);
    return true;
}

void SetTrapSuiteFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_folder = folder;
}

int SendAlertTrap(const char* text) {
    // The folder is copied under the lock, so that reading the file and sending do not hold up a
    // thread that sets a new folder.
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        folder = g_folder;
    }
    TrapSettings settings;
    std::string error;
    if (!text || folder.empty() || !ReadTrapSettings(folder + "quorvane.ini", &settings, &error)) {
        qvTrace("quorvane: no SNMP trap sent: %s", error.empty() ? "no suite folder" : error.c_str());
        return 0;
    }
    if (!qv::snmp::Bind()) {
        qvTrace("quorvane: no SNMP trap sent: SNMP is not available");
        return 0;
    }
    qv::snmp::OutgoingTrap trap;
    trap.sink = settings.sink;
    trap.community = settings.community;
    trap.trapOid = settings.trapOid;
    qv::snmp::VarBind value;
    value.name = settings.trapOid;
    value.name.push_back(1);
    value.value.type = qv::snmp::kOctetString;
    value.value.bytes = text;
    trap.values.push_back(std::move(value));
    // SNMP counts up time in hundredths of a second: 12340 ms become 1234 ticks. The 32-bit value
    // starts again from 0 after about 497 days.
    trap.upTimeTicks = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_started).count() / 10);
    if (!qv::snmp::SendTrap(trap, &error)) {
        qvTrace("quorvane: no SNMP trap sent: %s", error.c_str());
        return 0;
    }
    return 1;
}

}  // namespace quorvane
