// The process-wide settings of an engine, read from the base INI
// ("quorvane.ini") and the module INI ("qvm_log.ini" / "qvm_stream.ini"):
// the transfer settings that ZAN_NotifyIniFileChanged reloads, the analysis
// switches that every ZAN_Register reads, and the date conventions that the
// first registration of the process fixes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Values of EngineSettings::FTPDownload.
enum FTPDownloadMode : int32_t {
    kFTPDownloadOther = 0,   // any other text: fetch what changed on every run
    kFTPDownloadDetect = 1,  // "Detect" (the default)
    kFTPDownloadOnce = 2,    // "Once"
};

struct EngineSettings {
    // Read by ZAN_NotifyIniFileChanged.
    int32_t TransferTimeout = 30;       // seconds
    int32_t ProxyEnable = 0;
    std::string HttpProxy;              // host[:port]
    bool HttpProxyResolved = false;     // the address below is valid; cleared at every reload
    uint32_t HttpProxyAddress = 0;      // network byte order
    uint16_t HttpProxyPort = 0;
    std::string ProxyAuthBase64;        // Base64 of the deciphered proxy credentials
    // The "From: " and "Referrer: " lines of the engine's HTTP requests;
    // empty (the default) leaves the line out.
    std::string HttpFrom;
    std::string HttpReferrer;
    int32_t FTPDownload = kFTPDownloadDetect;
    int32_t FTPPassive = 0;
    // Read by ZAN_Register.
    int32_t DisableServerLookup = 0;
    uint32_t LogFileReloadSize = 1000000;
    int32_t DisableColdFusion = 0;
    int32_t UseHTMLTitleExtensions = 0;
    int32_t OverrideIISHomePage = 0;
    int32_t ForceZeroOffsetToGMT = 0;
    uint32_t DNSLookupQueueSize = 2000;
};

// Date conventions (date order codes: 0 month-day-year, 1 day-month-year,
// 2 year-month-day).
struct DateSettings {
    int16_t SystemDateOrder = 0;
    char SystemDateSeparator = '/';
    char SystemTimeSeparator = ':';
    int16_t DateOrder = 0;
    char DateSeparator = '/';
    char TimeSeparator = ':';
};

// The rules of the settings, each from the text or number as read.
// TransferTimeout: the integer of the text, kept within 1..3600 (the
// streaming-media engine takes the integer as it is).
int32_t TransferTimeoutOf(const char* text);
// 1 when the text begins with "t", "T" or "1", else 0.
int32_t SwitchOf(const char* text);
// "Once" 2, "Detect" 1, any other text 0 (case ignored).
int32_t FTPDownloadOf(const char* text);
// Kept within 1000000..1000000000 (the streaming-media engine: unchanged).
uint32_t LogFileReloadSizeOf(uint32_t value);
// Kept within 2..100000 (the streaming-media engine: at least 2, at most
// kMaxStreamDNSQueue).
uint32_t DNSLookupQueueSizeOf(uint32_t value);

// The streaming-media engine sets no upper bound of its own on the DNS queue;
// this one keeps a mistyped INI value from asking for gigabytes.
inline constexpr uint32_t kMaxStreamDNSQueue = 1000000;

// ZAN_NotifyIniFileChanged: TransferTimeout, ProxyEnable, HttpProxy (and
// forgets the resolved proxy address), ProxyAuthBase64 (only written when the
// deciphered credentials are not empty; credentials found in clear text are
// rewritten enciphered in the base INI), HttpFrom, HttpReferrer, FTPDownload,
// FTPPassive.
void ReadTransferSettings(EngineSettings& settings, const std::string& baseIni, const std::string& moduleIni);
// ZAN_Register, before the DNS settings: DisableServerLookup,
// LogFileReloadSize, DisableColdFusion, UseHTMLTitleExtensions,
// OverrideIISHomePage, ForceZeroOffsetToGMT (not read by the streaming-media
// engine).
void ReadRegistrationSettings(EngineSettings& settings, const std::string& moduleIni);
// ZAN_Register, after the DNS settings: DNSLookupQueueSize, whose current
// value is the default.
void ReadDNSQueueSize(EngineSettings& settings, const std::string& moduleIni);
// The first registration: the system's [intl] iDate, sDate and sTime, and the
// module INI's [intl] values that override them (iDate 99 or missing, and
// empty separators, leave the system's).
DateSettings ReadDateSettings(const std::string& moduleIni);

// Name and value text of every setting, in the order of the settings table,
// then the date settings. Credentials appear as "(set)" or "(empty)".
std::vector<std::pair<std::string, std::string>> DescribeSettings(const EngineSettings& settings,
                                                                  const DateSettings& dates);

ZAN_NAMESPACE_END
