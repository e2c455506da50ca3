#include "remotelogs/NetLib.h"

#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Engine.h"
#include "platform/ftp/Ftp.h"

ZAN_NAMESPACE_BEGIN

namespace {
// Whether the engine bound the network libraries.
struct NetLibState {
    bool loaded = false;
};
bool& Loaded() { return TheEngine().State<NetLibState>().loaded; }
}  // namespace

int NetLib_Load() {
    bool& loaded = Loaded();
    if (loaded) return 1;
    // Sockets and name look-ups are part of the C library; a socket that
    // cannot be made means the process may not use the network at all.
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return 0;
    ::close(probe);
    if (qv::ftp::FtpInit(nullptr) != qv::ftp::kFtpOk) return 0;
    loaded = true;
    return 1;
}

void NetLib_Unload() {
    bool& loaded = Loaded();
    if (!loaded) return;
    qv::ftp::FtpRelease();
    loaded = false;
}

bool NetLib_IsLoaded() {
    return Loaded();
}

const char* GetEngineUserAgent() {
    return "Quorvane/3.0 (Linux)";
}

ZAN_NAMESPACE_END
