#include "cartridge/engine/Sync.h"

#include <cstdint>

namespace qvm {

bool IsValidHandle(const void* handle) {
    return handle != nullptr && handle != reinterpret_cast<const void*>(static_cast<intptr_t>(-1));
}

SyncHandle::~SyncHandle() { Close(); }

void* SyncHandle::GetHandle() const { return object_.get(); }

int SyncHandle::GetLastError() const { return lastError_; }

uint32_t SyncHandle::Wait(uint32_t timeoutMs) {
    if (!IsValidHandle(object_.get())) return qv::sync::kWaitFailed;
    return object_->Wait(timeoutMs);
}

void SyncHandle::Close() { object_.reset(); }

SyncMutex::SyncMutex(bool initialOwner, const char* name, const void*) {
    auto mutex = std::make_unique<qv::sync::Mutex>(name);
    if (!mutex->ok()) {
        lastError_ = mutex->error();
        return;
    }
    object_ = std::move(mutex);
    lastError_ = 0;
    if (initialOwner) object_->Wait(0);
}

SyncMutex::~SyncMutex() { Close(); }

bool SyncMutex::Release() { return object_ && object_->Release(); }

}  // namespace qvm
