/*
 * Opens libcurl at run time and hands out its functions as a table of pointers. LoadCurl() asks
 * the one pinned library of the process for the table, which BindAll() fills by symbol name.
 * Curl() builds on it and falls back to a table of failing stubs, so its callers can call through
 * the result without a null check.
 */
#include "platform/http/CurlLibrary.h"

#include <cstdlib>
#include <mutex>

#include "platform/fs/PinnedLibrary.h"

namespace qv::http {

namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

// The symbol is a plain string, so the compiler cannot notice a name paired with the wrong field.
// Every function bound here is required: a library lacking one of them counts as not loaded.
void BindAll(qv::fs::SymbolBinder& bind, CurlApi& api) {
    bind("curl_global_init", api.global_init);
    bind("curl_version_info", api.version_info);
    bind("curl_strnequal", api.strnequal);
    bind("curl_easy_init", api.easy_init);
    bind("curl_easy_setopt", api.easy_setopt);
    bind("curl_easy_perform", api.easy_perform);
    bind("curl_easy_getinfo", api.easy_getinfo);
    bind("curl_easy_strerror", api.easy_strerror);
    bind("curl_easy_cleanup", api.easy_cleanup);
    bind("curl_slist_append", api.slist_append);
    bind("curl_slist_free_all", api.slist_free_all);
    bind("curl_multi_init", api.multi_init);
    bind("curl_multi_setopt", api.multi_setopt);
    bind("curl_multi_add_handle", api.multi_add_handle);
    bind("curl_multi_remove_handle", api.multi_remove_handle);
    bind("curl_multi_socket_action", api.multi_socket_action);
    bind("curl_multi_info_read", api.multi_info_read);
    bind("curl_multi_cleanup", api.multi_cleanup);
}

// The library keeps process-wide state (its global start, TLS back end)
// that must outlive every handle: it is never unmapped.
qv::fs::PinnedLibrary<CurlApi>& TheLibrary() {
    static qv::fs::PinnedLibrary<CurlApi> library(&CurlLibraryName, &BindAll);
    return library;
}

// The option and info calls are variadic in libcurl, so their stubs must be too; the extra
// arguments are never read.
CURLcode FailEasyOption(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode FailEasyInfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLMcode FailMultiOption(CURLM*, CURLMoption, ...) { return CURLM_INTERNAL_ERROR; }

// The table of a library that could not be loaded: every call fails.
const CurlApi& Failing() {
    // Built once, on the first failed lookup. Every field needs a stub, because one left at its
    // null default would crash the caller; a function added to CurlApi needs an entry here and in
    // BindAll().
    static const CurlApi api = [] {
        CurlApi a;
        a.global_init = [](long) { return CURLE_FAILED_INIT; };
        a.version_info = [](CURLversion) -> curl_version_info_data* { return nullptr; };
        // 0 means "not equal", so a scheme test made through this table answers no.
        a.strnequal = [](const char*, const char*, size_t) { return 0; };
        a.easy_init = []() -> CURL* { return nullptr; };
        a.easy_setopt = FailEasyOption;
        a.easy_perform = [](CURL*) { return CURLE_FAILED_INIT; };
        a.easy_getinfo = FailEasyInfo;
        a.easy_strerror = [](CURLcode) { return "the transfer library is not available"; };
        // The stubs never give out a handle or a list, so the cleanup calls have nothing to
        // release.
        a.easy_cleanup = [](CURL*) {};
        a.slist_append = [](curl_slist*, const char*) -> curl_slist* { return nullptr; };
        a.slist_free_all = [](curl_slist*) {};
        a.multi_init = []() -> CURLM* { return nullptr; };
        a.multi_setopt = FailMultiOption;
        a.multi_add_handle = [](CURLM*, CURL*) { return CURLM_INTERNAL_ERROR; };
        a.multi_remove_handle = [](CURLM*, CURL*) { return CURLM_INTERNAL_ERROR; };
        a.multi_socket_action = [](CURLM*, curl_socket_t, int, int*) { return CURLM_INTERNAL_ERROR; };
        a.multi_info_read = [](CURLM*, int*) -> CURLMsg* { return nullptr; };
        a.multi_cleanup = [](CURLM*) { return CURLM_OK; };
        return a;
    }();
    return api;
}

}  // namespace

const char* CurlLibraryName() {
    const char* name = std::getenv("QUORVANE_CURL_LIBRARY");
    // A variable that is set but empty counts as unset.
    return name && *name ? name : kCurlSoname;
}

const CurlApi* LoadCurl() {
    return TheLibrary().Get();
}

std::string CurlLoadError() {
    return TheLibrary().error();
}

const CurlApi& Curl() {
    const CurlApi* api = LoadCurl();
    return api ? *api : Failing();
}

}  // namespace qv::http
