// libcurl, the transfer library of the web and FTP clients, opened by its
// soname the first time a transfer needs it: a run that fetches nothing never
// maps it, nor the TLS, Kerberos and LDAP libraries it brings. The header is
// used for its types only; every call goes through the table below.
#pragma once

#include <curl/curl.h>

#include <string>

namespace qv::http {

struct CurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_version_info) version_info = nullptr;
    decltype(&::curl_strnequal) strnequal = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
};

// The library, opened and bound once per process (it stays mapped to the
// end); nullptr when it cannot be opened or lacks a function, and then
// CurlLoadError() says why.
const CurlApi* LoadCurl();
std::string CurlLoadError();

// The bound library, or, when it could not be loaded, a table whose calls all
// fail (no handle, an error code), so a caller that skipped LoadCurl() gets a
// failed transfer rather than a crash.
const CurlApi& Curl();

// The file name the library is opened by. The variable QUORVANE_CURL_LIBRARY
// names another one (tests use it to stand for a machine without libcurl).
const char* CurlLibraryName();

}  // namespace qv::http
