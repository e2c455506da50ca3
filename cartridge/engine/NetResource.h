// The network neighbourhood as the Windows System and Netware Server
// monitors (and the machine browser of the profile pages) see it: resources
// in a tree of containers, each an own copy of a network resource entry.
//
// The tree comes from the SMB network browser (platform/smb): the top level
// holds one provider, "Microsoft Windows Network" (display type 6), whose
// children are the workgroups (display type 1, domain), whose children are
// the servers (display type 2, remote name "\\NAME"), whose children are
// their shares (display type 3, "\\NAME\share"). There is no NetWare
// network: its provider is never found, so the Netware Server probe that
// browses is down.
//
// Each poll browses afresh; nothing is cached between polls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvm {

// Display types.
inline constexpr int32_t kDisplayDomain = 1;
inline constexpr int32_t kDisplayServer = 2;
inline constexpr int32_t kDisplayShare = 3;
inline constexpr int32_t kDisplayNetwork = 6;

// The provider of the SMB network.
inline constexpr const char* kWindowsNetworkProvider = "Microsoft Windows Network";

struct NetResource {
    int32_t Scope = 2;  // global network
    int32_t Type = 0;   // any (1 disk for a share)
    int32_t DisplayType = 0;
    int32_t Usage = 2;  // container (1 connectable for a share)
    std::optional<std::string> LocalName;
    std::optional<std::string> RemoteName;
    std::optional<std::string> Comment;
    std::optional<std::string> Provider;
};

// An ordered list of records owned by the list.
using NetResourceList = std::vector<std::unique_ptr<NetResource>>;

// Drops a record handed out by the functions here (the texts go with it).
void FreeNetResource(std::unique_ptr<NetResource> resource);

// Appends copies of the children of container (null: the top level) to
// list. False when the container's enumeration cannot be opened; an
// enumeration that breaks off keeps what it listed and answers true.
// timeoutMs bounds each wait of the network.
bool EnumNetResources(const NetResource* container, NetResourceList* list, unsigned timeoutMs = 20000);

// The top-level entry of the NetWare provider: none (there is no NetWare
// network), and of the SMB network: the first top-level entry of display
// type 6 whose remote name holds "WINDOWS" (case ignored), or none.
std::unique_ptr<NetResource> FindNetwareProvider(unsigned timeoutMs = 20000);
std::unique_ptr<NetResource> FindWindowsNetworkProvider(unsigned timeoutMs = 20000);

// Append the children of the provider's top-level entry: the NetWare
// servers, the workgroups. False when the provider is not found or its
// enumeration cannot be opened.
bool EnumNetwareServers(NetResourceList* list, unsigned timeoutMs = 20000);
bool EnumWindowsDomains(NetResourceList* list, unsigned timeoutMs = 20000);

// Whether the machine is listed: its name (with or without two leading
// backslashes, in any case) among the servers of every workgroup, or among
// the NetWare servers.
bool WindowsSystemProbe(const std::string& name, unsigned timeoutMs = 20000);
bool NetwareServerProbe(const std::string& name, unsigned timeoutMs = 20000);

}  // namespace qvm
