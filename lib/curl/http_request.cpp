#include "lib/curl/http_request.hpp"

#include <memory>
#include <optional>

// The functions are called through pointers to the library loaded at run time, so the macros
// that check option types at compile time (they call the functions by name) are left out.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <fmt/format.h>

#include "core/io/shared_library.hpp"

namespace quillet::curl {

namespace {

// The library as Debian 12 installs it (libcurl4); its major version names the ABI.
constexpr const char* kLibrary = "libcurl.so.4";

// libcurl and the libraries it needs (TLS, Kerberos, LDAP, SSH and more: two dozen) are loaded
// on the first request rather than with the program, so that a server starts and answers without
// waiting for them; one that never reaches a web service never loads them.
// clang-format off
#define QUILLET_CURL_FUNCTIONS(X) \
    X(curl_global_init) \
    X(curl_easy_init) \
    X(curl_easy_cleanup) \
    X(curl_easy_setopt) \
    X(curl_easy_perform) \
    X(curl_easy_getinfo) \
    X(curl_easy_strerror) \
    X(curl_slist_append) \
    X(curl_slist_free_all)
// clang-format on

struct Library {
    QUILLET_CURL_FUNCTIONS(QUILLET_FUNCTION_POINTER)

    bool resolve(const io::SharedLibrary& library) {
        return true QUILLET_CURL_FUNCTIONS(QUILLET_RESOLVE_FUNCTION);
    }
};

// The library's functions, once it is loaded and set up; nothing when it cannot be loaded. The
// set-up (curl_global_init) runs once, before any thread has a handle, which it must.
const Library* loaded() {
    static const std::optional<Library> library = io::load_functions<Library>(
        kLibrary,
        [](const Library& functions) {
            return functions.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        },
        "no web service is reached (MusicBrainz, AcoustID, the Cover Art Archive, Wikidata, "
        "Wikipedia) and no UPnP renderer is found or driven (Debian package libcurl4)");
    return library ? &*library : nullptr;
}

// The functions of a library that is loaded: only called once a handle exists.
const Library& lib() {
    return *loaded();
}

struct EasyDeleter {
    void operator()(CURL* handle) const { lib().curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { lib().curl_slist_free_all(list); }
};

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool over_limit = false;
};

struct BeforeSend {
    const std::function<void()>* hook = nullptr;
    bool called = false;
};

// libcurl's pre-request callback: the connection is up and the request goes out next. Later
// requests of the same exchange (redirects) do not call the hook again.
int before_send(void* user, char*, char*, int, int) {
    auto* before = static_cast<BeforeSend*>(user);
    if (before->called) return CURL_PREREQFUNC_OK;
    before->called = true;
    try {
        (*before->hook)();
    } catch (...) {
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->limit) {
        sink->over_limit = true;
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    sink->body.append(data, bytes);
    return bytes;
}

}  // namespace

std::string url_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string form_encode(const Pairs& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        out += url_encode(key);
        out += '=';
        out += url_encode(value);
    }
    return out;
}

std::expected<Response, Error> perform(const Request& request) {
    const Library* curl = loaded();
    if (!curl) return std::unexpected(Error{fmt::format("cannot load {}", kLibrary)});
    std::unique_ptr<CURL, EasyDeleter> handle(curl->curl_easy_init());
    if (!handle) return std::unexpected(Error{"cannot create an HTTP client"});
    CURL* h = handle.get();

    std::string url = request.url;
    if (!request.query.empty()) {
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += form_encode(request.query);
    }
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = fmt::format("{}: {}", name, value);
        curl_slist* grown = curl->curl_slist_append(headers.get(), line.c_str());
        if (!grown) return std::unexpected(Error{"out of memory"});
        (void)headers.release();
        headers.reset(grown);
    }

    Sink sink;
    sink.limit = request.max_body;
    char error_text[CURL_ERROR_SIZE] = {};
    curl->curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl->curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl->curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl->curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.follow_redirects) {
        curl->curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl->curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl->curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (!request.user_agent.empty())
        curl->curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers) curl->curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (request.body) {
        curl->curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        curl->curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body->size()));
    }
    if (request.method != "GET" && request.method != "POST")
        curl->curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    else if (request.method == "GET" && request.body)
        curl->curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    curl->curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
    curl->curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    BeforeSend before{&request.before_send};
    if (request.before_send) {
        curl->curl_easy_setopt(h, CURLOPT_PREREQDATA, &before);
        // A libcurl without the callback (before 7.80) gets the hook before it starts.
        if (curl->curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &before_send) != CURLE_OK)
            before_send(&before, nullptr, nullptr, 0, 0);
    }

    const CURLcode code = curl->curl_easy_perform(h);
    Response response;
    curl->curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (sink.over_limit) {
        return std::unexpected(
            Error{fmt::format("the answer is larger than {} bytes", request.max_body), true,
                  response.status});
    }
    if (code != CURLE_OK) {
        std::string message = error_text[0] ? error_text : curl->curl_easy_strerror(code);
        return std::unexpected(Error{std::move(message), response.status != 0, response.status});
    }
    response.body = std::move(sink.body);
    return response;
}

}  // namespace quillet::curl
