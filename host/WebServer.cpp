/*
 * Runs an HTTP server on the loopback address and hands accepted requests to one handler. The
 * library calls Access repeatedly for a request: the first call gathers the headers, later ones
 * the body, and normally the last passes it all to Answer, whose result Send turns into a library
 * response. Completed then frees the request's state. Answer checks the Host, the token in the
 * path and, for a POST, the origin and the csrf field before the handler sees anything. Start
 * makes both secrets and binds the library, so it has to succeed before pages can be served.
 */
#include "host/WebServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/fs/PinnedLibrary.h"
#include "platform/text/Ascii.h"
#include "platform/text/Html.h"

namespace quorvane {

namespace {

// Nothing loads by default: a page gets inline styles and this server's images, while scripts,
// even inline ones, do not run.
constexpr const char* kSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

#if MHD_VERSION >= 0x00097002
using MhdResult = enum MHD_Result;
#else
using MhdResult = int;
#endif

// The server library is opened when the first server starts, so a command
// that serves no page never maps it (nor the TLS libraries it brings).
struct MhdApi {
    decltype(&::MHD_start_daemon) start_daemon = nullptr;
    decltype(&::MHD_stop_daemon) stop_daemon = nullptr;
    decltype(&::MHD_get_daemon_info) get_daemon_info = nullptr;
    decltype(&::MHD_lookup_connection_value) lookup_connection_value = nullptr;
    decltype(&::MHD_get_connection_values) get_connection_values = nullptr;
    decltype(&::MHD_create_response_from_buffer) create_response_from_buffer = nullptr;
    decltype(&::MHD_add_response_header) add_response_header = nullptr;
    decltype(&::MHD_queue_response) queue_response = nullptr;
    decltype(&::MHD_destroy_response) destroy_response = nullptr;
};

// Each string must name the function its field is declared from; a field added to MhdApi needs a
// line here, or it stays null.
void BindAll(qv::fs::SymbolBinder& bind, MhdApi& api) {
    bind("MHD_start_daemon", api.start_daemon);
    bind("MHD_stop_daemon", api.stop_daemon);
    bind("MHD_get_daemon_info", api.get_daemon_info);
    bind("MHD_lookup_connection_value", api.lookup_connection_value);
    bind("MHD_get_connection_values", api.get_connection_values);
    bind("MHD_create_response_from_buffer", api.create_response_from_buffer);
    bind("MHD_add_response_header", api.add_response_header);
    bind("MHD_queue_response", api.queue_response);
    bind("MHD_destroy_response", api.destroy_response);
}

const char* MhdLibraryName() { return "libmicrohttpd.so.12"; }

// The static is built once, even when threads race to the first call, and all servers share it.
qv::fs::PinnedLibrary<MhdApi>& TheMhdLibrary() {
    static qv::fs::PinnedLibrary<MhdApi> library(&MhdLibraryName, &BindAll);
    return library;
}

// Bound before any server runs: every caller below serves a started one.
const MhdApi& Mhd() { return *TheMhdLibrary().Get(); }

// Writes two hex digits per random byte, so 32 bytes give 64 characters. On failure *out keeps its
// old value.
bool RandomHex(size_t bytes, std::string* out) {
    std::vector<unsigned char> buffer(bytes);
    size_t got = 0;
    while (got < bytes) {
        // The call may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what it has.
        ssize_t n = ::getrandom(buffer.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    out->clear();
    for (unsigned char b : buffer) {
        out->push_back(kDigits[b >> 4]);
        out->push_back(kDigits[b & 15]);
    }
    return true;
}

using qv::text::HexValue;

// Decodes form encoding: "a+b%21" becomes "a b!". On a bad escape it returns false and *out holds
// only the part decoded before it.
bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out->push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it,
            // while "%41" passes.
            if (i + 2 >= text.size()) return false;
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out->push_back(c);
        }
    }
    return true;
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A missing header and an empty one both give an empty string.
std::string Header(MHD_Connection* connection, const char* name) {
    const char* value = Mhd().lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? value : "";
}

// Called by the library for each query argument; MHD_YES asks for the next one. Repeated names are
// all kept.
MhdResult CollectArgument(void* fields, enum MHD_ValueKind, const char* key, const char* value) {
    static_cast<FormFields*>(fields)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

}  // namespace

// What the connection thread knows of a request once its body is read.
struct WebServer::Incoming {
    std::string method;
    std::string url;
    std::string host;
    std::string origin;
    std::string referer;
    std::string contentType;
    FormFields query;
    std::string body;
    // Set by Access once the announced or received size passes kBodyLimit; the body is then
    // incomplete or empty and must not be parsed.
    bool tooLarge = false;
};

namespace {

// The state of one request across the access calls.
struct Pending {
    WebServer::Incoming in;
    bool answered = false;  // an answer went out before the body was read
};

}  // namespace

// The first field of that name wins, and a missing one looks the same as an empty one.
std::string WebRequest::Query(const std::string& name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return {};
}

// Like Query, this returns the first match: for "k=0&k=1" it gives "0", so a caller that wants the
// later value must walk the form itself.
std::string WebRequest::Form(const std::string& name) const {
    for (const auto& [key, value] : form)
        if (key == name) return value;
    return {};
}

// 303 makes the browser fetch the target with GET, so reloading it does not send the form again.
// The path leaves out the token, which Send puts in front.
WebResponse WebResponse::Redirect(std::string path) {
    WebResponse r;
    r.status = 303;
    r.location = std::move(path);
    return r;
}

// An empty base leaves out the link and the refresh. Answer passes none where the token has not
// matched, since base contains it. The message is escaped here, so callers pass plain text.
WebResponse WebResponse::Error(int status, const std::string& base, const std::string& message) {
    WebResponse r;
    r.status = status;
    const char* title = status == 400 ? "Bad request"
                        : status == 403 ? "Forbidden"
                        : status == 404 ? "Not found"
                        : status == 413 ? "Request too large"
                        : status == 503 ? "Busy"
                                        : "Error";
    // A busy server is asked again by the page itself, for the main page
    // (which leads on to any window open by then).
    const std::string refresh =
        status == 503 && !base.empty() ? "<meta http-equiv=\"refresh\" content=\"2;url=" + HtmlEscape(base) + "/\">" : "";
    r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + std::string(title) + "</title>" + refresh +
             "</head><body><h1>" + title + "</h1><p class=\"error\">" + HtmlEscape(message) + "</p>";
    if (!base.empty()) r.body += "<p><a href=\"" + HtmlEscape(base) + "/\">Main page</a></p>";
    r.body += "</body></html>\n";
    return r;
}

std::string HtmlEscape(const std::string& text) { return qv::text::HtmlEscaped(text); }

// Looks at every character instead of stopping at the first difference, so the time taken does not
// show how much matched; volatile keeps the loop from being cut short. Only a difference in length
// returns early.
bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    volatile unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ = differ | static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Appends the fields in order, duplicates included, and skips empty parts: "a=1&&b" gives a with
// "1" and b with "". After a false return, fields parsed earlier are still in the list.
bool ParseFormBody(const std::string& body, FormFields* fields) {
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string part = body.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            std::string key, value;
            // The part is split before decoding, so an encoded "=" or "&" stays inside its value.
            // Without a "=", eq is npos and the whole part becomes the key.
            if (!Unescape(part.substr(0, eq), &key)) return false;
            if (eq != std::string::npos && !Unescape(part.substr(eq + 1), &value)) return false;
            fields->emplace_back(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return true;
}

// Keeps slashes, so a whole path can be passed: "/a b" becomes "/a%20b". The unsigned loop
// variable keeps the isalnum argument and the digit index in range.
std::string PercentEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

WebServer::WebServer(Handler handler) : handler_(std::move(handler)) {}

// Connection threads use this object, so they must have ended before its members go.
WebServer::~WebServer() { Stop(); }

// Each start makes new secrets, so addresses and forms from an earlier one no longer match. Port 0
// lets the system choose a port.
bool WebServer::Start(uint16_t port, std::string* error) {
    if (!RandomHex(32, &token_) || !RandomHex(32, &csrf_)) {
        *error = "the system's random source failed";
        return false;
    }
    // Must precede the first use of Mhd(), which dereferences this pointer without a check.
    if (!TheMhdLibrary().Get()) {
        *error = "the web server library is not available: " + TheMhdLibrary().error();
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each connection has its own thread, so the handler can run several times at once, up to the
    // limit of 64. The library keeps this pointer, so the object must stay in place until Stop.
    daemon_ = Mhd().start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD, port, nullptr, nullptr,
                               reinterpret_cast<MHD_AccessHandlerCallback>(&WebServer::Access), this,
                               MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
                               MHD_OPTION_NOTIFY_COMPLETED, &WebServer::Completed, this,
                               MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_CONNECTION_TIMEOUT, 60u, MHD_OPTION_END);
    if (!daemon_) {
        *error = "cannot listen on 127.0.0.1 port " + std::to_string(port);
        return false;
    }
    // With port 0 only the daemon knows the real port, which Address and the Host check in Answer
    // need.
    const MHD_DaemonInfo* info = Mhd().get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : port;
    return true;
}

// Can be called again, as the destructor does. It waits for the connection threads, so a handler
// that is still blocked holds it up.
void WebServer::Stop() {
    if (daemon_) Mhd().stop_daemon(daemon_);
    daemon_ = nullptr;
}

std::string WebServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/s/" + token_ + "/";
}

WebResponse WebServer::Answer(const Incoming& in) const {
    const std::string port = std::to_string(port_);
    const std::string host = Lower(in.host);
    // A page from another site whose name resolves to this machine still sends that name as Host,
    // and is refused here.
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return WebResponse::Error(403, {}, "This server answers only requests for 127.0.0.1:" + port + ".");
    // The token: /s/TOKEN/...; a request without it learns nothing.
    const std::string prefix = "/s/";
    // The length test comes first so that substr yields a full token to compare.
    if (in.url.size() < prefix.size() + token_.size() || in.url.compare(0, prefix.size(), prefix) != 0 ||
        !SameSecret(in.url.substr(prefix.size(), token_.size()), token_))
        return WebResponse::Error(404, {}, "There is no such page.");
    const std::string base = prefix + token_;
    // "/s/TOKEN/w/1" leaves "/w/1". Anything left that does not start with a slash means the token
    // ran on, and is refused below.
    std::string path = in.url.substr(base.size());
    if (path.empty()) return WebResponse::Redirect("/");
    if (path[0] != '/') return WebResponse::Error(404, {}, "There is no such page.");

    WebRequest request;
    request.method = in.method;
    request.path = path;
    request.query = in.query;
    request.base = base;
    request.csrf = csrf_;
    if (in.method == "POST") {
        const std::string self1 = "http://127.0.0.1:" + port, self2 = "http://localhost:" + port;
        bool sameOrigin;
        if (!in.origin.empty()) {
            const std::string origin = Lower(in.origin);
            sameOrigin = origin == self1 || origin == self2;
        } else {
            // Used only when Origin is missing. The slash in the comparison ends the port, so port
            // 80 does not match 8080; with neither header the form is refused.
            const std::string referer = Lower(in.referer);
            sameOrigin = referer.compare(0, self1.size() + 1, self1 + "/") == 0 ||
                         referer.compare(0, self2.size() + 1, self2 + "/") == 0;
        }
        if (!sameOrigin) return WebResponse::Error(403, base, "A form must be sent from a page of this server.");
        if (in.tooLarge) return WebResponse::Error(413, base, "The form is larger than this server reads.");
        std::string type = Lower(in.contentType);
        // Compares just the 33 characters of the type, so a charset parameter may follow.
        if (type.compare(0, 33, "application/x-www-form-urlencoded") != 0)
            return WebResponse::Error(400, base, "A form must be sent as application/x-www-form-urlencoded.");
        if (!ParseFormBody(in.body, &request.form)) return WebResponse::Error(400, base, "The form is malformed.");
        std::string sent;
        size_t csrfFields = 0;
        for (const auto& [key, value] : request.form)
            if (key == "csrf") {
                sent = value;
                ++csrfFields;
            }
        // Exactly one csrf field is accepted, so there is no question which of several was
        // checked.
        if (csrfFields != 1 || !SameSecret(sent, csrf_))
            return WebResponse::Error(403, base, "The form has expired or did not come from this server: open the page again.");
    } else if (in.method != "GET" && in.method != "HEAD") {
        return WebResponse::Error(400, base, "This server answers GET and POST only.");
    }
    return handler_(request);
}

int WebServer::Send(MHD_Connection* connection, const WebResponse& r) const {
    // The library copies the body, because r may be gone before it has been sent.
    MHD_Response* response =
        Mhd().create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    Mhd().add_response_header(response, "Content-Type", r.contentType.c_str());
    Mhd().add_response_header(response, "Content-Security-Policy", kSecurityPolicy);
    Mhd().add_response_header(response, "X-Frame-Options", "DENY");
    Mhd().add_response_header(response, "X-Content-Type-Options", "nosniff");
    Mhd().add_response_header(response, "Cache-Control", "no-store");
    Mhd().add_response_header(response, "Referrer-Policy", "same-origin");
    if (!r.location.empty()) {
        std::string location = "/s/" + token_ + r.location;
        Mhd().add_response_header(response, "Location", location.c_str());
    }
    int result = Mhd().queue_response(connection, static_cast<unsigned>(r.status), response);
    // Gives up only this reference; a queued response lives on until it is sent.
    Mhd().destroy_response(response);
    return result;
}

// A null *state marks the first call, a nonzero *uploadSize a piece of the body, and zero after
// that its end. Setting *uploadSize to 0 reports the piece as consumed.
int WebServer::Access(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                      const char* uploadData, size_t* uploadSize, void** state) {
    auto* server = static_cast<WebServer*>(self);
    auto* pending = static_cast<Pending*>(*state);
    if (!pending) {
        pending = new Pending;
        *state = pending;
        Incoming& in = pending->in;
        in.method = method ? method : "";
        in.url = url ? url : "";
        in.host = Header(connection, "Host");
        in.origin = Header(connection, "Origin");
        in.referer = Header(connection, "Referer");
        in.contentType = Header(connection, "Content-Type");
        Mhd().get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectArgument, &in.query);
        // A body announced larger than the limit is refused before it is
        // read: the answer goes out at once and the connection closes.
        const std::string length = Header(connection, "Content-Length");
        // More than 12 characters counts as too large without being parsed. Text that is no number
        // reads as 0 and is left to the count below.
        if (!length.empty() && (length.size() > 12 || std::strtoull(length.c_str(), nullptr, 10) > kBodyLimit)) {
            in.tooLarge = true;
            pending->answered = true;
            return server->Send(connection, server->Answer(in));
        }
        return MHD_YES;
    }
    // The answer is already queued, so a later call must not queue a second one.
    if (pending->answered) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (*uploadSize) {
        if (pending->in.tooLarge || pending->in.body.size() + *uploadSize > kBodyLimit) {
            // A body sent without its length (chunked) is dropped from the
            // moment it passes the limit. The server takes no answer in the
            // middle of a body, so the rest is read and thrown away, and the
            // refusal goes out once the request has ended.
            *uploadSize = 0;
            // Swapping releases the memory, where clear() could keep it; this is needed only the
            // first time.
            if (!pending->in.tooLarge) std::string().swap(pending->in.body);
            pending->in.tooLarge = true;
            return MHD_YES;
        }
        pending->in.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    // A request without a body gets here on its second call.
    return server->Send(connection, server->Answer(pending->in));
}

// Runs when a request ends, answered or broken off, and is the one place that deletes its Pending.
void WebServer::Completed(void*, MHD_Connection*, void** state, int) {
    delete static_cast<Pending*>(*state);
    *state = nullptr;
}

}  // namespace quorvane
