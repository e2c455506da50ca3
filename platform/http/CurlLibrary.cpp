#include "platform/http/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace qv::http {

namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

struct CurlBinding {
    std::once_flag once;
    CurlApi api;
    bool loaded = false;
    std::string error;
};

CurlBinding& Binding() {
    static CurlBinding binding;
    return binding;
}

template <typename Fn>
bool Bind(void* module, const char* name, Fn& slot, std::string& error) {
    slot = reinterpret_cast<Fn>(::dlsym(module, name));
    if (!slot && error.empty()) error = std::string(CurlLibraryName()) + " lacks " + name;
    return slot != nullptr;
}

bool BindAll(void* module, CurlApi& api, std::string& error) {
    bool ok = true;
    ok = Bind(module, "curl_global_init", api.global_init, error) && ok;
    ok = Bind(module, "curl_version_info", api.version_info, error) && ok;
    ok = Bind(module, "curl_strnequal", api.strnequal, error) && ok;
    ok = Bind(module, "curl_easy_init", api.easy_init, error) && ok;
    ok = Bind(module, "curl_easy_setopt", api.easy_setopt, error) && ok;
    ok = Bind(module, "curl_easy_perform", api.easy_perform, error) && ok;
    ok = Bind(module, "curl_easy_getinfo", api.easy_getinfo, error) && ok;
    ok = Bind(module, "curl_easy_strerror", api.easy_strerror, error) && ok;
    ok = Bind(module, "curl_easy_cleanup", api.easy_cleanup, error) && ok;
    ok = Bind(module, "curl_slist_append", api.slist_append, error) && ok;
    ok = Bind(module, "curl_slist_free_all", api.slist_free_all, error) && ok;
    ok = Bind(module, "curl_multi_init", api.multi_init, error) && ok;
    ok = Bind(module, "curl_multi_setopt", api.multi_setopt, error) && ok;
    ok = Bind(module, "curl_multi_add_handle", api.multi_add_handle, error) && ok;
    ok = Bind(module, "curl_multi_remove_handle", api.multi_remove_handle, error) && ok;
    ok = Bind(module, "curl_multi_socket_action", api.multi_socket_action, error) && ok;
    ok = Bind(module, "curl_multi_info_read", api.multi_info_read, error) && ok;
    ok = Bind(module, "curl_multi_cleanup", api.multi_cleanup, error) && ok;
    return ok;
}

void Load(CurlBinding& b) {
    // The library keeps process-wide state (its global start, TLS back end)
    // that must outlive every handle: it is never unmapped.
    void* module = ::dlopen(CurlLibraryName(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* why = ::dlerror();
        b.error = std::string("cannot load ") + CurlLibraryName() + (why ? std::string(": ") + why : std::string());
        return;
    }
    CurlApi api;
    std::string error;
    if (!BindAll(module, api, error)) {
        ::dlclose(module);
        b.error = error;
        return;
    }
    b.api = api;
    b.loaded = true;
}

CURLcode FailEasyOption(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode FailEasyInfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLMcode FailMultiOption(CURLM*, CURLMoption, ...) { return CURLM_INTERNAL_ERROR; }

// The table of a library that could not be loaded: every call fails.
const CurlApi& Failing() {
    static const CurlApi api = [] {
        CurlApi a;
        a.global_init = [](long) { return CURLE_FAILED_INIT; };
        a.version_info = [](CURLversion) -> curl_version_info_data* { return nullptr; };
        a.strnequal = [](const char*, const char*, size_t) { return 0; };
        a.easy_init = []() -> CURL* { return nullptr; };
        a.easy_setopt = FailEasyOption;
        a.easy_perform = [](CURL*) { return CURLE_FAILED_INIT; };
        a.easy_getinfo = FailEasyInfo;
        a.easy_strerror = [](CURLcode) { return "the transfer library is not available"; };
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
    return name && *name ? name : kCurlSoname;
}

const CurlApi* LoadCurl() {
    CurlBinding& b = Binding();
    std::call_once(b.once, [&b] { Load(b); });
    return b.loaded ? &b.api : nullptr;
}

std::string CurlLoadError() {
    LoadCurl();
    return Binding().error;
}

const CurlApi& Curl() {
    const CurlApi* api = LoadCurl();
    return api ? *api : Failing();
}

}  // namespace qv::http
