// The network libraries of the engine: sockets and name look-ups, and the FTP
// client (platform/ftp). They are started at registration (ACP_Register) and
// released at the last deregistration; every network operation of the engine
// needs them. Also the engine's user-agent text.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Starts the network libraries: answers 1 when sockets can be made and the
// FTP client is ready, else 0 (then nothing stays started).
int NetLib_Load();
// Releases them (an FTP session still open is closed); nothing happens when
// they are not started.
void NetLib_Unload();
// True between a successful NetLib_Load and NetLib_Unload.
bool NetLib_IsLoaded();

// The engine's user agent for the requests it makes: "Quorvane/3.0 (Linux)".
const char* GetEngineUserAgent();

ZAN_NAMESPACE_END
