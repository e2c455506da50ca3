/*
 * Runs one blocking HTTP, HTTPS or FTP transfer per Fetch() call and turns libcurl's result into a
 * Response. Fetch() first makes sure of the process-wide start, then sets up an easy handle of its
 * own, whose callbacks OnBody() and OnProgress() reach the caller's sink and stop flag through a
 * Transfer on the stack. The reply's code, time and length are read after the transfer and before
 * the handle is freed.
 */
#include "platform/http/Http.h"

#include <cstdlib>
#include <mutex>

#include "platform/http/CurlLibrary.h"

namespace qv::http {
namespace {

// Shared by Fetch() and both callbacks. It can live on Fetch()'s stack because easy_perform
// returns only when the transfer is over.
struct Transfer {
    const BodySink* sink = nullptr;
    const std::atomic<bool>* stop = nullptr;
    bool stoppedBySink = false;
};

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // An empty sink discards the body and lets the transfer run on.
    if (transfer->sink && *transfer->sink && !(*transfer->sink)(bytes, length)) {
        transfer->stoppedBySink = true;
        // libcurl takes a count other than length as a write error, so the flag is what tells
        // Fetch() that the sink wanted this end.
        return 0;  // ends the transfer
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // A nonzero answer makes libcurl abort, so a stopped transfer ends with an error and not as
    // done.
    return transfer->stop && transfer->stop->load(std::memory_order_acquire) ? 1 : 0;
}

bool IsFtp(const std::string& url) { return url.size() >= 4 && Curl().strnequal(url.c_str(), "ftp:", 4); }

}  // namespace

bool GlobalInit() {
    // The static runs the start once, even when several threads arrive together, and a failure is
    // remembered: later calls do not try again.
    static bool ok = [] { return LoadCurl() && Curl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    return ok;
}

Response Fetch(const Request& request, const BodySink& sink) {
    Response response;
    if (!GlobalInit()) {
        const std::string why = CurlLoadError();
        response.Error = why.empty() ? "the web client is not available" : "the web client is not available: " + why;
        return response;
    }
    CURL* curl = Curl().easy_init();
    if (!curl) {
        response.Error = "the web client is not available";
        return response;
    }
    Transfer transfer;
    transfer.sink = &sink;
    transfer.stop = request.Stop;
    const bool ftp = IsFtp(request.Url);
    Curl().easy_setopt(curl, CURLOPT_URL, request.Url.c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would not suit transfers on
    // several threads.
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    // The option call is variadic and reads a long here, so the 32-bit value has to be widened
    // explicitly.
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeoutMs));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.TotalTimeoutMs));
    // Without this request the file time read below would stay unknown.
    Curl().easy_setopt(curl, CURLOPT_FILETIME, 1L);
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // The progress callback, and with it the stop flag, works only while progress is switched on.
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!request.Agent.empty()) Curl().easy_setopt(curl, CURLOPT_USERAGENT, request.Agent.c_str());
    if (!request.User.empty()) {
        Curl().easy_setopt(curl, CURLOPT_USERNAME, request.User.c_str());
        Curl().easy_setopt(curl, CURLOPT_PASSWORD, request.Password.c_str());
        Curl().easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        Curl().easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (const char* ca = std::getenv("QUORVANE_CA_FILE"); ca && *ca) Curl().easy_setopt(curl, CURLOPT_CAINFO, ca);
    if (request.HeadOnly) Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    struct curl_slist* headers = nullptr;
    if (!ftp) {
        // libcurl does not copy the list, so it must live until the transfer has ended; for FTP it
        // stays null.
        headers = Curl().slist_append(headers, "Accept: */*");
        Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode result = Curl().easy_perform(curl);
    // An HTTP 404 is still CURLE_OK and thus done, with Status 404. A write error counts as done
    // only when the sink caused it.
    response.Done = result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.stoppedBySink);
    if (!response.Done) response.Error = Curl().easy_strerror(result);
    long code = 0;
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    response.Status = code;
    // Independent of Done: a transfer that times out in the body has failed, yet its status line
    // arrived. The code stays 0 when no reply came.
    response.Answered = code != 0;
    curl_off_t time = -1;
    if (Curl().easy_getinfo(curl, CURLINFO_FILETIME_T, &time) == CURLE_OK && time >= 0) {
        response.HasTime = true;
        response.Time = static_cast<int64_t>(time);
    }
    curl_off_t length = -1;
    // libcurl reports -1 for an unknown length, while 0 is a real length, that of an empty body.
    if (Curl().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        response.HasLength = true;
        response.Length = static_cast<uint64_t>(length);
    }
    Curl().slist_free_all(headers);
    Curl().easy_cleanup(curl);
    return response;
}

}  // namespace qv::http
