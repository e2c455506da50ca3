#include "platform/http/Http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace qv::http {
namespace {

struct Transfer {
    const BodySink* sink = nullptr;
    const std::atomic<bool>* stop = nullptr;
    bool stoppedBySink = false;
};

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer->sink && *transfer->sink && !(*transfer->sink)(bytes, length)) {
        transfer->stoppedBySink = true;
        return 0;  // ends the transfer
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->stop && transfer->stop->load(std::memory_order_acquire) ? 1 : 0;
}

bool IsFtp(const std::string& url) { return url.size() >= 4 && curl_strnequal(url.c_str(), "ftp:", 4); }

}  // namespace

bool GlobalInit() {
    static bool ok = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    return ok;
}

Response Fetch(const Request& request, const BodySink& sink) {
    Response response;
    if (!GlobalInit()) {
        response.Error = "the web client is not available";
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.Error = "the web client is not available";
        return response;
    }
    Transfer transfer;
    transfer.sink = &sink;
    transfer.stop = request.Stop;
    const bool ftp = IsFtp(request.Url);
    curl_easy_setopt(curl, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.TotalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (!request.Agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.Agent.c_str());
    if (!request.User.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, request.User.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, request.Password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (const char* ca = std::getenv("QUORVANE_CA_FILE"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    if (request.HeadOnly) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    struct curl_slist* headers = nullptr;
    if (!ftp) {
        headers = curl_slist_append(headers, "Accept: */*");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode result = curl_easy_perform(curl);
    response.Done = result == CURLE_OK || (result == CURLE_WRITE_ERROR && transfer.stoppedBySink);
    if (!response.Done) response.Error = curl_easy_strerror(result);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    response.Status = code;
    response.Answered = code != 0;
    curl_off_t time = -1;
    if (curl_easy_getinfo(curl, CURLINFO_FILETIME_T, &time) == CURLE_OK && time >= 0) {
        response.HasTime = true;
        response.Time = static_cast<int64_t>(time);
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        response.HasLength = true;
        response.Length = static_cast<uint64_t>(length);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace qv::http
