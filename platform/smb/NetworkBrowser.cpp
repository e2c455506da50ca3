/*
 * Lists the workgroups, servers and shares of an SMB network from a test's browser, a table read
 * from a file, or libsmbclient, in that order. ListNetwork and NetworkAvailable each make this
 * choice on every call, so a changed file takes effect at once. TableBrowser guards its state with
 * one mutex and keys its maps by upper-cased names, so lookups ignore ASCII case. Entries are
 * appended to the caller's vector.
 */
#include "platform/smb/NetworkBrowser.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/text/Ascii.h"

namespace qv::smb {
namespace {

// A static inside the function is built at first use, so it is ready even for a call made while
// other globals are still being initialized.
std::atomic<NetworkBrowser*>& TestBrowser() {
    static std::atomic<NetworkBrowser*> browser{nullptr};
    return browser;
}

std::string Key(const std::string& container) { return qv::text::AsciiUpper(container); }

// Anonymous listings through libsmbclient.
bool ListReal(const std::string& container, std::vector<BrowseEntry>* entries, unsigned timeoutMs) {
    std::string url = "smb://";
    if (IsSharePath(container)) {
        SharePath server;
        std::string why;
        if (!ParseServerName(container, &server, &why)) return false;
        url = SmbUrl(server);
    } else if (!container.empty()) {
        // These characters have a meaning of their own in an SMB URL: with "a/b" the text after
        // the slash would be read as a share. Such a name is refused, not escaped.
        for (char c : container)
            if (c == '/' || c == '\\' || c == '@' || c == '?' || c == '%' || c == ':' || c == ';') return false;
        url += container;
    }
    Session session(Credentials{}, timeoutMs);
    int error = 0;
    return session.List(url, entries, &error);
}

// The stand-in named by QUORVANE_BROWSE_FILE, read at each listing: lines
// "WORKGROUP" or "WORKGROUP<TAB>SERVER[<TAB>comment]"; null when none is
// named.
std::unique_ptr<TableBrowser> FileBrowser() {
    const char* file = std::getenv("QUORVANE_BROWSE_FILE");
    if (!file || !*file) return nullptr;
    auto browser = std::make_unique<TableBrowser>();
    // A file that cannot be opened gives an empty table and not null, so the real network is not
    // asked in its place.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            browser->AddWorkgroup(line);
            continue;
        }
        const size_t tab2 = line.find('\t', tab + 1);
        // For "WG<TAB>PC1<TAB>Desk", tab is 2 and tab2 is 6: the server is the 6 - 2 - 1 = 3
        // characters from 3 on, and the comment starts at 7. Without a second tab, npos takes the
        // rest of the line as the server.
        browser->AddServer(line.substr(0, tab), line.substr(tab + 1, tab2 == std::string::npos ? tab2 : tab2 - tab - 1),
                           tab2 == std::string::npos ? std::string() : line.substr(tab2 + 1));
    }
    return browser;
}

}  // namespace

void TableBrowser::AddWorkgroup(const std::string& workgroup) {
    std::lock_guard<std::mutex> guard(lock_);
    // A name that differs only in case is the same workgroup, and the first spelling is the one
    // listed.
    for (const std::string& w : workgroups_)
        if (Key(w) == Key(workgroup)) return;
    workgroups_.push_back(workgroup);
}

void TableBrowser::AddServer(const std::string& workgroup, const std::string& server, const std::string& comment) {
    // Called before the lock is taken, because it locks the same mutex, which is not recursive;
    // the other order would deadlock.
    AddWorkgroup(workgroup);
    std::lock_guard<std::mutex> guard(lock_);
    servers_[Key(workgroup)].push_back(BrowseEntry{EntryKind::kServer, server, comment});
}

void TableBrowser::Refuse(const std::string& container) {
    std::lock_guard<std::mutex> guard(lock_);
    refused_[Key(container)] = true;
}

void TableBrowser::BreakAfter(const std::string& container, size_t entries) {
    std::lock_guard<std::mutex> guard(lock_);
    breakAfter_[Key(container)] = entries;
}

void TableBrowser::SetAvailable(bool available) {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = available;
}

bool TableBrowser::Available() {
    std::lock_guard<std::mutex> guard(lock_);
    return available_;
}

int TableBrowser::Listings() const {
    std::lock_guard<std::mutex> guard(lock_);
    return listings_;
}

bool TableBrowser::List(const std::string& container, std::vector<BrowseEntry>* entries) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted before the checks, so refused listings count too.
    ++listings_;
    const std::string key = Key(container);
    if (!available_ || refused_.count(key)) return false;
    std::vector<BrowseEntry> all;
    if (container.empty()) {
        for (const std::string& w : workgroups_) all.push_back(BrowseEntry{EntryKind::kWorkgroup, w, ""});
    } else {
        const auto found = servers_.find(key);
        // Only AddServer creates a key here, so a workgroup added without servers shows up in the
        // top list but cannot be opened.
        if (found == servers_.end()) return false;
        all = found->second;
    }
    const auto limit = breakAfter_.find(key);
    // The limit is capped by what there is: with 3 entries, a limit of 2 gives 2 and a limit of 5
    // gives 3. A shortened listing still returns true.
    const size_t n = limit == breakAfter_.end() ? all.size() : std::min(all.size(), limit->second);
    entries->insert(entries->end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
}

bool ListNetwork(const std::string& container, std::vector<BrowseEntry>* entries, unsigned timeoutMs) {
    if (!entries) return false;
    // The timeout goes only to the real browser; a test's browser and the file answer without it.
    if (NetworkBrowser* browser = TestBrowser().load()) return browser->List(container, entries);
    if (auto file = FileBrowser()) return file->List(container, entries);
    return ListReal(container, entries, timeoutMs);
}

bool NetworkAvailable() {
    if (NetworkBrowser* browser = TestBrowser().load()) return browser->Available();
    if (auto file = FileBrowser()) return file->Available();
    return SmbAvailable();
}

void SetBrowserForTesting(NetworkBrowser* browser) { TestBrowser().store(browser); }

}  // namespace qv::smb
