// Texts the user sees come from the host by string id: the host names a
// string file at registration (platform/hoststrings). The engine caches one
// text per id of its range (5500 to 5749; 5500 to 5799 in the streaming-media
// engine) from first use until the last registration ends.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Flavor.h"
#include "platform/hoststrings/HostStrings.h"

ZAN_NAMESPACE_BEGIN

class HostTextCache {
public:
    static constexpr uint16_t kFirstId = 5500;
    static constexpr uint16_t kCount = Flavor::kStream ? 300 : 250;
    // A string lookup works in a 511-character buffer: longer strings are cut
    // to 510 characters.
    static constexpr int kWorkBufferSize = 511;

    // Names the host's string file (an empty path: no texts at all).
    void SetStringFile(const std::string& path);
    const std::string& stringFile() const { return file_.path(); }

    // The string of id: from the cache, else from the string file (read again
    // when it changed on disk), copied and cached. A missing string answers
    // "String Not Found!" and is not cached, so a later call looks again; so
    // does an id outside the range, which is never looked up. The answer
    // stays valid until Clear().
    const char* LoadString(uint16_t id);
    // The text resource of id, whole, with two NUL bytes behind it; cached like
    // strings (an id holds a string or a text resource, not both). A missing
    // or empty resource answers "String Not Found!".
    const char* LoadText(uint16_t id);

    // Frees every cached text; the string file is read again on next use.
    void Clear();
    // The number of cached texts.
    size_t CachedCount() const;

private:
    const char* Load(uint16_t id, bool text);

    mutable std::mutex mutex_;
    qv::hoststrings::HostStringFile file_;
    std::array<std::optional<std::string>, kCount> entries_;
};

// The host texts of the process's engine (the host's string table and "TEXT"
// resources). Answers stay valid until the engine's last deregistration;
// callers never free them.
const char* LoadResourceString(uint16_t id);
const char* LoadTextResource(uint16_t id);

// Shows an error through the host's error display (glpfnDisplayReportError):
// either texts (title may be null) or string ids. Without a display the
// message goes to the debug trace.
void ShowReportError(const char* title, const char* message);
void ShowReportErrorIds(uint16_t titleId, uint16_t messageId);

ZAN_NAMESPACE_END
