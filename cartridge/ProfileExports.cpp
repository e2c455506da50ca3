// The host's profile operations: enumerating, deleting and sorting the
// monitor profiles (QVM_FindProfile, QVM_DeleteProfile, QVM_CompareFunc).
#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>

#include "qv/ExportGuard.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "qvm/Cartridge.h"

namespace {

// strncasecmp, strcmp and compare promise no more than the sign of their result, so it is brought
// down to -1, 0 or 1.
int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

// The host walks the list by passing the record it got last as previous, and null to begin; 5 ends
// the walk. Without a cartridge the walk ends at once, with *out cleared.
uint32_t QVM_FindProfile(void*, PROFILE* previous, PROFILE* record, PROFILE** out) {
    return qv::Guarded(static_cast<uint32_t>(5), [&]() -> uint32_t {
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!cartridge) {
            if (out) *out = nullptr;
            return 5;
        }
        return cartridge->FindProfile(previous, record, out);
    });
}

// An answer of 1 does not prove that something was deleted: it also comes back without a cartridge
// and for a record the cartridge does not know.
uint32_t QVM_DeleteProfile(void*, PROFILE* profile) {
    return qv::Guarded(static_cast<uint32_t>(1), [&]() -> uint32_t {
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        return cartridge ? cartridge->DeleteProfile(profile) : 1;
    });
}

int QVM_CompareFunc(PROFILE* a, PROFILE* b, int column) {
    return qv::Guarded(0, [&] {
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!cartridge || !a || !b) return 0;
        // Column 0 needs just the host's records, so it also sorts profiles the cartridge does not
        // know. The field size bounds the read.
        if (column == 0) return Sign(::strncasecmp(a->Description, b->Description, sizeof a->Description));
        auto first = cartridge->ProfileOf(a);
        auto second = cartridge->ProfileOf(b);
        if (!first || !second) return 0;
        switch (column) {
            case 1:
                return Sign(std::strcmp(first->GetSettings()->GetTypeName(), second->GetSettings()->GetTypeName()));
            case 2:
                return Sign(first->GetSettings()->HostName.compare(second->GetSettings()->HostName));
            case 3:
            case 4: {
                auto recordA = cartridge->StatusList.Find(first.get());
                auto recordB = cartridge->StatusList.Find(second.get());
                if (!recordA || !recordB) return 0;
                if (column == 3) {
                    // The texts are copied under one lock at a time. Holding both would lock the
                    // same mutex twice when a profile is compared with itself, and could deadlock
                    // two threads that compare in opposite order.
                    std::string textA, textB;
                    {
                        std::lock_guard<std::mutex> lock(recordA->Lock);
                        textA = recordA->StatusText;
                    }
                    {
                        std::lock_guard<std::mutex> lock(recordB->Lock);
                        textB = recordB->StatusText;
                    }
                    return Sign(textA.compare(textB));
                }
                // The time of the last status change; a disabled profile counts as 0.
                auto since = [](const qvm::MonitorStatus& record, const qvm::MonitorProfile& profile) {
                    std::lock_guard<std::mutex> lock(record.Lock);
                    return profile.GetSettings()->Disabled ? 0 : record.StateSinceTime;
                };
                int32_t a = since(*recordA, *first), b = since(*recordB, *second);
                // Compared rather than subtracted, since a difference could overflow. A disabled
                // profile (0) against one changed at 1700000000 gives -1.
                return a > b ? 1 : a < b ? -1 : 0;
            }
            default:
                return 0;
        }
    });
}
