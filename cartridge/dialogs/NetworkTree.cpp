/*
 * Builds a browsing tree in two stages, so that opening a dialog does not wait for the servers of
 * every workgroup. Fill lists the provider's direct children, and Selected lists a workgroup when
 * it is first chosen. Both hand their results to AddResources, which copies each record and ties
 * it to its tree item for later lookup.
 */
#include "cartridge/dialogs/NetworkTree.h"

#include <algorithm>

#include "cartridge/dialogs/SelectSystemDialog.h"

namespace qvm {

using qv::ui::Dialog;

namespace {

// Given separately to the provider search and to each listing, so one Fill can use it twice.
constexpr unsigned kBrowseMs = 10000;

std::unique_ptr<NetResource> FallbackProvider(const char* name) {
    auto provider = std::make_unique<NetResource>();
    provider->Scope = 2;
    provider->Type = 0;
    provider->DisplayType = kDisplayNetwork;
    provider->Usage = 2;
    provider->RemoteName = name;
    provider->Comment = name;
    provider->Provider = name;
    return provider;
}

// Removes just one leading pair: "\\ALPHA" becomes "ALPHA", while a name with a single backslash
// stays as it is.
std::string WithoutBackslashes(const std::string& name) { return name.compare(0, 2, "\\\\") == 0 ? name.substr(2) : name; }

}  // namespace

void NetworkTree::Fill(Dialog& dialog, int control, int32_t networkKind, bool withLocal) {
    control_ = control;
    qv::ui::TreeView* tree = dialog.treeView(control);
    if (!tree) return;
    tree->Clear();
    resources_.clear();
    pending_.clear();
    items_.clear();
    std::unique_ptr<NetResource> provider =
        networkKind == kNetwareNetworkKind ? FindNetwareProvider(kBrowseMs) : FindWindowsNetworkProvider(kBrowseMs);
    if (!provider)
        provider = FallbackProvider(networkKind == kNetwareNetworkKind ? "Netware or Compatible Network" : kWindowsNetworkProvider);
    resources_.push_back(std::move(provider));
    // The reference stays valid while AddResources grows the vector, because the vector holds
    // pointers and the records themselves do not move.
    const NetResource& root = *resources_.back();
    const uint32_t rootItem = tree->Add(0, root.RemoteName.value_or(""), 0, kImageNetwork, kImageNetwork);
    items_[rootItem] = 0;
    // This item gets no entry in items_, so ServerOf returns null for it and callers have to
    // compare with LocalItem.
    local_ = withLocal ? tree->Add(rootItem, "Local System", 0, kImageComputer, kImageComputer) : 0;
    NetResourceList list;
    EnumNetResources(&root, &list, kBrowseMs);
    AddResources(dialog, rootItem, list);
    tree->Expand(rootItem, true);
}

void NetworkTree::AddResources(Dialog& dialog, uint32_t parent, const NetResourceList& list) {
    qv::ui::TreeView* tree = dialog.treeView(control_);
    for (const auto& resource : list) {
        if (!resource) continue;
        const bool server = resource->DisplayType == kDisplayServer;
        if (!server && resource->DisplayType != kDisplayDomain) continue;
        // A copy is kept because the caller's list ends with the call, while the tree needs the
        // record later to browse a workgroup or return a server.
        resources_.push_back(std::make_unique<NetResource>(*resource));
        const std::string name = resource->RemoteName.value_or("");
        const int image = server ? kImageComputer : kImageDomain;
        const uint32_t item = tree->Add(parent, server ? WithoutBackslashes(name) : name, 0, image, image);
        items_[item] = resources_.size() - 1;
        if (!server) pending_.push_back(item);
    }
}

void NetworkTree::Selected(Dialog& dialog, uint32_t item) {
    auto found = std::find(pending_.begin(), pending_.end(), item);
    if (found == pending_.end()) return;
    // Removed before the listing runs, so a workgroup that fails or proves empty is not asked
    // again until the next Fill.
    pending_.erase(found);
    const NetResource* domain = ResourceOf(item);
    if (!domain) return;
    NetResourceList list;
    EnumNetResources(domain, &list, kBrowseMs);
    AddResources(dialog, item, list);
    if (qv::ui::TreeView* tree = dialog.treeView(control_)) tree->Expand(item, !tree->Children(item).empty());
}

const NetResource* NetworkTree::ResourceOf(uint32_t item) const {
    auto found = items_.find(item);
    return found == items_.end() ? nullptr : resources_[found->second].get();
}

const NetResource* NetworkTree::ServerOf(uint32_t item) const {
    const NetResource* resource = ResourceOf(item);
    return resource && resource->DisplayType == kDisplayServer ? resource : nullptr;
}

}  // namespace qvm
