// The two builds of the engine: the web-log engine (libZanthor.so) and the
// streaming-media engine (libzanthor_stream.so) compile the same sources with
// ZAN_FLAVOR_STREAM set to 0 or 1. Everything that differs between them as a
// constant lives here; a small difference in code is an `if constexpr
// (kStream)` at the point of difference.
//
// All engine C++ lives in namespace zan, inside an inline namespace named
// after the flavour, so the two engines never share a C++ symbol even when
// both are loaded in one process.
#pragma once

#ifndef ZAN_FLAVOR_STREAM
#error "engine sources are compiled with ZAN_FLAVOR_STREAM set to 0 or 1"
#endif

#if ZAN_FLAVOR_STREAM
#define ZAN_FLAVOR_NS stream
#else
#define ZAN_FLAVOR_NS web
#endif

#define ZAN_NAMESPACE_BEGIN namespace zan { inline namespace ZAN_FLAVOR_NS {
#define ZAN_NAMESPACE_END } }

ZAN_NAMESPACE_BEGIN

struct Flavor {
    static constexpr bool kStream = ZAN_FLAVOR_STREAM != 0;
    // Folder under the application folder that holds the module INI.
    static constexpr const char* kModuleFolder = kStream ? "qvm_stream" : "qvm_log";
    // The module INI inside that folder.
    static constexpr const char* kModuleIni = kStream ? "qvm_stream.ini" : "qvm_log.ini";
    // Report templates folder, relative to the application folder.
    static constexpr const char* kReportFolder = kStream ? "reports\\Stream Analysis" : "reports\\Web Analysis";
    // Extension of analysis profile files, without the dot.
    static constexpr const char* kProfileExtension = kStream ? "slp" : "wlp";
    // Name of the filter a new profile gets.
    static constexpr const char* kDefaultFilterName = kStream ? "Include Everything" : "Include All";
    // Version of the stored forms (results database, tables).
    static constexpr unsigned kStoredVersion = kStream ? 769 : 1296;
    // Number of report tables.
    static constexpr int kReportTableCount = kStream ? 66 : 54;
    // Name of the library, as users see it.
    static constexpr const char* kLibraryName = kStream ? "zanthor_stream" : "Zanthor";
};

ZAN_NAMESPACE_END
