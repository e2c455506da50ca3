#include "foundation/HostTexts.h"

#include "foundation/Engine.h"
#include "platform/trace/Trace.h"
#include "zanthor/Engine.h"

// The host's error display, an exported variable (include/zanthor/Engine.h):
// the registration sets it and the host may set it too, so it stays a
// variable rather than a field of the engine object.
ZAN_DisplayReportErrorFn glpfnDisplayReportError = nullptr;

ZAN_NAMESPACE_BEGIN

void HostTextCache::SetStringFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.SetPath(path);
}

const char* HostTextCache::LoadString(uint16_t id) {
    return Load(id, false);
}

const char* HostTextCache::LoadText(uint16_t id) {
    return Load(id, true);
}

const char* HostTextCache::Load(uint16_t id, bool text) {
    if (id < kFirstId || id >= kFirstId + kCount) return qv::hoststrings::kNotFound;
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<std::string>& entry = entries_[id - kFirstId];
    if (entry) return entry->c_str();

    auto find = [&]() -> std::optional<std::string> {
        const qv::hoststrings::HostStrings& strings = file_.Strings();
        if (text) {
            const std::string* found = strings.FindText(id);
            if (!found || found->empty()) return std::nullopt;
            std::string copy = *found;
            copy.push_back('\0');  // with the string's own terminator: two NUL bytes behind the text
            return copy;
        }
        char buffer[kWorkBufferSize];
        if (qv::hoststrings::LoadString(strings, id, buffer, sizeof buffer) == 0) return std::nullopt;
        return std::string(buffer);
    };
    std::optional<std::string> found = find();
    if (!found && file_.Refresh()) found = find();  // the host may have added it since the last read
    if (!found) return qv::hoststrings::kNotFound;
    entry = std::move(found);
    return entry->c_str();
}

void HostTextCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : entries_) entry.reset();
    file_.Invalidate();  // the next registration reads the host's file afresh
}

size_t HostTextCache::CachedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const auto& entry : entries_) count += entry.has_value();
    return count;
}

const char* LoadResourceString(uint16_t id) {
    return TheEngine().HostTexts().LoadString(id);
}

const char* LoadTextResource(uint16_t id) {
    return TheEngine().HostTexts().LoadText(id);
}

void ShowReportError(const char* title, const char* message) {
    if (ZAN_DisplayReportErrorFn display = glpfnDisplayReportError) {
        display(nullptr, title, message, 0, 0, 0);
        return;
    }
    qvTrace("%s: %s", title ? title : "Error", message ? message : "");
}

void ShowReportErrorIds(uint16_t titleId, uint16_t messageId) {
    if (ZAN_DisplayReportErrorFn display = glpfnDisplayReportError) {
        display(nullptr, nullptr, nullptr, titleId, messageId, 0);
        return;
    }
    qvTrace("%s: %s", LoadResourceString(titleId), LoadResourceString(messageId));
}

ZAN_NAMESPACE_END
