/*
 * Reads the engine's settings from the base and module INI files and brings each value into the
 * form the engine uses. The Read functions fetch raw texts or numbers and pass those with limits
 * or fixed words through the small ...Of functions, which touch no file and can be used alone.
 * Date settings are read in two layers, the system profile first and the module INI over it.
 * DescribeSettings turns the finished structures back into text without giving away the proxy
 * credentials.
 */
#include "foundation/EngineSettings.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "common/Base64.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/sysprofile/SystemProfile.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Texts are read with a 200-character buffer.
constexpr uint32_t kTextSize = 200;

std::string ReadText(const char* section, const char* key, const char* defaultValue, const std::string& file) {
    char buffer[kTextSize];
    // The buffer size includes the terminator, so longer values are cut to 199 characters.
    GetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer, file.c_str());
    return buffer;
}

int ReadInt(const char* section, const char* key, int defaultValue, const std::string& file) {
    return GetPrivateProfileInt(section, key, defaultValue, file.c_str());
}

// A one-character separator, read with a 2-character buffer.
char ReadSeparator(const char* key, const std::string& moduleIni, char systemValue) {
    // Room for one character and the terminator: "--" is read as '-'. An empty or missing entry
    // leaves buffer[0] zero, which selects the system's separator.
    char buffer[2];
    GetPrivateProfileString("intl", key, "", buffer, sizeof buffer, moduleIni.c_str());
    return buffer[0] ? buffer[0] : systemValue;
}

char ReadSystemSeparator(const char* key, const char* defaultValue) {
    char buffer[2];
    GetProfileString("intl", key, defaultValue, buffer, sizeof buffer);
    return buffer[0];
}

}  // namespace

int32_t TransferTimeoutOf(const char* text) {
    long value = qv::ini::ParseInt(text ? text : "");
    // The streaming flavour returns here, before the limits. Otherwise "0" becomes 1 and "5000"
    // becomes 3600.
    if constexpr (Flavor::kStream) return static_cast<int32_t>(value);
    if (value < 1) return 1;
    if (value >= 3600) return 3600;
    return static_cast<int32_t>(value);
}

// Only the first character counts: "true" and "10" switch on, while "yes", "on", an empty text and
// null all give 0.
int32_t SwitchOf(const char* text) {
    return text && (text[0] == 't' || text[0] == 'T' || text[0] == '1') ? 1 : 0;
}

int32_t FTPDownloadOf(const char* text) {
    if (!text) return kFTPDownloadOther;
    if (::strcasecmp(text, "Once") == 0) return kFTPDownloadOnce;
    if (::strcasecmp(text, "Detect") == 0) return kFTPDownloadDetect;
    return kFTPDownloadOther;
}

// The value is unsigned, so a negative INI number arrives as a very large one: -1 becomes
// 4294967295 and ends at the upper limit of 1000000000, not at the lower one.
uint32_t LogFileReloadSizeOf(uint32_t value) {
    if constexpr (Flavor::kStream) return value;
    if (value < 1000000) return 1000000;
    if (value >= 1000000000) return 1000000000;
    return value;
}

uint32_t DNSLookupQueueSizeOf(uint32_t value) {
    // The minimum of 2 comes before the flavour split and so holds for both; only the upper limit
    // differs.
    if (value < 2) return 2;
    if constexpr (Flavor::kStream) return value > kMaxStreamDNSQueue ? kMaxStreamDNSQueue : value;
    return value >= 100000 ? 100000 : value;
}

// Proxy and HTTP request settings come from the base INI, the timeout and FTP settings from the
// module INI. Missing keys fall back to the defaults given here, not to the values already in
// settings; ProxyAuthBase64 is the exception.
void ReadTransferSettings(EngineSettings& settings, const std::string& baseIni, const std::string& moduleIni) {
    settings.TransferTimeout = TransferTimeoutOf(ReadText("Defaults", "TransferTimeout", "30", moduleIni).c_str());
    settings.ProxyEnable = SwitchOf(ReadText("Defaults", "ProxyEnable", "", baseIni).c_str());
    settings.HttpProxy = ReadText("Defaults", "HttpProxy", "", baseIni);
    // A resolved address belongs to the previous HttpProxy text, so it is dropped with every
    // reload and must be looked up again before use.
    settings.HttpProxyResolved = false;
    settings.HttpProxyAddress = 0;
    settings.HttpProxyPort = 0;

    // The stored credentials are enciphered; only their Base64 form is kept.
    // A value still in clear text (typed into the file by hand) is used and
    // rewritten in the enciphered form, so it does not stay readable on disk.
    char clear[200];
    // Set beforehand so that the test of clear[0] never sees an uninitialised byte. When the read
    // fails or yields an empty text, ProxyAuthBase64 keeps its earlier value.
    clear[0] = '\0';
    if (QVUI_ReadEncrypt("Defaults", "HttpProxyAuth", baseIni.c_str(), clear, 200) && clear[0])
        settings.ProxyAuthBase64 = qv::Base64Encode(std::string_view(clear, std::strlen(clear)));
    // Wipes the deciphered credentials from the stack on both outcomes. A plain memset could be
    // dropped by the compiler, since the buffer is not read again.
    explicit_bzero(clear, sizeof clear);

    settings.HttpFrom = ReadText("Defaults", "HttpFrom", "", baseIni);
    settings.HttpReferrer = ReadText("Defaults", "HttpReferrer", "", baseIni);
    // A missing key counts as "Detect" and gives 1, whereas an unknown word in the file gives 0.
    settings.FTPDownload = FTPDownloadOf(ReadText("Defaults", "FTPDownload", "Detect", moduleIni).c_str());
    settings.FTPPassive = SwitchOf(ReadText("Defaults", "FTPPassive", "0", moduleIni).c_str());
}

void ReadRegistrationSettings(EngineSettings& settings, const std::string& moduleIni) {
    settings.DisableServerLookup = ReadInt("defaults", "DisableServerLookup", 0, moduleIni);
    settings.LogFileReloadSize =
        LogFileReloadSizeOf(static_cast<uint32_t>(ReadInt("defaults", "LogFileReloadSize", 1000000, moduleIni)));
    settings.DisableColdFusion = ReadInt("defaults", "DisableColdFusion", 0, moduleIni);
    settings.UseHTMLTitleExtensions = ReadInt("defaults", "UseHTMLTitleExtensions", 0, moduleIni);
    settings.OverrideIISHomePage = ReadInt("defaults", "OverrideIISHomePage", 0, moduleIni);
    // The streaming flavour leaves the field as it was.
    if constexpr (!Flavor::kStream)
        settings.ForceZeroOffsetToGMT = ReadInt("defaults", "ForceZeroOffsetToGMT", 0, moduleIni);
}

void ReadDNSQueueSize(EngineSettings& settings, const std::string& moduleIni) {
    // The current size serves as the default, so a missing key keeps it, though it still passes
    // through the limits.
    int current = static_cast<int>(settings.DNSLookupQueueSize);
    settings.DNSLookupQueueSize =
        DNSLookupQueueSizeOf(static_cast<uint32_t>(ReadInt("defaults", "DNSLookupQueueSize", current, moduleIni)));
}

DateSettings ReadDateSettings(const std::string& moduleIni) {
    DateSettings dates;
    dates.SystemDateOrder = static_cast<int16_t>(GetProfileInt("intl", "iDate", 0));
    dates.SystemDateSeparator = ReadSystemSeparator("sDate", "/");
    dates.SystemTimeSeparator = ReadSystemSeparator("sTime", ":");

    // 99 stands for "not set": a missing key and a literal 99 both lead to the system's date
    // order.
    int order = ReadInt("intl", "iDate", 99, moduleIni);
    dates.DateOrder = static_cast<int16_t>(order == 99 ? GetProfileInt("intl", "iDate", 0) : order);
    dates.TimeSeparator = ReadSeparator("sTime", moduleIni, ReadSystemSeparator("sTime", ":"));
    dates.DateSeparator = ReadSeparator("sDate", moduleIni, ReadSystemSeparator("sDate", "/"));
    return dates;
}

// The order of the entries is part of the result, so a new setting has to be inserted at its place
// in the table. The resolved proxy address and port are working state and are not listed.
std::vector<std::pair<std::string, std::string>> DescribeSettings(const EngineSettings& s, const DateSettings& d) {
    auto number = [](long long value) { return std::to_string(value); };
    // A zero separator becomes an empty text; otherwise the string would hold one invisible '\0'
    // character.
    auto character = [](char c) { return c ? std::string(1, c) : std::string(); };
    const char* ftpDownload = s.FTPDownload == kFTPDownloadOnce     ? "2 (Once)"
                              : s.FTPDownload == kFTPDownloadDetect ? "1 (Detect)"
                                                                    : "0";
    return {
        {"TransferTimeout", number(s.TransferTimeout)},
        {"ProxyEnable", number(s.ProxyEnable)},
        {"HttpProxy", s.HttpProxy},
        {"ProxyAuthBase64", s.ProxyAuthBase64.empty() ? "(empty)" : "(set)"},
        {"HttpFrom", s.HttpFrom},
        {"HttpReferrer", s.HttpReferrer},
        {"FTPDownload", ftpDownload},
        {"FTPPassive", number(s.FTPPassive)},
        {"DisableServerLookup", number(s.DisableServerLookup)},
        {"LogFileReloadSize", number(s.LogFileReloadSize)},
        {"DisableColdFusion", number(s.DisableColdFusion)},
        {"UseHTMLTitleExtensions", number(s.UseHTMLTitleExtensions)},
        {"OverrideIISHomePage", number(s.OverrideIISHomePage)},
        {"ForceZeroOffsetToGMT", number(s.ForceZeroOffsetToGMT)},
        {"DNSLookupQueueSize", number(s.DNSLookupQueueSize)},
        {"DateOrder", number(d.DateOrder)},
        {"DateSeparator", character(d.DateSeparator)},
        {"TimeSeparator", character(d.TimeSeparator)},
        {"SystemDateOrder", number(d.SystemDateOrder)},
        {"SystemDateSeparator", character(d.SystemDateSeparator)},
        {"SystemTimeSeparator", character(d.SystemTimeSeparator)},
    };
}

ZAN_NAMESPACE_END
