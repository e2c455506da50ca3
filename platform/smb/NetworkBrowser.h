// Browsing the network neighbourhood: the workgroups (domains) of the SMB
// network, the servers of a workgroup and the shares of a server.
//
// The real browser asks libsmbclient anonymously ("smb://" lists the
// workgroups, "smb://WORKGROUP" its servers, "smb://server/" its shares);
// the workgroup list comes from the network's master browser (NetBIOS, on
// the local network). Tests put a browser of their own in place (a table of
// workgroups and servers) so that nothing leaves the process.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/smb/SmbClient.h"

namespace qv::smb {

class NetworkBrowser {
public:
    virtual ~NetworkBrowser() = default;
    // Whether there is a network to browse at all.
    virtual bool Available() = 0;
    // The entries of a container: "" the workgroups, a workgroup's name its
    // servers, "\\server" the server's shares. False when the container
    // cannot be opened; a listing that breaks off keeps (appends) what it
    // read before.
    virtual bool List(const std::string& container, std::vector<BrowseEntry>* entries) = 0;
};

// The stand-in: workgroups with their servers, and listings that fail on
// request. Thread-safe.
class TableBrowser : public NetworkBrowser {
public:
    void AddServer(const std::string& workgroup, const std::string& server, const std::string& comment = "");
    void AddWorkgroup(const std::string& workgroup);
    // The container cannot be opened.
    void Refuse(const std::string& container);
    // The container's listing breaks off after `entries` entries.
    void BreakAfter(const std::string& container, size_t entries);
    void SetAvailable(bool available);
    bool Available() override;
    bool List(const std::string& container, std::vector<BrowseEntry>* entries) override;
    int Listings() const;

private:
    mutable std::mutex lock_;
    bool available_ = true;
    std::vector<std::string> workgroups_;
    std::map<std::string, std::vector<BrowseEntry>> servers_;
    std::map<std::string, bool> refused_;
    std::map<std::string, size_t> breakAfter_;
    int listings_ = 0;
};

// Lists through the browser in use (timeoutMs bounds each wait of the real
// one).
bool ListNetwork(const std::string& container, std::vector<BrowseEntry>* entries, unsigned timeoutMs);
bool NetworkAvailable();

// Puts in a browser (null: the real one again). Only while nothing browses;
// the browser must outlive its use.
void SetBrowserForTesting(NetworkBrowser* browser);

}  // namespace qv::smb
