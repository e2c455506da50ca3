/*
 * Implements an FTP client on libcurl around one process-wide session that holds login, settings
 * and current folder. Calls go in the order FtpInit, FtpLogin, requests, FtpCloseConnection,
 * FtpRelease. The server connection is not kept between requests: each one is built from the
 * session and logs in afresh, so "connected" means that a login succeeded. File transfers either
 * block the caller or, in asynchronous mode, are driven by the event loop through socket messages
 * and a wait hook, with progress and the result posted to a target. One asynchronous transfer can
 * run at a time.
 */
#include "platform/ftp/Ftp.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Path.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/Http.h"
#include "platform/text/Ascii.h"

namespace qv::ftp {

using qv::http::Curl;

namespace {

// The message the library's own target gets for socket readiness.
constexpr uint32_t kSocketMessage = eventloop::kUser + 1;

// A steady clock, so setting the system time neither fires nor delays libcurl's timeouts.
uint64_t RealMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A transfer in asynchronous mode.
struct Transfer {
    // Owned by the transfer while it runs; EndTransfer detaches and frees it.
    CURL* easy = nullptr;
    int fd = -1;                 // local file
    bool upload = false;
    std::string localPath;       // download: the final name
    std::string partPath;        // download: where the bytes go until the end
    // Gets wParam 0 with the byte count for progress, and wParam 1 with the result code at the
    // end. Null means nobody is told.
    eventloop::Target* window = nullptr;
    uint32_t message = 0;
    bool notify = false;
    uint64_t lastReported = 0;
};

// No lock guards these fields, so the calls and the event loop must run on the same thread. A
// running transfer implies a connected session: it can start only when connected, and closing the
// connection ends it first.
struct Session {
    bool initialised = false;
    int defaultPort = 21;
    int timeoutSeconds = 120;
    bool passive = false;
    bool async = false;

    bool connected = false;
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    std::string loginFolder = "/";
    std::string folder = "/";

    // The multi handle, the socket target and the wait hook are made together by EnsureMulti and
    // released together by ReleaseMulti; a null multi means that none of them exists.
    CURLM* multi = nullptr;
    eventloop::Target* socketTarget = nullptr;
    int hookId = 0;
    uint64_t curlDeadline = 0;  // real ms at which libcurl wants its timeout call; 0 none
    Transfer transfer;
    bool busy = false;
    uint64_t bytesToTransfer = 0;
};

Session& TheSession() {
    static Session session;
    return session;
}

// An FTP command is a single line, so a line break inside a name or password would end it early.
// The bytes are read as unsigned because the lead byte of a UTF-8 letter, such as 0xC3, would be
// negative as a signed char and count as a control character.
bool HasControlCharacter(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return true;
    return false;
}

bool BadText(const char* text) { return !text || HasControlCharacter(text); }

void Wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Folds libcurl's codes into the library's own. Failures of the local file arrive here as well:
// WriteToFd returning 0 makes libcurl report CURLE_WRITE_ERROR, which becomes kFtpLocalFileError.
// A missing file and a refused access share one code.
int ResultOf(CURLcode code) {
    switch (code) {
    case CURLE_OK: return kFtpOk;
    case CURLE_COULDNT_RESOLVE_HOST: return kFtpHostNotFound;
    case CURLE_COULDNT_CONNECT: return kFtpConnectFailed;
    case CURLE_LOGIN_DENIED: return kFtpLoginRefused;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR: return kFtpNoSuchFile;
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL: return kFtpUploadRefused;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE: return kFtpLocalFileError;
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return kFtpDataConnectionFailed;
    case CURLE_WEIRD_SERVER_REPLY: return kFtpBadReply;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return kFtpConnectionLost;
    case CURLE_OPERATION_TIMEDOUT: return kFtpServerTimeout;
    case CURLE_ABORTED_BY_CALLBACK: return kFtpAborted;
    default: return kFtpFailed;
    }
}

// --- URLs ------------------------------------------------------------------

std::string Escaped(const std::string& component) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15: a blank, 0x20, gives "%20". A '/' would be
    // escaped too, which is why UrlOf passes one component at a time.
    for (unsigned char c : component) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The absolute server path of a path given to the library: a relative one
// lies under the current folder. "." and ".." are folded as texts.
std::string AbsolutePath(const std::string& path) {
    const Session& s = TheSession();
    // In folder "/pub", "../etc/./x" becomes "/pub/../etc/./x" and folds to "/etc/x". A ".." at
    // the root is dropped, so "/../a" gives "/a".
    std::string full = !path.empty() && path[0] == '/' ? path : s.folder + "/" + path;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t slash = full.find('/', pos);
        if (slash == std::string::npos) slash = full.size();
        std::string part = full.substr(pos, slash - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// The URL of an absolute server path (a folder when it ends with '/').
// The first component is "%2F", so libcurl changes to the absolute folder.
std::string UrlOf(const std::string& absolutePath, bool folder) {
    const Session& s = TheSession();
    // An IPv6 address contains colons and needs brackets to keep it apart from the port: "::1"
    // becomes "[::1]:21".
    std::string host = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
    std::string url = "ftp://" + host + ":" + std::to_string(s.port) + "/%2F";
    size_t pos = 1;
    // Stays true for the root, which has no components. "/pub/a b" as a file ends in
    // "/%2Fpub/a%20b", as a folder in "/%2Fpub/a%20b/", and the root as a folder in "/%2F/".
    bool first = true;
    while (pos < absolutePath.size()) {
        size_t slash = absolutePath.find('/', pos);
        if (slash == std::string::npos) slash = absolutePath.size();
        if (!first) url += "/";
        url += Escaped(absolutePath.substr(pos, slash - pos));
        first = false;
        pos = slash + 1;
    }
    if (folder && !first) url += "/";
    if (folder && first) url += "/";
    return url;
}

// --- Requests --------------------------------------------------------------

size_t AppendToString(char* data, size_t size, size_t count, void* user) {
    // libcurl takes any return value other than the full byte count as a write error and stops the
    // transfer.
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t WriteToFd(char* data, size_t size, size_t count, void* user) {
    int fd = *static_cast<int*>(user);
    return qv::fs::WriteAll(fd, data, size * count) ? size * count : 0;
}

size_t ReadFromFd(char* data, size_t size, size_t count, void* user) {
    int fd = *static_cast<int*>(user);
    // A short read is fine, as libcurl calls again; 0 tells it that the file has ended.
    ssize_t n = ::read(fd, data, size * count);
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// An easy handle with the session's login and settings; sync adds the limits
// of a request the caller waits for.
CURL* NewRequest(const std::string& url, bool sync) {
    Session& s = TheSession();
    CURL* easy = Curl().easy_init();
    if (!easy) return nullptr;
    // libcurl copies string options, so the URL and the session's strings need not outlive these
    // calls.
    Curl().easy_setopt(easy, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().easy_setopt(easy, CURLOPT_USERNAME, s.user.c_str());
    Curl().easy_setopt(easy, CURLOPT_PASSWORD, s.password.c_str());
    // Every request logs in on a connection of its own: libcurl waits a
    // second before a data connection on a reused control connection.
    Curl().easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    Curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Changes to the target folder with one CWD for the whole path instead of one for each
    // component.
    Curl().easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.timeoutSeconds));
    Curl().easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.timeoutSeconds));
    Curl().easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(s.timeoutSeconds) * 1000L);
    if (s.passive) {
        // A null port string selects passive mode; a set one makes the server connect back to this
        // machine.
        Curl().easy_setopt(easy, CURLOPT_FTPPORT, nullptr);
    } else {
        Curl().easy_setopt(easy, CURLOPT_FTPPORT, "-");  // the address of the control connection
    }
    if (sync) {
        // Gives up when less than 1 byte per second arrives for the whole timeout, so a stalled
        // server cannot hold the caller forever. The result is then kFtpServerTimeout.
        Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.timeoutSeconds));
    }
    return easy;
}

// Runs a request to its end; answers the result code.
int Perform(CURL* easy) {
    // The handle is freed here whatever the result, so callers must not touch it afterwards, and
    // anything they want to ask it has to be asked before. FtpLogin runs its request itself for
    // that reason.
    CURLcode code = Curl().easy_perform(easy);
    Curl().easy_cleanup(easy);
    return ResultOf(code);
}

// Collects a folder listing in out, which is appended to and may hold part of the text when the
// result is a failure.
int Fetch(const std::string& url, bool namesOnly, std::string* out) {
    CURL* easy = NewRequest(url, true);
    if (!easy) return kFtpFailed;
    if (namesOnly) Curl().easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendToString);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, out);
    return Perform(easy);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// The long listing line of a name: one that ends with a blank and the name
// (or, for a link, holds " name -> "). Lines are taken once each.
std::string TakeLongLine(std::vector<std::string>& lines, const std::string& name) {
    for (std::string& line : lines) {
        if (line.empty()) continue;
        // The blank before the name matters: without it the name "pub" would take the line of
        // "mypub".
        bool ends = line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0 &&
                    qv::text::IsBlank(line[line.size() - name.size() - 1]);
        bool link = line[0] == 'l' && line.find(" " + name + " -> ") != std::string::npos;
        if (ends || link) {
            std::string found = line;
            // Emptied rather than erased; empty lines are skipped above, so the same line cannot
            // serve two names.
            line.clear();
            return found;
        }
    }
    return {};
}

// --- Asynchronous transfers ---------------------------------------------------

void CloseLocal(Transfer& t, bool complete) {
    if (t.fd >= 0) {
        ::close(t.fd);
        t.fd = -1;
    }
    // A download reaches its final name only when complete, so an older file there survives a
    // failed transfer. Otherwise, or when the rename fails, the partial file is removed. Uploads
    // leave partPath empty and just close the file.
    if (!t.upload && !t.partPath.empty()) {
        if (!complete || ::rename(t.partPath.c_str(), t.localPath.c_str()) != 0) ::unlink(t.partPath.c_str());
        t.partPath.clear();
    }
}

// Ends the running asynchronous transfer with result (a code of ours); the
// target is told unless tell is false.
void EndTransfer(int result, bool tell) {
    Session& s = TheSession();
    if (!s.busy) return;
    // The session is cleared first and the rest works on this copy, so a progress callback made
    // while the handle is being removed finds no running transfer.
    Transfer t = s.transfer;
    s.transfer = Transfer{};
    s.busy = false;
    Curl().multi_remove_handle(s.multi, t.easy);
    Curl().easy_cleanup(t.easy);
    t.easy = nullptr;
    if (result == kFtpOk && !t.upload) {
        // Flushed before CloseLocal renames it, so the final name is not given to data that is
        // still unwritten.
        if (::fsync(t.fd) != 0) result = kFtpLocalFileError;
    }
    CloseLocal(t, result == kFtpOk);
    if (result == kFtpOk && !t.upload && !qv::fs::Exists(t.localPath)) result = kFtpLocalFileError;
    // Posted last, so the local file is closed and in place before the target hears of it.
    if (tell && t.window) eventloop::TheEventLoop().Post(t.window, t.message, 1, result);
}

void CheckFinished() {
    Session& s = TheSession();
    if (!s.multi) return;
    int left = 0;
    while (CURLMsg* msg = Curl().multi_info_read(s.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && s.busy && msg->easy_handle == s.transfer.easy) {
            // The result code is read before the call, because EndTransfer frees the handle that
            // the message belongs to.
            EndTransfer(ResultOf(msg->data.result), true);
            return;  // the handle and its messages are gone
        }
    }
}

int SocketCallback(CURL*, curl_socket_t fd, int what, void*, void*) {
    eventloop::EventLoop& loop = eventloop::TheEventLoop();
    Session& s = TheSession();
    // libcurl is done with this socket, so the loop must stop watching it before its number is
    // used for another file.
    if (what == CURL_POLL_REMOVE) {
        loop.UnwatchSocket(fd);
        return 0;
    }
    uint32_t events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= eventloop::kSocketRead;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= eventloop::kSocketWrite;
    loop.WatchSocket(fd, s.socketTarget, kSocketMessage, events);
    return 0;
}

int TimerCallback(CURLM*, long timeoutMs, void*) {
    // Zero is reserved for "no deadline", and a negative timeout from libcurl cancels the pending
    // one. A timeout of 0 gives the present time, so the next WaitHook finds it due.
    TheSession().curlDeadline = timeoutMs < 0 ? 0 : RealMs() + static_cast<uint64_t>(timeoutMs);
    return 0;
}

int ProgressCallback(void*, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
    Session& s = TheSession();
    if (!s.busy) return 0;
    Transfer& t = s.transfer;
    // The server's size may be unknown at first, in which case dlTotal is 0 and the earlier value
    // is kept.
    if (!t.upload && dlTotal > 0) s.bytesToTransfer = static_cast<uint64_t>(dlTotal);
    uint64_t now = static_cast<uint64_t>(t.upload ? ulNow : dlNow);
    // libcurl calls this often, even without new data; posting only on a changed count keeps the
    // message queue short.
    if (t.notify && t.window && now != t.lastReported) {
        t.lastReported = now;
        eventloop::TheEventLoop().Post(t.window, t.message, 0, static_cast<intptr_t>(now));
    }
    // Any other value except libcurl's own continue code would abort the transfer.
    return 0;
}

// Runs libcurl's timeout work when due; answers how long the loop may wait.
int WaitHook() {
    Session& s = TheSession();
    if (!s.multi) return -1;
    if (s.curlDeadline != 0 && RealMs() >= s.curlDeadline) {
        // Cleared before the call, since libcurl may set a new deadline through TimerCallback
        // during it; clearing afterwards would lose that one.
        s.curlDeadline = 0;
        int running = 0;
        Curl().multi_socket_action(s.multi, CURL_SOCKET_TIMEOUT, 0, &running);
        CheckFinished();
    }
    if (s.curlDeadline == 0) return -1;
    uint64_t now = RealMs();
    // With 250 ms left the loop may wait 250 ms; with 5000 ms left it waits 1000 ms at most and
    // asks again.
    return s.curlDeadline <= now ? 0 : static_cast<int>(std::min<uint64_t>(s.curlDeadline - now, 1000));
}

intptr_t SocketTargetProc(eventloop::Target&, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Session& s = TheSession();
    if (message != kSocketMessage || !s.multi) return 0;
    int mask = 0;
    if (lParam & eventloop::kSocketRead) mask |= CURL_CSELECT_IN;
    if (lParam & eventloop::kSocketWrite) mask |= CURL_CSELECT_OUT;
    // A close that comes with readable data is passed on as a read, so libcurl takes the remaining
    // bytes first; a close alone is passed on as an error.
    if ((lParam & eventloop::kSocketClose) && !(lParam & eventloop::kSocketRead)) mask |= CURL_CSELECT_ERR;
    int running = 0;
    Curl().multi_socket_action(s.multi, static_cast<curl_socket_t>(wParam), mask, &running);
    CheckFinished();
    return 0;
}

// Runs at the first asynchronous transfer; later ones reuse the handle, the target and the hook
// until FtpRelease.
bool EnsureMulti() {
    Session& s = TheSession();
    if (s.multi) return true;
    s.multi = Curl().multi_init();
    if (!s.multi) return false;
    Curl().multi_setopt(s.multi, CURLMOPT_SOCKETFUNCTION, SocketCallback);
    Curl().multi_setopt(s.multi, CURLMOPT_TIMERFUNCTION, TimerCallback);
    eventloop::EventLoop& loop = eventloop::TheEventLoop();
    s.socketTarget = loop.Create("FTP library", SocketTargetProc);
    s.hookId = loop.AddWaitHook(WaitHook);
    return true;
}

// No request may still be attached to the multi handle. FtpRelease sees to that by closing the
// connection, and so ending the transfer, first.
void ReleaseMulti() {
    Session& s = TheSession();
    if (!s.multi) return;
    eventloop::EventLoop& loop = eventloop::TheEventLoop();
    loop.RemoveWaitHook(s.hookId);
    loop.Destroy(s.socketTarget);
    s.socketTarget = nullptr;
    s.hookId = 0;
    Curl().multi_cleanup(s.multi);
    s.multi = nullptr;
    s.curlDeadline = 0;
}

// Starts an asynchronous transfer on a prepared request.
int StartAsync(CURL* easy, Transfer transfer) {
    // Takes over both the request and the transfer: on failure they are freed and closed here, so
    // the caller has nothing to clean up.
    Session& s = TheSession();
    if (!EnsureMulti()) {
        Curl().easy_cleanup(easy);
        CloseLocal(transfer, false);
        return kFtpFailed;
    }
    // Moved into the session before its address is given to libcurl, because the callbacks read fd
    // through that pointer long after this function has returned.
    s.transfer = std::move(transfer);
    s.transfer.easy = easy;
    Curl().easy_setopt(easy, s.transfer.upload ? CURLOPT_READDATA : CURLOPT_WRITEDATA, &s.transfer.fd);
    Curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    s.busy = true;
    if (Curl().multi_add_handle(s.multi, easy) != CURLM_OK) {
        s.busy = false;
        Curl().easy_cleanup(easy);
        CloseLocal(s.transfer, false);
        s.transfer = Transfer{};
        return kFtpFailed;
    }
    return kFtpOk;
}

// The transfer library loaded, started and serving FTP (asked once).
bool LibraryServesFtp() {
    // The answer is kept for the life of the process, a negative one too: a failed load is not
    // tried again at the next login.
    static const bool ftp = [] {
        if (!qv::http::GlobalInit()) return false;
        const curl_version_info_data* info = Curl().version_info(CURLVERSION_NOW);
        bool served = false;
        for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p)
            served = served || std::strcmp(*p, "ftp") == 0;
        return served;
    }();
    return ftp;
}

// The gate of each request after login. A running transfer blocks the others, even those that
// would use a connection of their own.
int Ready() {
    const Session& s = TheSession();
    if (!s.initialised) return kFtpNotReady;
    if (!s.connected) return kFtpNotConnected;
    if (s.busy) return kFtpBusy;
    return kFtpOk;
}

// Runs a prepared transfer: synchronously, or started in asynchronous mode.
int RunTransfer(CURL* easy, Transfer t) {
    Session& s = TheSession();
    if (s.async) return StartAsync(easy, std::move(t));
    // A pointer to the local t is enough here, as Perform returns only when the transfer is over.
    // No message is posted in this mode; the caller gets the result as the return value.
    int* fd = &t.fd;
    Curl().easy_setopt(easy, t.upload ? CURLOPT_READDATA : CURLOPT_WRITEDATA, fd);
    int result = Perform(easy);
    if (result == kFtpOk && !t.upload && ::fsync(t.fd) != 0) result = kFtpLocalFileError;
    CloseLocal(t, result == kFtpOk);
    return result;
}

}  // namespace

int FtpInit(eventloop::Target*) {
    // The transfer library is opened by the first login, not here: a run
    // that fetches nothing never maps it.
    TheSession().initialised = true;
    return kFtpOk;
}

void FtpRelease() {
    Session& s = TheSession();
    if (!s.initialised) return;
    // Before ReleaseMulti, as it detaches a running transfer from the multi handle.
    FtpCloseConnection();
    ReleaseMulti();
    s.initialised = false;
    // libcurl stays started: the process starts it once (qv::http).
}

// Read at login, so a change does not affect the present session.
int FtpSetDefaultPort(int port) {
    if (port <= 0 || port > 65535) return kFtpBadArgument;
    TheSession().defaultPort = port;
    return kFtpOk;
}

// Read when a request is built, so it applies from the next request on, also within a session.
int FtpSetDefaultTimeOut(int seconds) {
    if (seconds <= 0) return kFtpBadArgument;
    TheSession().timeoutSeconds = seconds;
    return kFtpOk;
}

int FtpSetPassiveMode(bool passive) {
    TheSession().passive = passive;
    return kFtpOk;
}

// Concerns the sending and receiving of files; login, folder changes and listings wait for the
// server in either mode.
int FtpSetAsynchronousMode() {
    TheSession().async = true;
    return kFtpOk;
}

int FtpSetSynchronousMode() {
    TheSession().async = false;
    return kFtpOk;
}

int FtpLogin(const char* host, const char* user, const char* password, eventloop::Target*, uint32_t) {
    Session& s = TheSession();
    if (!s.initialised || !LibraryServesFtp()) return kFtpNotReady;
    if (BadText(host) || !*host || (user && HasControlCharacter(user)) || (password && HasControlCharacter(password)))
        return kFtpBadArgument;
    if (s.connected) FtpCloseConnection();
    // Stored before the request, because UrlOf and NewRequest take host, port and login from the
    // session.
    s.host = host;
    s.port = s.defaultPort;
    s.user = user && *user ? user : "anonymous";
    s.password = password ? password : "";
    s.folder = "/";

    CURL* easy = NewRequest(UrlOf("/", true), true);
    if (!easy) return kFtpFailed;
    // Nothing is listed; the request just logs in and enters the root folder, which is enough to
    // test the account.
    Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    CURLcode code = Curl().easy_perform(easy);
    // Points into the handle's own memory, so it has to be copied to loginFolder before
    // easy_cleanup.
    const char* entry = nullptr;
    if (code == CURLE_OK && Curl().easy_getinfo(easy, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry)
        s.loginFolder = entry;
    else
        s.loginFolder = "/";
    Curl().easy_cleanup(easy);
    if (code != CURLE_OK) {
        Wipe(s.password);
        return ResultOf(code);
    }
    s.connected = true;
    s.folder = s.loginFolder;
    return kFtpOk;
}

int FtpCloseConnection() {
    Session& s = TheSession();
    if (!s.connected) return kFtpNotConnected;
    // Ends a running transfer without a message to its target, unlike FtpAbort.
    EndTransfer(kFtpAborted, false);
    s.connected = false;
    Wipe(s.password);
    s.user.clear();
    return kFtpOk;
}

int FtpLocalClose() {
    Session& s = TheSession();
    // The file of a running transfer stays open, as libcurl still uses it.
    if (!s.busy) CloseLocal(s.transfer, false);
    return kFtpOk;
}

int FtpPWD(char* out, size_t size) {
    if (!out || size == 0) return kFtpBadArgument;
    const Session& s = TheSession();
    if (!s.connected) return kFtpNotConnected;
    // A path that does not fit is cut short and still terminated: "/pub" in a buffer of 4 gives
    // "/pu".
    size_t n = std::min(size - 1, s.folder.size());
    std::memcpy(out, s.folder.data(), n);
    out[n] = '\0';
    return kFtpOk;
}

int FtpCWD(const char* folder) {
    if (int ready = Ready(); ready != kFtpOk) return ready;
    if (BadText(folder) || !*folder) return kFtpBadArgument;
    std::string target = AbsolutePath(folder);
    // The server is asked to enter the folder, but that connection then ends. What lasts is the
    // session's folder, which later requests put into their URLs, and it changes only on success.
    CURL* easy = NewRequest(UrlOf(target, true), true);
    if (!easy) return kFtpFailed;
    Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    int result = Perform(easy);
    if (result == kFtpOk) TheSession().folder = target;
    return result;
}

// Writes the files of the current folder that match pattern to localFile. Two listings are
// fetched, since bare names are exact but do not show folders, while long lines do but have no
// fixed format. Both requests block, also in asynchronous mode; the target gets its message on
// success, and a failure is only returned.
int FtpDir(const char* pattern, const char* localFile, bool longForm, eventloop::Target* window, uint32_t message) {
    if (int ready = Ready(); ready != kFtpOk) return ready;
    if (BadText(pattern) || !*pattern || !localFile || !*localFile) return kFtpBadArgument;
    std::string url = UrlOf(TheSession().folder, true);
    std::string names, longListing;
    int result = Fetch(url, true, &names);
    if (result == kFtpOk) result = Fetch(url, false, &longListing);
    if (result != kFtpOk) return result;

    std::vector<std::string> longLines = Lines(longListing);
    std::vector<std::string> matched;
    for (const std::string& name : Lines(names)) {
        // Some servers answer with paths; the name is the last part.
        std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        if (base.empty() || base == "." || base == "..") continue;
        // FNM_PERIOD makes a leading dot match only a dot in the pattern, so "*" skips ".profile".
        if (::fnmatch(pattern, base.c_str(), FNM_PERIOD) == 0) matched.push_back(base);
    }
    std::sort(matched.begin(), matched.end());
    matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
    // Longer names first, so that "a b" takes its own line before "b" could.
    std::vector<std::string> byLength = matched;
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& name : byLength) found.emplace_back(name, TakeLongLine(longLines, name));
    // Back to name order after the pass by length.
    std::sort(found.begin(), found.end());

    std::string text;
    for (const auto& [name, line] : found) {
        // A name without a long line passes this test, since nothing shows it to be a folder.
        if (!line.empty() && (line[0] == 'd' || line.find("<DIR>") != std::string::npos)) continue;  // a folder
        text += (longForm ? line : name) + "\r\n";
    }
    if (!qv::fs::WriteFileAtomic(localFile, text)) return kFtpLocalFileError;
    if (window) eventloop::TheEventLoop().Post(window, message, 1, kFtpOk);
    return kFtpOk;
}

int FtpRecvFile(const char* remote, const char* local, char type, bool notify, eventloop::Target* window,
                uint32_t message) {
    if (int ready = Ready(); ready != kFtpOk) return ready;
    if (BadText(remote) || !*remote || !local || !*local) return kFtpBadArgument;
    Transfer t;
    t.localPath = local;
    t.partPath = t.localPath + ".part";
    t.window = window;
    t.message = message;
    t.notify = notify;
    // Opened before the request is made, so a local file that cannot be written is reported
    // without contacting the server. A leftover partial file is overwritten, and a symbolic link
    // under that name makes the open fail.
    t.fd = ::open(t.partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (t.fd < 0) return kFtpLocalFileError;
    TheSession().bytesToTransfer = 0;
    // The stall limit applies only when the caller waits for the transfer.
    CURL* easy = NewRequest(UrlOf(AbsolutePath(remote), false), !TheSession().async);
    if (!easy) {
        CloseLocal(t, false);
        return kFtpFailed;
    }
    if (type == 'A' || type == 'a') Curl().easy_setopt(easy, CURLOPT_TRANSFERTEXT, 1L);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteToFd);
    return RunTransfer(easy, std::move(t));
}

int FtpSendFile(const char* local, const char* remote, char type, bool notify, eventloop::Target* window,
                uint32_t message) {
    if (int ready = Ready(); ready != kFtpOk) return ready;
    if (BadText(remote) || !*remote || !local || !*local) return kFtpBadArgument;
    Transfer t;
    t.upload = true;
    t.window = window;
    t.message = message;
    t.notify = notify;
    t.fd = ::open(local, O_RDONLY | O_CLOEXEC);
    struct stat st;
    // Opening a folder for reading succeeds, so the type is checked as well; a regular file also
    // has the size that is announced below.
    if (t.fd < 0 || ::fstat(t.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        CloseLocal(t, false);
        return kFtpLocalFileError;
    }
    TheSession().bytesToTransfer = static_cast<uint64_t>(st.st_size);
    CURL* easy = NewRequest(UrlOf(AbsolutePath(remote), false), !TheSession().async);
    if (!easy) {
        CloseLocal(t, false);
        return kFtpFailed;
    }
    Curl().easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    if (type == 'A' || type == 'a') Curl().easy_setopt(easy, CURLOPT_TRANSFERTEXT, 1L);
    Curl().easy_setopt(easy, CURLOPT_READFUNCTION, ReadFromFd);
    return RunTransfer(easy, std::move(t));
}

int FtpAbort() {
    Session& s = TheSession();
    if (!s.busy) return kFtpFailed;
    // The target is told with kFtpAborted, so its usual end-of-transfer handling runs; a partial
    // download is removed.
    EndTransfer(kFtpAborted, true);
    return kFtpOk;
}

// For an upload this is the file size, set before it starts. For a download it is 0 until an
// asynchronous transfer learns the total. The value stays after the end, until the next transfer
// sets it.
uint64_t FtpBytesToBeTransferred() {
    return TheSession().bytesToTransfer;
}

}  // namespace qv::ftp
