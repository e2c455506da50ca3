/*
 * Connects the monitors to the platform's SMB client: it checks a share path and resolves its
 * server, opens a session from the profile's settings, and converts file details into a FileStamp.
 */
#include "cartridge/engine/ShareAccess.h"

#include <arpa/inet.h>

#include "cartridge/engine/PingProbe.h"

namespace qvm {

bool IsShareName(const std::string& text) { return qv::smb::IsSharePath(text); }

bool PrepareSharePath(const std::string& text, qv::smb::SharePath* path, std::string* why) {
    // Parsing comes first, so a refused path costs no name lookup.
    if (!qv::smb::ParseSharePath(text, path, why)) return false;
    in_addr address{};
    if (!ResolveAddress(path->server.c_str(), 0, &address)) {
        *why = "the server " + path->server + " has no address";
        return false;
    }
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    // From here on the path holds the IPv4 address and no longer the server's name.
    path->server = dotted;
    return true;
}

std::unique_ptr<qv::smb::Session> OpenShareSession(const ProbeTarget& target, bool withCredentials) {
    qv::smb::Credentials credentials;
    if (withCredentials) {
        credentials.user = target.UserName;
        credentials.password = target.Password;
    }
    return std::make_unique<qv::smb::Session>(credentials, target.MaxConnectMs, target.Stop);
}

FileStamp StampOfShareFile(const qv::smb::FileInfo& info) {
    FileStamp stamp;
    stamp.Size = info.size;
    stamp.ModTime = FileTimeOf(info.modSeconds, info.modNanoseconds);
    // Zero seconds means no creation time; it stays 0 instead of becoming the stamp of 1970.
    stamp.CreateTime = info.createSeconds ? FileTimeOf(info.createSeconds, 0) : 0;
    return stamp;
}

}  // namespace qvm
