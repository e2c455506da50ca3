#include "logsource/NetLib.h"

ZAN_NAMESPACE_BEGIN

namespace {
// Sockets and name look-ups are part of the C library here, so binding them
// cannot fail; the FTP client is bound with them once transfers exist.
bool loaded = false;
}  // namespace

int NetLib_Load() {
    loaded = true;
    return 1;
}

void NetLib_Unload() {
    loaded = false;
}

bool NetLib_IsLoaded() {
    return loaded;
}

ZAN_NAMESPACE_END
