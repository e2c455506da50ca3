// The network libraries of the engine: sockets and name look-ups, and the FTP
// client. They are bound at registration (ACP_Register) and released at the
// last deregistration; every network operation of the engine needs them.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Binds the network libraries. Answers 1 when all of them are ready, else 0
// (then none is bound).
int NetLib_Load();
// Releases them; nothing happens when they are not bound.
void NetLib_Unload();
// True between a successful NetLib_Load and NetLib_Unload.
bool NetLib_IsLoaded();

ZAN_NAMESPACE_END
