// The calls that go up the layers (docs/layers.md): where a lower layer must
// start, release or ask something of a higher one, it calls a hook here
// instead of including the higher layer. The library's entry points
// (library/LayerWiring.cpp) install every hook when the library loads; a
// hook left empty has the plain answer its comment gives, so each layer works
// (and can be tested) without the ones above it.
//
// The hooks are code, not state: one set per library, installed once and
// only read afterwards. State that a higher layer keeps per engine lives in
// the engine object (Engine::State).
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/FileInfo.h"

ZAN_NAMESPACE_BEGIN

class Engine;

struct LayerHooks {
    // --- The engine's life cycle (foundation/Engine) ----------------------

    // An engine is made: gives it what the layers call up into
    // (Engine::SetWiring), the same for every engine of the library. Empty:
    // nothing is wired, and each call up answers as its layer says of an
    // empty struct.
    void (*wireEngine)(Engine& engine) = nullptr;

    // ZAN_Register, once the registration settings are read: makes what a
    // registration needs above the foundation (the transfer server list, the
    // look-up mode and the DNS slot array). false refuses the registration.
    // Empty: nothing to make.
    bool (*prepareRegistration)(Engine& engine) = nullptr;
    // ACP_Register asked for the network: binds the network libraries and
    // answers 1 when they are ready, else 0. Empty: 1 (sockets and look-ups
    // are part of the C library).
    int (*loadNetwork)() = nullptr;
    // ACP_DeRegister: shuts the charting library down and releases the
    // network libraries. Empty: nothing is held.
    void (*releaseLibraries)() = nullptr;
    // The last deregistration, after everything else went: releases what
    // prepareRegistration made for the process (the DNS slot array, once no
    // run uses it) and a loaded ODBC log table; the ODBC library is released
    // after it. Empty: nothing was made.
    void (*releaseRegistration)(Engine& engine) = nullptr;
    // Deletes one download list of the data folder (a ".dir" file) and the
    // mirrors of remote logs it names; the last deregistration calls it for
    // every list unless FTPDownload is Detect. Empty: the lists stay.
    void (*deleteDownloadList)(const char* path) = nullptr;
    // The end of an incremental update (ZAN_UpdateRealtime): closes the
    // shared results database. Empty: none is ever open.
    void (*closeResultsDatabase)() = nullptr;

    // --- The profile record (profile/AnalysisProfile) ----------------------

    // Closes the logs of a profile's log-file list and frees its entries and
    // merge queue (the list's fields are set afresh afterwards). Empty: the
    // list holds nothing (no log reader made it).
    void (*releaseLogList)(FileInfo* list) = nullptr;

    // --- The log scan of a profile (logsource/ProfileLogScan) ---------------

    // Sets the profile's FleetbaseFirstTime and FleetbaseLastTime to the
    // first and last record time stored in its results database. Empty: 0
    // and 0 (the logs alone give the profile's times).
    void (*storedTimeRange)(AnalysisProfile* profile) = nullptr;
};

// This library's hooks.
const LayerHooks& TheLayerHooks();
// Installs the hooks (library/LayerWiring.cpp, when the library loads).
void SetLayerHooks(const LayerHooks& hooks);

ZAN_NAMESPACE_END
