#include "cartridge/engine/UrlProbe.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "cartridge/engine/LogSource.h"
#include "platform/http/Http.h"

namespace qvm {
namespace {

constexpr const char* kAgent = "Quorvane Alert";
constexpr std::string_view kFtpErrorPage = "<html><head><title>Error ";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void Say(char* message, size_t size, const char* text) {
    if (message && size > 0) std::snprintf(message, size, "%s", text);
}

// Scans a body as it arrives for an upper-cased text, keeping only the
// bytes a match across two pieces needs.
class Scanner {
public:
    Scanner(std::string text, uint64_t limit) : text_(std::move(text)), limit_(limit) {}
    // False once nothing more needs reading.
    bool Add(const char* bytes, size_t length) {
        if (limit_ > 0) length = static_cast<size_t>(std::min<uint64_t>(length, limit_ - seen_));
        seen_ += length;
        window_.reserve(window_.size() + length);
        for (size_t i = 0; i < length; ++i) window_ += Upper(bytes[i]);
        if (!found_ && window_.find(text_) != std::string::npos) found_ = true;
        if (window_.size() >= text_.size()) window_.erase(0, window_.size() - (text_.empty() ? 0 : text_.size() - 1));
        return !found_ && (limit_ == 0 || seen_ < limit_);
    }
    bool found() const { return found_; }

private:
    std::string text_;
    uint64_t limit_;
    uint64_t seen_ = 0;
    std::string window_;
    bool found_ = false;
};

}  // namespace

int UrlProbe(const ProbeTarget& target, char* message, size_t size) {
    const std::string& url = target.Host;
    const bool ftp = HasScheme(url, "ftp:");
    if (!(ftp || HasScheme(url, "http:") || HasScheme(url, "https:"))) {
        Say(message, size, "1 Invalid URL");
        return 0;
    }
    std::string text;
    for (char c : target.HostDesc) text += Upper(c);
    const int mode = target.Port;
    // With n KB the scan sees what a buffer of n KB and one more read holds.
    const uint64_t limit = target.URLMaxScan ? static_cast<uint64_t>(target.URLMaxScan) * 1024 + 1023 : 0;
    Scanner scanner(text, limit);
    std::string head;  // the first bytes of an FTP body
    qv::http::Request request;
    request.Url = url;
    request.User = target.UserName;
    request.Password = target.Password;
    request.Agent = kAgent;
    request.ConnectTimeoutMs = target.MaxConnectMs;
    request.TotalTimeoutMs = 2 * target.MaxConnectMs;
    request.Stop = target.Stop;
    const qv::http::Response response = qv::http::Fetch(request, [&](const char* bytes, size_t length) {
        if (ftp && head.size() < kFtpErrorPage.size())
            head.append(bytes, std::min(length, kFtpErrorPage.size() - head.size()));
        if (mode == 0) return !ftp || head.size() < kFtpErrorPage.size();
        return scanner.Add(bytes, length);
    });
    if (!response.Done) {
        Say(message, size, "4 Cannot retrieve the page");
        return 0;
    }
    if (!ftp && (response.Status < 200 || response.Status >= 300)) {
        char text[64];
        std::snprintf(text, sizeof text, "3 Unexpected status %ld", response.Status);
        Say(message, size, text);
        return 0;
    }
    if (mode == 0) {
        if (ftp && head == kFtpErrorPage) {
            Say(message, size, "3 Error page");
            return 0;
        }
        return 1;
    }
    const bool up = mode == 1 ? !scanner.found() : scanner.found();
    if (!up) Say(message, size, "3 Content test failed");
    return up ? 1 : 0;
}

}  // namespace qvm
