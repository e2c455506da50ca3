#include "platform/snmp/Snmp.h"

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/snmp/NetSnmp.h"
#include "platform/snmp/SnmpValues.h"
#include "platform/trace/Trace.h"

namespace qv::snmp {
namespace {

std::once_flag g_bindOnce;
std::atomic<bool> g_available{false};
// Whether the library's messages are handed to this module (the caller
// holds the library lock).
bool g_tracing = false;

int LogToTrace(int, int, void*, void* data) {
    const auto* message = static_cast<const snmp_log_message*>(data);
    if (message && message->msg) qvTrace("snmp: %s", message->msg);
    return 0;
}

// The library's messages go to the trace sink through a handler of its own
// (made once per process, found again by its name after this module was
// loaded anew) and this module's function, which Release takes back before
// the module may be unloaded. With a handler in place the library never
// writes to stderr.
void StartTracing() {
    if (g_tracing) return;
    netsnmp_log_handler* handler = NetSnmp().find_loghandler("quorvane");
    if (!handler) {
        handler = NetSnmp().register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_WARNING);
        if (handler) handler->token = strdup("quorvane");
    }
    if (!handler) return;
    NetSnmp().enable_this_loghandler(handler);
    NetSnmp().register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, LogToTrace, nullptr);
    g_tracing = true;
}

void BindOnce() {
    std::lock_guard<std::mutex> library(LibraryLock());
    // The library is opened here and stays loaded for the life of the
    // process, also when the module that bound it is unloaded: its state is
    // set up once (a second set-up does nothing) and its memory stays its own.
    if (!LoadNetSnmp()) {
        qvTrace("snmp: %s; SNMP is not available", NetSnmpLoadError().c_str());
        return;
    }
    // Nothing of the machine's or the user's configuration is read, no state
    // file is loaded or saved, and no MIB trouble is reported: identifiers
    // are numeric.
    NetSnmp().ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    NetSnmp().ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    NetSnmp().ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    NetSnmp().ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    NetSnmp().ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
    NetSnmp().ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    NetSnmp().ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT, NETSNMP_OID_OUTPUT_NUMERIC);
    NetSnmp().ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "");
    NetSnmp().disable_log();
    StartTracing();
    NetSnmp().init_snmp("quorvane");
    // The library answers identifiers only with its tree in place.
    oid probe[MAX_OID_LEN];
    size_t length = MAX_OID_LEN;
    g_available = NetSnmp().read_objid(".1.3.6.1", probe, &length) != 0;
    if (!g_available) qvTrace("snmp: the library cannot read object identifiers; SNMP is not available");
}

struct Pending {
    bool done = false;
    GetResult result;
};

int OnAnswer(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
    auto* pending = static_cast<Pending*>(magic);
    // A retry sent after a try timed out: the wait goes on.
    if (operation == NETSNMP_CALLBACK_OP_RESEND) return 1;
    pending->done = true;
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu) {
        if (pdu->errstat != SNMP_ERR_NOERROR) {
            pending->result.status = GetStatus::kErrorStatus;
            pending->result.errorStatus = pdu->errstat;
        } else if (!pdu->variables) {
            pending->result.status = GetStatus::kFailed;
        } else {
            pending->result.status = GetStatus::kOk;
            ReadValue(*pdu->variables, &pending->result.value);
        }
    } else if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        pending->result.status = GetStatus::kNoResponse;
    } else {
        pending->result.status = GetStatus::kFailed;
    }
    return 1;
}

// Closes the session on every path.
struct SessionCloser {
    void* session;
    ~SessionCloser() {
        if (!session) return;
        std::lock_guard<std::mutex> library(LibraryLock());
        NetSnmp().sess_close(session);
    }
};

}  // namespace

bool Bind() {
    std::call_once(g_bindOnce, BindOnce);
    if (!g_available) return false;
    std::lock_guard<std::mutex> library(LibraryLock());
    StartTracing();
    return true;
}

void Release() {
    std::lock_guard<std::mutex> library(LibraryLock());
    if (!g_tracing) return;
    NetSnmp().unregister_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, LogToTrace, nullptr, 1);
    g_tracing = false;
}

bool Available() { return g_available; }

bool ParseOid(const std::string& text, Oid* out) {
    out->clear();
    if (!g_available || text.empty() || text.find_first_not_of(" \t") == std::string::npos) return false;
    oid parsed[MAX_OID_LEN];
    size_t length = MAX_OID_LEN;
    {
        std::lock_guard<std::mutex> library(LibraryLock());
        if (!NetSnmp().read_objid(text.c_str(), parsed, &length) || length == 0) return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (parsed[i] > 0xFFFFFFFFul) return false;
        out->push_back(static_cast<uint32_t>(parsed[i]));
    }
    return true;
}

std::string OidText(const Oid& value) {
    if (!g_available || value.empty() || value.size() > MAX_OID_LEN) return DottedOid(value);
    oid parts[MAX_OID_LEN];
    std::copy(value.begin(), value.end(), parts);
    char text[MAX_OID_LEN * 12];
    std::lock_guard<std::mutex> library(LibraryLock());
    if (NetSnmp().snprint_objid(text, sizeof text, parts, value.size()) <= 0) return DottedOid(value);
    return text;
}

std::string DottedOid(const Oid& value) {
    std::string text;
    text.reserve(value.size() * 4);
    char part[16];
    for (uint32_t component : value) {
        part[0] = '.';
        const auto end = std::to_chars(part + 1, part + sizeof part, component).ptr;
        text.append(part, static_cast<size_t>(end - part));
    }
    return text;
}

GetResult Get(const GetRequest& request) {
    GetResult none;
    none.status = GetStatus::kNoSession;
    if (!g_available || request.oid.empty() || request.oid.size() > MAX_OID_LEN) {
        if (g_available) none.status = GetStatus::kFailed;
        return none;
    }
    Pending pending;
    netsnmp_session settings;
    NetSnmp().sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    std::string peer = request.peer;
    settings.peername = peer.data();
    std::string community = request.community;
    settings.community = reinterpret_cast<u_char*>(community.data());
    settings.community_len = community.size();
    settings.timeout = static_cast<long>(std::max(1, request.timeoutMs)) * 1000L;
    settings.retries = std::max(0, request.retries);
    SessionCloser session{nullptr};
    netsnmp_transport* transport = nullptr;
    {
        std::lock_guard<std::mutex> library(LibraryLock());
        session.session = NetSnmp().sess_open(&settings);
        if (!session.session) return none;
        transport = NetSnmp().sess_transport(session.session);
        if (!transport || transport->sock < 0) return none;
        netsnmp_pdu* pdu = NetSnmp().pdu_create(SNMP_MSG_GET);
        if (!pdu) return none;
        oid name[MAX_OID_LEN];
        std::copy(request.oid.begin(), request.oid.end(), name);
        NetSnmp().add_null_var(pdu, name, request.oid.size());
        if (!NetSnmp().sess_async_send(session.session, pdu, OnAnswer, &pending)) {
            NetSnmp().free_pdu(pdu);
            GetResult failed;
            failed.status = GetStatus::kFailed;
            return failed;
        }
    }
    // The library's synchronous wait, in steps of at most 100 ms so that a
    // stop ends it; the lock is held only while the library works.
    const int sock = transport->sock;
    while (!pending.done) {
        if (request.stop && request.stop->load(std::memory_order_acquire)) {
            GetResult stopped;
            stopped.status = GetStatus::kNoResponse;
            return stopped;
        }
        int fds = 0;
        int block = 0;
        timeval due{};
        {
            std::lock_guard<std::mutex> library(LibraryLock());
            netsnmp_large_fd_set set;
            NetSnmp().large_fd_set_init(&set, sock + 1);
            NetSnmp().sess_select_info2(session.session, &fds, &set, &due, &block);
            NetSnmp().large_fd_set_cleanup(&set);
        }
        long waitMs = block ? 100 : due.tv_sec * 1000L + (due.tv_usec + 999) / 1000;
        waitMs = std::clamp(waitMs, 0L, 100L);
        pollfd ready{sock, POLLIN, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(waitMs));
        if (n < 0 && errno != EINTR) {
            GetResult failed;
            failed.status = GetStatus::kFailed;
            return failed;
        }
        std::lock_guard<std::mutex> library(LibraryLock());
        if (n > 0) {
            netsnmp_large_fd_set readable;
            NetSnmp().large_fd_set_init(&readable, sock + 1);
            NetSnmp().large_fd_setfd(sock, &readable);
            NetSnmp().sess_read2(session.session, &readable);
            NetSnmp().large_fd_set_cleanup(&readable);
        } else if (n == 0) {
            NetSnmp().sess_timeout(session.session);
        }
    }
    return pending.result;
}

}  // namespace qv::snmp
