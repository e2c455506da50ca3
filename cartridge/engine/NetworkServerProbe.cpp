/*
 * Decides whether a machine is up in one of two ways. A port other than 0 leads to a real SMB
 * connection with the profile's login; port 0 leads to a search of the browse lists, where the
 * monitor type picks the network.
 */
#include "cartridge/engine/NetworkServerProbe.h"

#include <arpa/inet.h>

#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/NetResource.h"
#include "cartridge/engine/PingProbe.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "cartridge/engine/ShareAccess.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

bool Connects(const ProbeTarget& target) {
    qv::smb::SharePath server;
    std::string why;
    if (!qv::smb::ParseServerName(target.Host, &server, &why)) {
        qvTrace("Network server: %s", why.c_str());
        return false;
    }
    // Only the host part is replaced by the resolved address, in dotted form; whatever else was
    // parsed from the name stays in server.
    in_addr address{};
    if (!ResolveAddress(server.server.c_str(), 0, &address)) return false;
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    server.server = dotted;
    // The session closes its connections when it goes.
    std::unique_ptr<qv::smb::Session> session = OpenShareSession(target, true);
    int error = 0;
    return session->TestConnection(server, &error);
}

}  // namespace

int NetworkServerProbe(const ProbeTarget& target, char*, size_t) {
    if (target.Stopping()) return 0;
    // Port acts only as a switch here: its number is not passed on, and the type plays no part in
    // this branch.
    if (target.Port != 0) return Connects(target) ? 1 : 0;
    const bool listed = target.Type == kNetwareServer ? NetwareServerProbe(target.Host, target.MaxConnectMs)
                                                      : WindowsSystemProbe(target.Host, target.MaxConnectMs);
    return listed ? 1 : 0;
}

}  // namespace qvm
