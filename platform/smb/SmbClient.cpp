/*
 * Reaches files, free space and listings on network shares through function pointers bound from
 * libsmbclient at run time. A Session splits its credentials, takes the library's lock and then
 * reuses an idle context or makes a new one; the library calls back into Authenticate when it
 * needs the credentials. Session and File methods build a URL, hold the lock for their library
 * calls and turn failures into errno values. When a Session goes, its connections are purged and
 * its context returns to the idle pool. Files borrow their session's context, so they must be
 * destroyed before it.
 */
#include "platform/smb/SmbClient.h"

#include <dlfcn.h>
#include <libsmbclient.h>
#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/fs/PinnedLibrary.h"

namespace qv::smb {
namespace {

constexpr const char* kSoname = "libsmbclient.so.0";

// The types come from the header through decltype, which does not evaluate the functions and so
// creates no link dependency on the library. The pointers stay null until BindAll fills them.
struct Api {
    decltype(&::smbc_new_context) new_context = nullptr;
    decltype(&::smbc_init_context) init_context = nullptr;
    decltype(&::smbc_free_context) free_context = nullptr;
    decltype(&::smbc_setFunctionAuthDataWithContext) setAuth = nullptr;
    decltype(&::smbc_setOptionUserData) setUserData = nullptr;
    decltype(&::smbc_getOptionUserData) getUserData = nullptr;
    decltype(&::smbc_setOptionUseKerberos) setKerberos = nullptr;
    decltype(&::smbc_setOptionFallbackAfterKerberos) setFallback = nullptr;
    decltype(&::smbc_setOptionNoAutoAnonymousLogin) setNoAnonymous = nullptr;
    decltype(&::smbc_setOptionUseCCache) setCCache = nullptr;
    decltype(&::smbc_setTimeout) setTimeout = nullptr;
    decltype(&::smbc_setDebug) setDebug = nullptr;
    // The smbc_getFunction entries are getters: each returns the context's own function, which is
    // then called with that context again. Hence the double call, api->stat(context)(context,
    // ...).
    decltype(&::smbc_getFunctionStatVFS) statvfs = nullptr;
    decltype(&::smbc_getFunctionStat) stat = nullptr;
    decltype(&::smbc_getFunctionFstat) fstat = nullptr;
    decltype(&::smbc_getFunctionOpen) open = nullptr;
    decltype(&::smbc_getFunctionRead) read = nullptr;
    decltype(&::smbc_getFunctionLseek) lseek = nullptr;
    decltype(&::smbc_getFunctionClose) close = nullptr;
    decltype(&::smbc_getFunctionOpendir) opendir = nullptr;
    decltype(&::smbc_getFunctionReaddir) readdir = nullptr;
    decltype(&::smbc_getFunctionClosedir) closedir = nullptr;
    decltype(&::smbc_getFunctionGetxattr) getxattr = nullptr;
    decltype(&::smbc_getFunctionPurgeCachedServers) purge = nullptr;
};

// The library keeps process-wide state (its configuration, a stack of
// temporary memory) that is not safe to use from two threads at once: every
// call into it holds this lock.
std::timed_mutex& LibraryLock() {
    static std::timed_mutex lock;
    return lock;
}

// Holds the library's lock; a wait for it ends early when *stop is set (the
// run is stopping), and then held() is false.
class Hold {
public:
    // Tries for the lock in slices of 50 ms and looks at the flag after each failed try. A lock
    // that is free is therefore taken even when the flag is already set, and with a null flag the
    // wait has no end but the lock itself.
    explicit Hold(const std::atomic<bool>* stop) {
        while (!LibraryLock().try_lock_for(std::chrono::milliseconds(50)))
            if (stop && stop->load(std::memory_order_acquire)) return;
        held_ = true;
    }
    ~Hold() {
        if (held_) LibraryLock().unlock();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// Contexts whose sessions ended, their connections closed, kept for the
// next sessions: making a context costs a reading of the configuration and
// a little memory the library never gives back. Under LibraryLock; freed
// when this code is unloaded (the library itself stays mapped).
constexpr size_t kIdleContexts = 32;

// Declared ahead because the pool's destructor needs the bound functions.
const Api* Library();

struct IdlePool {
    std::vector<SMBCCTX*> contexts;
    // Session's constructor calls Library before it first touches the pool, so the library's
    // static object is built first and destroyed after this one. The bound functions are thus
    // still there when the remaining contexts are freed.
    ~IdlePool() {
        const Api* api = contexts.empty() ? nullptr : Library();
        for (SMBCCTX* context : contexts) api->free_context(context, 1);
    }
};

std::vector<SMBCCTX*>& IdleContexts() {
    static IdlePool pool;
    return pool.contexts;
}

// Each name must match its field by hand: the name is a run-time string, so the compiler cannot
// notice two that were swapped. A new Api field needs a line here, or it stays null.
void BindAll(qv::fs::SymbolBinder& bind, Api& api) {
    bind("smbc_new_context", api.new_context);
    bind("smbc_init_context", api.init_context);
    bind("smbc_free_context", api.free_context);
    bind("smbc_setFunctionAuthDataWithContext", api.setAuth);
    bind("smbc_setOptionUserData", api.setUserData);
    bind("smbc_getOptionUserData", api.getUserData);
    bind("smbc_setOptionUseKerberos", api.setKerberos);
    bind("smbc_setOptionFallbackAfterKerberos", api.setFallback);
    bind("smbc_setOptionNoAutoAnonymousLogin", api.setNoAnonymous);
    bind("smbc_setOptionUseCCache", api.setCCache);
    bind("smbc_setTimeout", api.setTimeout);
    bind("smbc_setDebug", api.setDebug);
    bind("smbc_getFunctionStatVFS", api.statvfs);
    bind("smbc_getFunctionStat", api.stat);
    bind("smbc_getFunctionFstat", api.fstat);
    bind("smbc_getFunctionOpen", api.open);
    bind("smbc_getFunctionRead", api.read);
    bind("smbc_getFunctionLseek", api.lseek);
    bind("smbc_getFunctionClose", api.close);
    bind("smbc_getFunctionOpendir", api.opendir);
    bind("smbc_getFunctionReaddir", api.readdir);
    bind("smbc_getFunctionClosedir", api.closedir);
    bind("smbc_getFunctionGetxattr", api.getxattr);
    bind("smbc_getFunctionPurgeCachedServers", api.purge);
}

// Never unmapped: the library keeps process-wide state to the end.
qv::fs::PinnedLibrary<Api>& TheLibrary() {
    static qv::fs::PinnedLibrary<Api> library(&SmbLibraryName, &BindAll);
    return library;
}

const Api* Library() {
    return TheLibrary().Get();
}

// The header keeps the context as void*, so that code including it does not need libsmbclient.h;
// this restores the type.
SMBCCTX* Context(void* context) { return static_cast<SMBCCTX*>(context); }

// Clearing a string leaves its old bytes in the buffer, so they are overwritten first.
// sodium_memzero is used because a plain memset of memory about to be dropped may be optimised
// away.
void Wipe(std::string& text) {
    if (!text.empty()) ::sodium_memzero(text.data(), text.size());
    text.clear();
}

// The library's callback: copies the session's credentials into its
// buffers (cut to them, always terminated).
void Authenticate(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                  int userSize, char* password, int passwordSize) {
    const Api* api = Library();
    if (!api) return;
    // The pointer set by the Session constructor. It is null once a session has given the context
    // back, and then the buffers are left as they are.
    const auto* secrets = static_cast<const Session::Secrets*>(api->getUserData(context));
    if (!secrets) return;
    auto put = [](char* out, int size, const std::string& text) {
        if (!out || size <= 0) return;
        // One byte is kept for the terminator: with a size of 5, "secret" is cut to "secr" and the
        // zero goes to out[4].
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    // Without a domain the workgroup the library has filled in stays, instead of being replaced by
    // an empty one.
    if (!secrets->domain.empty()) put(workgroup, workgroupSize, secrets->domain);
    put(user, userSize, secrets->user);
    put(password, passwordSize, secrets->password);
}

// Some failures may leave errno at 0, which callers would read as no error; the fallback then
// stands in. It depends on errno being cleared before the library call, or an older value would be
// reported.
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

const char* SmbLibraryName() {
    const char* name = std::getenv("QUORVANE_SMBCLIENT_LIBRARY");
    // A variable that is set but empty counts as unset.
    return name && *name ? name : kSoname;
}

bool SmbAvailable() { return Library() != nullptr; }

std::string LoadError() {
    return TheLibrary().error();
}

Session::Session(const Credentials& credentials, unsigned timeoutMs, const std::atomic<bool>* stop) : stop_(stop) {
    const Api* api = Library();
    if (!api) {
        error_ = ENOSYS;
        return;
    }
    // "DOMAIN\user" names the domain apart.
    const size_t slash = credentials.user.find('\\');
    if (slash != std::string::npos) {
        secrets_.domain = credentials.user.substr(0, slash);
        secrets_.user = credentials.user.substr(slash + 1);
    } else {
        secrets_.user = credentials.user;
    }
    secrets_.password = credentials.password;
    // Needed from here on for the idle pool as well as for the library calls.
    Hold hold(stop_);
    if (!hold.held()) {
        error_ = ECANCELED;
        return;
    }
    SMBCCTX* context = nullptr;
    std::vector<SMBCCTX*>& idle = IdleContexts();
    // An idle context keeps the options set when it was made, so only the credentials and the
    // time-out, which differ between sessions, are set again below.
    if (!idle.empty()) {
        context = idle.back();
        idle.pop_back();
    } else {
        context = api->new_context();
        if (!context) {
            error_ = ErrnoOr(ENOMEM);
            return;
        }
        api->setDebug(context, 0);
        // The callback and the logon options go in before init_context. With Kerberos, its
        // fallback and the credential cache off and automatic anonymous logon refused, the
        // callback's answers decide the logon.
        api->setAuth(context, Authenticate);
        api->setKerberos(context, 0);
        api->setFallback(context, 0);
        api->setCCache(context, 0);
        api->setNoAnonymous(context, 1);
        errno = 0;
        if (!api->init_context(context)) {
            error_ = ErrnoOr(EINVAL);
            // The context was never initialised and has no connections, so it is freed without a
            // forced shutdown and does not enter the pool.
            api->free_context(context, 0);
            return;
        }
    }
    // The context keeps the address of this session's member, not a copy. That holds because a
    // Session can be neither copied nor moved, and the destructor takes the address out again.
    api->setUserData(context, &secrets_);
    // In milliseconds; a time-out of 0 is replaced by 20 seconds.
    api->setTimeout(context, static_cast<int>(timeoutMs ? timeoutMs : 20000));
    // Set last, so ok() is true only for a context that is fully set up.
    context_ = context;
}

Session::~Session() {
    if (context_) {
        const Api* api = Library();
        SMBCCTX* context = Context(context_);
        // Waits for the lock whatever the stop flag says, because the context has to be cleaned up
        // and handed on even when the run is stopping.
        Hold hold(nullptr);
        // Closes every connection the session made; the context forgets the
        // credentials.
        api->purge(context)(context);
        // Must come before the secrets are wiped and destroyed, or a pooled context would point at
        // a dead session.
        api->setUserData(context, nullptr);
        std::vector<SMBCCTX*>& idle = IdleContexts();
        // At most 32 contexts wait in the pool; one that comes back while it is full is freed,
        // with its shutdown forced.
        if (idle.size() < kIdleContexts) {
            idle.push_back(context);
        } else {
            api->free_context(context, 1);
        }
    }
    Wipe(secrets_.password);
    Wipe(secrets_.user);
    Wipe(secrets_.domain);
}

// The result is free units times sector size times sectors per unit: 1000 free units with a block
// size of 512 and a fragment size of 8 give 4,096,000 bytes. A fragment size of 0 counts as 1, so
// the product does not collapse to zero.
bool Session::FreeBytes(const SharePath& path, uint64_t* freeBytes, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    if (!context_ || !freeBytes) {
        *error = context_ ? EINVAL : error_;
        return false;
    }
    const Api* api = Library();
    const std::string url = SmbUrl(path);
    struct statvfs fs {};
    Hold hold(stop_);
    if (!hold.held()) {
        *error = ECANCELED;
        return false;
    }
    errno = 0;
    if (api->statvfs(Context(context_))(Context(context_), const_cast<char*>(url.c_str()), &fs) != 0) {
        *error = ErrnoOr(EIO);
        return false;
    }
    // The library gives the sector size as the block size and the sectors
    // per allocation unit as the fragment size: free units times both.
    const uint64_t sectors = fs.f_frsize ? fs.f_frsize : 1;
    *freeBytes = static_cast<uint64_t>(fs.f_bfree) * fs.f_bsize * sectors;
    return true;
}

bool Session::Stat(const SharePath& path, FileInfo* info, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    if (!context_ || !info) {
        *error = context_ ? EINVAL : error_;
        return false;
    }
    const Api* api = Library();
    const std::string url = SmbUrl(path);
    struct stat st {};
    Hold hold(stop_);
    if (!hold.held()) {
        *error = ECANCELED;
        return false;
    }
    errno = 0;
    if (api->stat(Context(context_))(Context(context_), url.c_str(), &st) != 0) {
        *error = ErrnoOr(EIO);
        return false;
    }
    *info = FileInfo{};
    info->size = static_cast<uint64_t>(st.st_size);
    info->modSeconds = st.st_mtim.tv_sec;
    info->modNanoseconds = st.st_mtim.tv_nsec;
    info->directory = S_ISDIR(st.st_mode);
    // The creation time is an attribute of its own ("%lu" seconds).
    char text[64] = "";
    // A failure here does not fail the call: createSeconds keeps its 0. The size passed is 63, one
    // less than the buffer, which leaves room for the terminator that strtoll needs.
    const int n = api->getxattr(Context(context_))(Context(context_), url.c_str(), "system.dos_attr.create_time", text,
                                                   sizeof text - 1);
    if (n >= 0) {
        text[sizeof text - 1] = '\0';
        info->createSeconds = std::strtoll(text, nullptr, 10);
    }
    return true;
}

std::unique_ptr<File> Session::OpenForReading(const SharePath& path, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    if (!context_) {
        *error = error_;
        return nullptr;
    }
    const Api* api = Library();
    const std::string url = SmbUrl(path);
    Hold hold(stop_);
    if (!hold.held()) {
        *error = ECANCELED;
        return nullptr;
    }
    errno = 0;
    SMBCFILE* handle = api->open(Context(context_))(Context(context_), url.c_str(), O_RDONLY, 0);
    if (!handle) {
        *error = ErrnoOr(EIO);
        return nullptr;
    }
    // File's constructor is private and open to Session as a friend, which std::make_unique is
    // not; hence the plain new.
    return std::unique_ptr<File>(new File(*this, handle));
}

bool Session::TestConnection(const SharePath& server, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    if (!context_) {
        *error = error_;
        return false;
    }
    const Api* api = Library();
    SharePath root = server;
    root.share.clear();
    root.rest.clear();
    // Listing the server's shares is a connection to its IPC$ share.
    const std::string url = SmbUrl(root);
    Hold hold(stop_);
    if (!hold.held()) {
        *error = ECANCELED;
        return false;
    }
    errno = 0;
    SMBCFILE* dir = api->opendir(Context(context_))(Context(context_), url.c_str());
    if (!dir) {
        *error = ErrnoOr(EIO);
        return false;
    }
    api->closedir(Context(context_))(Context(context_), dir);
    return true;
}

// Takes a ready URL rather than a SharePath, since a workgroup or the whole network has no share
// path. Entries are added to what the vector already holds.
bool Session::List(const std::string& url, std::vector<BrowseEntry>* entries, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    *error = 0;
    if (!context_ || !entries) {
        *error = context_ ? EINVAL : error_;
        return false;
    }
    const Api* api = Library();
    Hold hold(stop_);
    if (!hold.held()) {
        *error = ECANCELED;
        return false;
    }
    errno = 0;
    SMBCFILE* dir = api->opendir(Context(context_))(Context(context_), url.c_str());
    if (!dir) {
        *error = ErrnoOr(EIO);
        return false;
    }
    for (;;) {
        // A null entry means either the end or an error, and only errno tells them apart, so it is
        // cleared before each read. The function returns true in both cases; a caller that needs
        // the whole list must also check *error for 0.
        errno = 0;
        const struct smbc_dirent* entry = api->readdir(Context(context_))(Context(context_), dir);
        if (!entry) {
            *error = errno;
            break;
        }
        BrowseEntry out;
        switch (entry->smbc_type) {
            case SMBC_WORKGROUP: out.kind = EntryKind::kWorkgroup; break;
            case SMBC_SERVER: out.kind = EntryKind::kServer; break;
            case SMBC_FILE_SHARE:
            case SMBC_PRINTER_SHARE:
            case SMBC_COMMS_SHARE:
            case SMBC_IPC_SHARE: out.kind = EntryKind::kShare; break;
            default: out.kind = EntryKind::kOther; break;
        }
        // The copy stops at the first zero byte or at the given length, whichever comes first; a
        // length of 0 is taken as not given, and 4096 becomes the limit.
        out.name.assign(entry->name, ::strnlen(entry->name, entry->namelen ? entry->namelen : 4096));
        if (entry->comment && entry->commentlen > 0)
            out.comment.assign(entry->comment, ::strnlen(entry->comment, entry->commentlen));
        entries->push_back(std::move(out));
    }
    api->closedir(Context(context_))(Context(context_), dir);
    return true;
}

File::~File() {
    const Api* api = Library();
    // No stop flag here: the handle must be closed even when the run is stopping. The context is
    // still valid because the session outlives the file.
    Hold hold(nullptr);
    api->close(Context(session_.context_))(Context(session_.context_), static_cast<SMBCFILE*>(handle_));
}

ssize_t File::ReadAt(void* buffer, size_t size, uint64_t offset) {
    const Api* api = Library();
    SMBCCTX* context = Context(session_.context_);
    auto* handle = static_cast<SMBCFILE*>(handle_);
    Hold hold(session_.stop_);
    if (!hold.held()) {
        errno = ECANCELED;
        return -1;
    }
    // position_ mirrors the handle's own offset, so sequential reads need no seek. After 7000
    // bytes read at 0, a read at 7000 goes straight on, while one at 0 seeks first. A failed seek
    // leaves position_ as it was.
    if (offset != position_) {
        errno = 0;
        if (api->lseek(context)(context, handle, static_cast<off_t>(offset), SEEK_SET) < 0) return -1;
        position_ = offset;
    }
    errno = 0;
    const ssize_t got = api->read(context)(context, handle, buffer, size);
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
}

// Asks about the open handle, not the path. It does not fetch the creation time, so createSeconds
// is 0 here, unlike in Session::Stat. The info pointer must not be null.
bool File::Stat(FileInfo* info, int* error) {
    int ignored = 0;
    if (!error) error = &ignored;
    const Api* api = Library();
    SMBCCTX* context = Context(session_.context_);
    struct stat st {};
    Hold hold(session_.stop_);
    if (!hold.held()) {
        *error = ECANCELED;
        return false;
    }
    errno = 0;
    if (api->fstat(context)(context, static_cast<SMBCFILE*>(handle_), &st) != 0) {
        *error = ErrnoOr(EIO);
        return false;
    }
    *info = FileInfo{};
    info->size = static_cast<uint64_t>(st.st_size);
    info->modSeconds = st.st_mtim.tv_sec;
    info->modNanoseconds = st.st_mtim.tv_nsec;
    info->directory = S_ISDIR(st.st_mode);
    return true;
}

}  // namespace qv::smb
