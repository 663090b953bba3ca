/*
 * Loads libcurl at run time into one table of function pointers and runs single transfers that
 * their caller can cancel. The first call of curlApi() runs load() under call_once, and its
 * outcome, good or bad, is kept for the rest of the process: a failed load is not tried again.
 * performCancellable() takes the table from its caller, so a successful curlApi() has to come
 * first.
 */
#include "platform/net/CurlApi.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace quorvel::net {

namespace {

// The outcome of the one loading attempt: api may be used only when ok is true, otherwise error
// says why.
struct Loaded {
    CurlApi api{};
    bool ok = false;
    QString error;
};

template <class T>
bool resolve(void* lib, const char* name, T& out)
{
    out = reinterpret_cast<T>(dlsym(lib, name));
    return out != nullptr;
}

Loaded load()
{
    Loaded l;
    void* lib = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
        // RTLD_NOW binds the library's functions here, so an unresolved one fails the load and not
        // a later transfer. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
        // later.
        lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib) break;
    }
    if (!lib) {
        l.error = QStringLiteral("libcurl не е достъпна: %1").arg(QString::fromLocal8Bit(dlerror()));
        return l;
    }
    CurlApi& a = l.api;
    // One missing function rejects the whole table, so callers need not test single pointers.
    const bool all = resolve(lib, "curl_global_init", a.global_init) && resolve(lib, "curl_easy_init", a.easy_init) &&
                     resolve(lib, "curl_easy_setopt", a.easy_setopt) && resolve(lib, "curl_easy_perform", a.easy_perform) &&
                     resolve(lib, "curl_easy_cleanup", a.easy_cleanup) &&
                     resolve(lib, "curl_easy_strerror", a.easy_strerror) &&
                     resolve(lib, "curl_easy_getinfo", a.easy_getinfo) && resolve(lib, "curl_slist_append", a.slist_append) &&
                     resolve(lib, "curl_slist_free_all", a.slist_free_all) && resolve(lib, "curl_url", a.url) &&
                     resolve(lib, "curl_url_cleanup", a.url_cleanup) && resolve(lib, "curl_url_set", a.url_set) &&
                     resolve(lib, "curl_url_get", a.url_get) && resolve(lib, "curl_free", a.free) &&
                     resolve(lib, "curl_multi_init", a.multi_init) &&
                     resolve(lib, "curl_multi_add_handle", a.multi_add_handle) &&
                     resolve(lib, "curl_multi_remove_handle", a.multi_remove_handle) &&
                     resolve(lib, "curl_multi_perform", a.multi_perform) && resolve(lib, "curl_multi_poll", a.multi_poll) &&
                     resolve(lib, "curl_multi_info_read", a.multi_info_read) &&
                     resolve(lib, "curl_multi_cleanup", a.multi_cleanup);
    if (!all) {
        l.error = QStringLiteral("libcurl е твърде стара версия");
        return l;  // the library stays loaded; it is small next to a failed feature
    }
    if (const CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        l.error = QString::fromUtf8(a.easy_strerror(rc));
        return l;
    }
    l.ok = true;
    return l;
}

}  // namespace

const CurlApi* curlApi(QString* error)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

// h stays the caller's: it is lent to a multi handle that lives only for this call.
CURLcode performCancellable(const CurlApi* api, CURL* h, const std::function<bool()>& cancelled)
{
    auto cleanup = [api](CURLM* m) { api->multi_cleanup(m); };
    std::unique_ptr<CURLM, decltype(cleanup)> multi(api->multi_init(), cleanup);
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (api->multi_add_handle(multi.get(), h) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        if (cancelled && cancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (api->multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // multi_perform reports only on the multi handle itself; how the transfer ended arrives as
        // a message in this queue.
        while (CURLMsg* message = api->multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
                done = true;
            }
        if (!done && api->multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Every way out of the loop passes here, since h must be detached before multi's deleter runs
    // at the return.
    api->multi_remove_handle(multi.get(), h);
    return result;
}

}  // namespace quorvel::net
