// The network tree of the two browsing dialogs (Select a System, Select a
// Computer): the provider of a network kind at the root (a record of our
// own when the network has none), optionally "Local System", then the
// provider's servers and workgroups; a workgroup's servers are listed the
// first time it is selected, and a workgroup that lists nothing stays
// folded. The tree keeps the resource records of its items for the
// life of the dialog.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "cartridge/engine/NetResource.h"
#include "platform/ui/Dialog.h"

namespace qvm {

// Network kinds of a SelectComputerRecord.
inline constexpr int32_t kNetwareNetworkKind = 1;
inline constexpr int32_t kWindowsNetworkKind = 2;

class NetworkTree {
public:
    // Fills the tree control: the root, "Local System" when withLocal, then
    // the provider's resources; the root is expanded.
    void Fill(qv::ui::Dialog& dialog, int control, int32_t networkKind, bool withLocal);
    // A selection change: lists a workgroup's servers the first time.
    void Selected(qv::ui::Dialog& dialog, uint32_t item);
    // The item "Local System" (0 when the tree has none).
    uint32_t LocalItem() const { return local_; }
    // The server record of an item, or null for any other item.
    const NetResource* ServerOf(uint32_t item) const;

private:
    const NetResource* ResourceOf(uint32_t item) const;
    void AddResources(qv::ui::Dialog& dialog, uint32_t parent, const NetResourceList& list);

    int control_ = 0;
    uint32_t local_ = 0;
    std::vector<std::unique_ptr<NetResource>> resources_;
    std::map<uint32_t, size_t> items_;  // tree item -> its record
    std::vector<uint32_t> pending_;                         // workgroups not listed yet
};

}  // namespace qvm
