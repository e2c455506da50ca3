/*
 * Shows the SMB network as a tree of owned records and answers whether a named machine is in it.
 * EnumNetResources does the browsing, one level per call: a record it returned is passed back as
 * the container of the next level. The provider finders pick a top-level record by its remote
 * name, and the two probes start there and compare what they collect with the name asked for.
 * Lists are appended to and never cleared here, and nothing is kept between calls.
 */
#include "cartridge/engine/NetResource.h"

#include "platform/smb/NetworkBrowser.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

// Provider is set on each record because EnumNetResources refuses a container that does not carry
// it. LocalName stays unset.
std::unique_ptr<NetResource> Entry(int32_t displayType, std::string remoteName, std::string comment) {
    auto resource = std::make_unique<NetResource>();
    resource->DisplayType = displayType;
    resource->RemoteName = std::move(remoteName);
    // An empty comment leaves the field unset rather than holding an empty text.
    if (!comment.empty()) resource->Comment = std::move(comment);
    resource->Provider = kWindowsNetworkProvider;
    if (displayType == kDisplayShare) {
        resource->Type = 1;
        resource->Usage = 1;
    }
    return resource;
}

// The machine name as the browse list writes it: two backslashes first.
std::string BrowseName(const std::string& name) {
    // A name that already has the prefix comes back as it is, so applying this twice does no harm.
    // One leading backslash is not a prefix: it gets two more and ends up with three. An empty
    // name becomes just the two backslashes.
    if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') return name;
    return "\\\\" + name;
}

// The provider whose top-level entry's remote name holds key.
std::unique_ptr<NetResource> FindProvider(const char* key, unsigned timeoutMs) {
    NetResourceList top;
    if (!EnumNetResources(nullptr, &top, timeoutMs)) return nullptr;
    for (std::unique_ptr<NetResource>& entry : top) {
        if (entry->DisplayType != kDisplayNetwork || !entry->RemoteName) continue;
        // The remote name is put in upper case and key is not, so key must be upper case already.
        // "MICROSOFT WINDOWS NETWORK" holds "WINDOWS" but not "NETWARE". The match is moved out of
        // top, which frees the remaining entries on return.
        if (qv::text::AsciiUpper(*entry->RemoteName).find(key) != std::string::npos) return std::move(entry);
    }
    return nullptr;
}

// Takes over the provider record and frees it only after the enumeration, which reads it through a
// plain pointer. A null provider gives false and leaves list alone.
bool EnumProvider(std::unique_ptr<NetResource> provider, NetResourceList* list, unsigned timeoutMs) {
    if (!provider) return false;
    const bool listed = EnumNetResources(provider.get(), list, timeoutMs);
    FreeNetResource(std::move(provider));
    return listed;
}

// A displayType of 0 accepts records of any type; otherwise the type must match too. Records
// without a remote name never match.
bool Listed(const NetResourceList& list, int32_t displayType, const std::string& target) {
    for (const std::unique_ptr<NetResource>& entry : list) {
        if (displayType && entry->DisplayType != displayType) continue;
        if (entry->RemoteName && qv::text::EqualsNoCase(*entry->RemoteName, target)) return true;
    }
    return false;
}

}  // namespace

// Taking the pointer by value moves ownership in, so the caller's pointer is null afterwards; a
// null argument is harmless.
void FreeNetResource(std::unique_ptr<NetResource> resource) { resource.reset(); }

bool EnumNetResources(const NetResource* container, NetResourceList* list, unsigned timeoutMs) {
    if (!list) return false;
    if (!container) {
        if (!qv::smb::NetworkAvailable()) return false;
        list->push_back(Entry(kDisplayNetwork, kWindowsNetworkProvider, "SMB network"));
        return true;
    }
    // An unset Provider compares unequal to the wanted one, so such a record is refused as well.
    // Past this check RemoteName may be dereferenced.
    if (container->Provider != std::optional<std::string>(kWindowsNetworkProvider) || !container->RemoteName)
        return false;
    std::string listing;
    switch (container->DisplayType) {
        // listing stays empty here, which asks the browser for the workgroups.
        case kDisplayNetwork: break;  // the workgroups
        case kDisplayDomain: listing = *container->RemoteName; break;
        case kDisplayServer: listing = BrowseName(*container->RemoteName); break;
        default: return false;  // shares hold nothing to browse
    }
    std::vector<qv::smb::BrowseEntry> entries;
    // The entries are collected in a local vector first, so a listing that fails leaves the
    // caller's list untouched.
    if (!qv::smb::ListNetwork(listing, &entries, timeoutMs)) return false;
    for (const qv::smb::BrowseEntry& entry : entries) {
        // The kind of the entry, not the type of the container, decides which record is made.
        switch (entry.kind) {
            case qv::smb::EntryKind::kWorkgroup:
                list->push_back(Entry(kDisplayDomain, entry.name, entry.comment));
                break;
            case qv::smb::EntryKind::kServer:
                list->push_back(Entry(kDisplayServer, BrowseName(entry.name), entry.comment));
                break;
            case qv::smb::EntryKind::kShare:
                // A share's name is built on its server's: "\\FILESRV" and a share DOCS give
                // "\\FILESRV\DOCS".
                list->push_back(Entry(kDisplayShare, BrowseName(*container->RemoteName) + "\\" + entry.name,
                                      entry.comment));
                break;
            case qv::smb::EntryKind::kOther: break;
        }
    }
    return true;
}

std::unique_ptr<NetResource> FindNetwareProvider(unsigned timeoutMs) { return FindProvider("NETWARE", timeoutMs); }

std::unique_ptr<NetResource> FindWindowsNetworkProvider(unsigned timeoutMs) {
    return FindProvider("WINDOWS", timeoutMs);
}

bool EnumNetwareServers(NetResourceList* list, unsigned timeoutMs) {
    return EnumProvider(FindNetwareProvider(timeoutMs), list, timeoutMs);
}

bool EnumWindowsDomains(NetResourceList* list, unsigned timeoutMs) {
    return EnumProvider(FindWindowsNetworkProvider(timeoutMs), list, timeoutMs);
}

bool NetwareServerProbe(const std::string& name, unsigned timeoutMs) {
    const std::string target = BrowseName(name);
    NetResourceList servers;
    // The result can be ignored: when the enumeration fails, servers stays empty and the answer is
    // false.
    EnumNetwareServers(&servers, timeoutMs);
    return Listed(servers, kDisplayServer, target);
}

// Collects the entries of all workgroups into one list and searches it at the end. timeoutMs is
// handed to each listing separately, so with two workgroups up to three listings each have that
// limit. A workgroup that cannot be opened adds nothing, and the loop goes on with the next.
bool WindowsSystemProbe(const std::string& name, unsigned timeoutMs) {
    const std::string target = BrowseName(name);
    NetResourceList domains;
    EnumWindowsDomains(&domains, timeoutMs);
    NetResourceList machines;
    for (const std::unique_ptr<NetResource>& domain : domains)
        if (domain->DisplayType == kDisplayDomain) EnumNetResources(domain.get(), &machines, timeoutMs);
    // Type 0 leaves the comparison to the name alone.
    return Listed(machines, 0, target);
}

}  // namespace qvm
