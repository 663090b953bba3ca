#pragma once
// libcurl, loaded the first time a transfer needs it. Linked at start, the library and its TLS, LDAP and
// Kerberos chain add about a sixth to the program's start-up, for a network that most sessions touch only
// minutes later, if at all. Every caller reaches libcurl through curlApi(); nothing links it directly.

#include <curl/curl.h>

#include <QString>
#include <functional>

namespace quorvel::net {

struct CurlApi {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_free) free;
    // The multi interface, for a transfer that its caller may cancel: its waits can be kept short.
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_cleanup) multi_cleanup;
};

// The loaded and initialised library, or null (with the reason in error) when it cannot be had.
const CurlApi* curlApi(QString* error = nullptr);

// Runs the transfer of h in short waits, so that cancelled() is seen within a tenth of a second even while the peer
// is silent (libcurl's own blocking call looks at the progress callback only about once a second then). A
// cancellation ends it with CURLE_ABORTED_BY_CALLBACK.
CURLcode performCancellable(const CurlApi* api, CURL* h, const std::function<bool()>& cancelled);

}  // namespace quorvel::net
