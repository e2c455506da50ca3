/*
 * Finds the title of the page behind a URL. GetPageTitle asks the title cache first; on a miss
 * FetchTitle opens a local file, or downloads the page over HTTP or FTP into a temporary file, and
 * ScanTitle searches that file for the opening tag. The result goes back into the cache, which
 * GetPageTitle loads and saves itself when no table is present. ZAN_GetHTML_Title is the C entry
 * that turns raw pointers into a TitleRequest and copies the text into the caller's buffer.
 */
#include "pagetitles/HtmlTitle.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "remotelogs/HttpRequest.h"
#include "remotelogs/HttpTransfer.h"
#include "logsource/LogSourcePath.h"
#include "remotelogs/NetLib.h"
#include "pagetitles/StreamTitleFetch.h"
#include "pagetitles/TitleCache.h"
#include "remotelogs/TransferProgress.h"
#include "remotelogs/UrlTransfer.h"
#include "platform/ftp/Ftp.h"
#include "profile/LogProtocol.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The length of both opening tags that ScanTitle looks for. It compares, skips and overlaps by
// this number, so a tag of another length would need more than a new string.
constexpr size_t kTagChars = 7;
constexpr size_t kSmallestScanned = 16;
// How much may be collected without finding the end of the header before the answer is given up.
constexpr size_t kHeaderBytes = 16384;

// Gives the folder a type of its own, by which the engine's State finds it.
struct TitleSiteFolder {
    std::string folder;
};
std::string& SiteFolder() { return TheEngine().State<TitleSiteFolder>().folder; }

uint32_t Now() { return static_cast<uint32_t>(std::time(nullptr)); }

// The callback is optional. The text it gets belongs to a string of the caller of this function,
// so the pointer must not be kept after the callback returns.
void Status(const TitleRequest& request, const std::string& text) {
    if (request.status) request.status(request.statusArgument, text.c_str(), nullptr);
}

std::string Text(uint16_t id) { return LoadResourceString(id); }

// A temporary file of the data folder, removed when the object goes.
class TemporaryFile {
public:
    // mkstemp writes the chosen name over the X characters, so it needs the string's own storage.
    // On failure the path is cleared, which keeps the destructor from unlinking a file that was
    // not created. Without a data folder fd stays -1, which FetchTitle checks.
    TemporaryFile() {
        if (TheEngine().DataFolder().empty()) return;
        path_ = TheEngine().DataFolder() + "titleXXXXXX";
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) path_.clear();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // Two objects with the same descriptor and path would close and unlink them twice.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// write may take fewer bytes than offered: of 100 bytes it may take 60, and the next round offers
// the other 40.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The page of an http:// URL into out: the body of a 200 or 302 answer.
// False when the server could not be reached.
bool FetchHttp(const TitleRequest& request, const std::string& host, int32_t port, const std::string& path, int out) {
    const EngineSettings& settings = TheEngine().Settings();
    std::optional<HttpTarget> target = ResolveHttpTarget(host, port);
    if (!target) return false;
    int socket = ConnectHttpTarget(target->address, target->port);
    if (socket < 0) return false;
    HttpRequestParts parts;
    parts.host = host;
    parts.port = port;
    parts.path = path.empty() ? "/" : path;
    parts.viaProxy = target->viaProxy;
    // The proxy's credentials are put into the request only when it goes through the proxy, so a
    // server reached directly does not receive them.
    parts.proxyCredentials = target->viaProxy ? settings.ProxyAuthBase64 : std::string();
    parts.userAgent = GetEngineUserAgent();
    parts.referrer = settings.HttpReferrer;
    parts.from = settings.HttpFrom;
    parts.credentials = BasicCredentials(request.user, request.password);
    Status(request, Text(5603) + path.substr(0, 60));
    if (!SendAll(socket, BuildHttpRequest(parts))) {
        ::close(socket);
        return false;
    }
    if constexpr (Flavor::kStream) {
        // The answer goes through the engine's hidden window; the fetch
        // closes the socket.
        StreamTitleFetch(socket, out, request.status, request.statusArgument).Run();
        return true;
    }
    std::string header;
    // Stays 0 while the header is being collected. Once set, received bytes go straight to the
    // file.
    int status = 0;
    int idleSeconds = 0;
    char buffer[16384];
    for (;;) {
        pollfd p{socket, POLLIN, 0};
        // Waits one second at a time, so that silence can be counted and the caller's callback run
        // meanwhile. With a TransferTimeout of 30 the 31st silent second ends the loop; any data
        // starts the count again.
        int ready = ::poll(&p, 1, 1000);
        if (ready <= 0) {
            if (++idleSeconds > settings.TransferTimeout) break;
            if (request.status) request.status(request.statusArgument, nullptr, nullptr);
            continue;
        }
        idleSeconds = 0;
        ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        if (status == 0) {
            header.append(buffer, static_cast<size_t>(n));
            if (header.size() >= 4 && ::strncasecmp(header.c_str(), "HTTP", 4) != 0) break;
            size_t blank = header.find(' ');
            if (blank == std::string::npos) continue;
            int code = std::atoi(header.c_str() + blank + 1);
            if (code != 200 && code != 302) break;
            // The earliest end among the three forms of blank line wins. If \n\n ends at 82 and
            // the body has \r\n\r\n at 200, the body still starts at 82. The collected header is
            // searched anew after each receive, because a marker may be split between two.
            size_t end = std::string::npos;
            for (const char* marker : {"\r\n\r\n", "\n\n", "\r\r"}) {
                size_t at = header.find(marker);
                if (at != std::string::npos && (end == std::string::npos || at + std::strlen(marker) < end))
                    end = at + std::strlen(marker);
            }
            if (end == std::string::npos) {
                if (header.size() > kHeaderBytes) break;
                continue;
            }
            status = code;
            // The receive that completes the header may already carry the start of the body: of
            // 1000 bytes with the header ending at 300, the last 700 are written here.
            if (!WriteAll(out, header.data() + end, header.size() - end)) break;
            header.clear();
            continue;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) break;
    }
    ::close(socket);
    // True even when the answer was refused or broke off. The file is then empty or partial, and
    // ScanTitle decides whether it holds a title.
    return true;
}

// The file of an ftp:// URL into outPath. False when the login failed.
bool FetchFtp(const TitleRequest& request, const std::string& host, int32_t port, const std::string& path,
              const std::string& outPath) {
    // The FTP session is the log transfer's while one runs.
    if (TheTransferState().connectionOpen) return false;
    qv::ftp::FtpSetSynchronousMode();
    qv::ftp::FtpSetDefaultPort(port);
    qv::ftp::FtpSetPassiveMode(TheEngine().Settings().FTPPassive != 0);
    if (qv::ftp::FtpLogin(host.c_str(), request.user.c_str(), request.password.c_str(), nullptr, 0) != qv::ftp::kFtpOk)
        return false;
    Status(request, Text(5603) + path.substr(0, 60));
    qv::ftp::FtpRecvFile(path.c_str(), outPath.c_str(), 'I', false, nullptr, 0);
    qv::ftp::FtpCloseConnection();
    // Tells that the login worked, not that the file arrived; an empty page simply yields no
    // title.
    return true;
}

// The local file a URL names, normalised, or empty when it lies outside the
// site folder that confines it.
std::string LocalPath(const TitleRequest& request) {
    std::string path;
    if (::strncasecmp(request.url.c_str(), "file://", 7) == 0) {
        path = request.url.substr(7);
    } else {
        SplitLogURL(path, request.url.c_str(), nullptr, nullptr);
    }
    path = NormalizeLogPath(path, TheEngine().DataFolder());
    std::error_code error;
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    if (request.siteFolder.empty()) return normal.string();
    // Links and dot segments are resolved in both paths before they are compared, so a link inside
    // the folder that leads out of it counts as outside. A path that cannot be resolved is refused
    // as well.
    std::filesystem::path site = std::filesystem::weakly_canonical(request.siteFolder, error);
    if (error) return {};
    std::filesystem::path file = std::filesystem::weakly_canonical(normal, error);
    if (error) return {};
    std::string siteText = site.string();
    // The closing slash makes the prefix end at a folder name: /site must not admit
    // /site2/page.html.
    if (siteText.empty() || siteText.back() != '/') siteText += '/';
    std::string fileText = file.string();
    return fileText.compare(0, siteText.size(), siteText) == 0 ? fileText : std::string();
}

}  // namespace

// Returns no value when the tag is not found or a read falls short, but an empty string when the
// tag is there without text. The file is read by position, so the descriptor's own offset neither
// matters nor moves.
std::optional<std::string> ScanTitle(int fd, int32_t mode) {
    const char* open = mode == 1 ? "<QVHDR>" : "<TITLE>";
    const char* close = mode == 1 ? "</QVHDR>" : "</TITLE>";
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kSmallestScanned) return std::nullopt;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    std::string window(kTitleWindowBytes, '\0');
    for (uint64_t offset = 0; offset < size;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(kTitleWindowBytes, size - offset));
        ssize_t n = ::pread(fd, window.data(), want, static_cast<off_t>(offset));
        if (n != static_cast<ssize_t>(want)) return std::nullopt;
        for (size_t i = 0; i + kTagChars <= want; ++i) {
            if (window[i] != '<' || ::strncasecmp(window.data() + i, open, kTagChars) != 0) continue;
            // Read afresh from just after the tag, so a title that starts near the end of the
            // window is not cut there.
            std::string text(kTitleWindowBytes, '\0');
            ssize_t got = ::pread(fd, text.data(), text.size(), static_cast<off_t>(offset + i + kTagChars));
            text.resize(got > 0 ? static_cast<size_t>(got) : 0);
            std::string title;
            // Line breaks before the text are skipped, and the next one ends the title: a break,
            // Home, a break and Page give Home. If nothing but breaks follow, the loop does not
            // run and the title is empty.
            size_t at = text.find_first_not_of("\r\n");
            for (; at < text.size(); ++at) {
                char c = text[at];
                if (c == '\r' || c == '\n') break;
                if (c == '<') {
                    if (::strncasecmp(text.c_str() + at, close, std::strlen(close)) == 0) break;
                    // Tags inside the title are left out but their text stays, so A<b>B</b> gives
                    // AB. One without a closing > ends the title.
                    size_t end = text.find('>', at);
                    if (end == std::string::npos) break;
                    at = end;
                    continue;
                }
                if (title.size() < kTitleChars) title += c;
            }
            return title;
        }
        if (offset + want >= size) break;
        // The next window starts 7 bytes before the end of this one, so a tag cut by the edge is
        // whole there: starting 3 bytes before the edge, it appears at position 4.
        offset += want > kTagChars ? want - kTagChars : want;
    }
    return std::nullopt;
}

// Sets failed when the HTTP server was not reached or the downloaded page could not be reopened.
// Other cases without a title, a refused FTP login among them, leave it alone.
std::optional<std::string> FetchTitle(const TitleRequest& request, int32_t* failed) {
    Status(request, Text(5600) + request.url.substr(0, 60));
    std::string path, host;
    int32_t port = 0;
    int32_t protocol = SplitLogURL(path, request.url.c_str(), &host, &port);
    if (::strncasecmp(request.url.c_str(), "file://", 7) == 0) protocol = LOG_PROTOCOL_FILE;
    if (protocol == LOG_PROTOCOL_FILE) {
        std::string local = LocalPath(request);
        if (local.empty()) return std::nullopt;
        int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::optional<std::string> title = ScanTitle(fd, request.mode);
        ::close(fd);
        return title;
    }
    if (protocol != LOG_PROTOCOL_HTTP && protocol != LOG_PROTOCOL_FTP) return std::nullopt;
    if (!NetLib_IsLoaded()) return std::nullopt;
    // Lives until the function returns, so the file is removed on every path out, after the scan.
    TemporaryFile page;
    if (page.fd() < 0) return std::nullopt;
    if (protocol == LOG_PROTOCOL_HTTP) {
        Status(request, FormatHostText(Text(5607).c_str(), {request.user, host}));
        if (!FetchHttp(request, host, port, path, page.fd())) {
            if (failed) *failed = 1;
            return std::nullopt;
        }
    } else if (!FetchFtp(request, host, port, path, page.path())) {
        return std::nullopt;
    }
    int fd = ::open(page.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (failed) *failed = 1;
        return std::nullopt;
    }
    std::optional<std::string> title = ScanTitle(fd, request.mode);
    ::close(fd);
    return title;
}

// Returns 1 when a title was found and 0 otherwise. The flag behind failed is set but not cleared
// here, so the caller must start it at 0.
int32_t GetPageTitle(const TitleRequest& request, std::string* title, int32_t* failed) {
    title->clear();
    if (TitlesSwitchedOff()) return 0;
    TitleCache& cache = TheTitleCache();
    // Outside a report run the call is a run of its own.
    bool ownCache = !cache.HasTable();
    if (ownCache) LoadRunTitleCache();
    int32_t found = 0;
    if (std::optional<std::string> cached = cache.Lookup(request.url, Now())) {
        *title = *cached;
        found = 1;
    } else {
        // The URL is entered without a title before the slow fetch. A page with no title keeps
        // this entry, while a found title or an unreachable server stores its own result after it.
        cache.Store(request.url, std::nullopt, Now());
        int32_t unreachable = 0;
        if (std::optional<std::string> fetched = FetchTitle(request, &unreachable)) {
            *title = *fetched;
            cache.Store(request.url, *fetched, Now());
            found = 1;
        } else if (unreachable) {
            cache.StoreFailure(request.url, Now());
        }
        if (failed && unreachable) *failed = 1;
    }
    if (ownCache) SaveRunTitleCache();
    return found;
}

void SetTitleSiteFolder(const std::string& folder) { SiteFolder() = folder; }

const std::string& TitleSiteFolder() { return SiteFolder(); }

ZAN_NAMESPACE_END

int32_t ZAN_GetHTML_Title(int32_t mode, const char* url, const char* user, const char* password, char* title,
                          ZAN_TitleStatusFn status, int32_t* failed) {
    // Comes before the other checks, so the caller has a terminated string even when url is null.
    if (title) title[0] = '\0';
    if (!url || !title) return 0;
    return qv::Guarded(0, [&]() -> int32_t {
        zan::TitleRequest request;
        request.mode = mode;
        request.url = url;
        // A std::string must not be built from a null pointer, so missing credentials become empty
        // ones.
        request.user = user ? user : "";
        request.password = password ? password : "";
        request.status = status;
        std::string text;
        int32_t found = zan::GetPageTitle(request, &text, failed);
        // The caller's buffer must hold kTitleChars + 1 bytes, as its size is not passed in.
        size_t n = std::min(text.size(), zan::kTitleChars);
        std::memcpy(title, text.data(), n);
        title[n] = '\0';
        return found;
    });
}
