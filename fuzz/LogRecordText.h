// A hit record as text, for comparing two reads of one input.
#pragma once

#include <string>

#include "zanthor/HitRecord.h"

namespace qvfuzz {

inline std::string RecordText(const ZanRecord& r) {
    auto text = [](const char* p) { return std::string(p ? p : "(null)"); };
    return std::to_string(r.tTime) + "|" + std::to_string(r.dwStatus) + "|" + std::to_string(r.dwBytes) + "|" +
           std::to_string(r.dwFlags) + "|" + text(r.lpszMethod) + "|" + text(r.lpszURL) + "|" + text(r.lpszSite) +
           "|" + text(r.lpszUser) + "|" + text(r.lpszReferrer) + "|" + text(r.lpszAgent) + "|" +
           text(r.lpszCookie) + "|" + text(r.lpszClientHost) + "|" + text(r.lpszProtocol) + "\n";
}

}  // namespace qvfuzz
