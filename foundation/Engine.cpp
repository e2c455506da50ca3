/*
 * Runs the life of an engine: which one is current, the client slots it hands out, what a
 * registration reads, and the release of shared resources once no slot is taken. The layers above
 * are reached through the function pointers of TheLayerHooks(), each tested for null before its
 * call. Realtime updates and report steps take over the progress slots at their Begin and hand
 * them back to the idle callback at their End, so the two must be paired.
 */
#include "foundation/Engine.h"

#include <dirent.h>
#include <cstring>
#include <sys/stat.h>

#include "foundation/LayerHooks.h"
#include "foundation/MailSettings.h"
#include "foundation/UtilityHooks.h"
#include "platform/fs/Path.h"
#include "platform/odbc/OdbcLibrary.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Constructed at the first call, which also runs the wireEngine hook; a hook set later does not
// reach this engine.
Engine& LibraryEngine() {
    static Engine engine;
    return engine;
}

using qv::text::EndsWithNoCase;

}  // namespace

Engine* gCurrentEngine = nullptr;

Engine& MakeLibraryEngineCurrent() {
    // The library's engine is made on first use and then stays current (a
    // ScopedEngine puts it back), so that the usual TheEngine() is one load.
    if (gCurrentEngine == nullptr) gCurrentEngine = &LibraryEngine();
    return *gCurrentEngine;
}

// Does not own the engine, which must outlive the scope. The previous pointer may be null;
// restoring it lets the next TheEngine() make the library's engine current. Nested scopes have to
// end in reverse order.
ScopedEngine::ScopedEngine(Engine& engine) : previous_(gCurrentEngine) {
    gCurrentEngine = &engine;
}

ScopedEngine::~ScopedEngine() {
    gCurrentEngine = previous_;
}

Engine::Engine() {
    if (auto wire = TheLayerHooks().wireEngine) wire(*this);
}

Engine::~Engine() {
    // The latest made goes first, so a state can still use those made before it. Destructors of
    // states should call FindState, not State: making a new state here would change the vectors
    // being walked.
    for (auto index = stateOrder_.rbegin(); index != stateOrder_.rend(); ++index) states_[*index].reset();
}

// One counter serves all engines, so a type has the same index in each of them and states_ may
// contain empty places.
size_t Engine::NextStateIndex() {
    static std::atomic<size_t> next{0};
    return next++;
}

void Engine::InstallUtilityHooks() {
    // The foundation's small utilities reach the engine through these once it
    // is registered (before, they use their own defaults and keep nothing);
    // each asks the current engine at the time of the call.
    UtilityHooks& hooks = utilities_;
    hooks.loadResourceString = [](uint16_t id) { return LoadResourceString(id); };
    hooks.moduleIniPath = [] { return TheEngine().ModuleIniPath(); };
    hooks.systemDateSettings = [] {
        const DateSettings& dates = TheEngine().Dates();
        SystemDateSettings system;
        system.order = dates.SystemDateOrder;
        system.dateSeparator = dates.SystemDateSeparator;
        system.timeSeparator = dates.SystemTimeSeparator;
        return system;
    };
    hooks.displayError = [](const char* title, const char* message) { ShowReportError(title, message); };
}

uint16_t Engine::InitApplicationPath(const char* path) {
    // A null path means the folder of the engine's own module.
    size_t length = path ? applicationFolder_.SetFromPath(path) : applicationFolder_.SetFromOwnModule();
    return static_cast<uint16_t>(length);
}

std::string Engine::EnsureBaseIniPath() {
    if (applicationFolder_.empty()) applicationFolder_.SetFromOwnModule();
    return BaseIniPath();
}

// The date settings are left out on purpose of the life cycle: they are read at the first
// registration and then stay fixed.
void Engine::NotifyIniFileChanged() {
    ReadTransferSettings(settings_, BaseIniPath(), ModuleIniPath());
    if constexpr (Flavor::kStream) ReadMailSettings(State<MailSettings>(), BaseIniPath());
}

int Engine::LiveRegistrations() const {
    int count = 0;
    for (const ClientSlot& slot : clientSlots_) count += slot.InUse != 0;
    return count;
}

void Engine::FirstRegistration() {
    hostTexts_.Clear();
    dates_ = ReadDateSettings(ModuleIniPath());
    for (ClientSlot& slot : clientSlots_) slot = ClientSlot{};
    registeredOnce_ = true;
}

uint16_t Engine::Register(const Registration& args) {
    if (!args.dataFolder) return kFailure16;
    std::string dataFolder = args.dataFolder;
    // The slash is added before the length test, so the limit covers it. An empty folder stays
    // empty, which DeleteDownloadLists relies on.
    if (!dataFolder.empty() && dataFolder.back() != '/' && dataFolder.back() != '\\') dataFolder += '/';
    if (dataFolder.size() > kMaxDataFolder) return kFailure16;

    // Has to come before FirstRegistration, which builds the module INI path from the application
    // folder.
    EnsureBaseIniPath();
    if (!registeredOnce_) FirstRegistration();

    // A free slot first: a registration that cannot be served changes
    // nothing that the registrations already open rely on.
    int slot = -1;
    // The loop condition stops at the first free slot: with 0 and 1 taken, slot becomes 2.
    for (int i = 0; i < kClientSlots && slot < 0; ++i)
        if (!clientSlots_[i].InUse) slot = i;
    if (slot < 0) return kFailure16;

    // From here on the values of this registration replace those of earlier ones, even if a later
    // step fails. The slot itself is marked taken only after AcpRegister succeeds, so a failure
    // uses none up.
    impersonationToken_ = args.impersonationToken;
    glpfnDisplayReportError = args.displayError;
    resourceModule_ = args.stringFile ? args.stringFile : "";
    hostTexts_.SetStringFile(resourceModule_);
    InstallUtilityHooks();

    std::string moduleIni = ModuleIniPath();
    ReadRegistrationSettings(settings_, moduleIni);
    ReadDNSQueueSize(settings_, moduleIni);
    // A missing hook counts as success.
    if (auto prepare = TheLayerHooks().prepareRegistration)
        if (!prepare(*this)) return kFailure16;

    ClientSlot& client = clientSlots_[slot];
    client.Tag = args.tag;
    uint16_t netResult = AcpRegister(args.idle, args.netResult);
    client.NetResult = netResult;
    if (netResult == kFailure16) return kFailure16;
    client.InUse = 1;
    dataFolder_ = std::move(dataFolder);

    // Needs the string file set above. The version goes up after all three labels are in place, so
    // a copy that compares versions sees the whole set.
    defaultOrgType_ = hostTexts_.LoadString(kDefaultOrgTypeTextId);
    defaultDomain_ = hostTexts_.LoadString(kDefaultDomainTextId);
    defaultCountry_ = hostTexts_.LoadString(kDefaultCountryTextId);
    ++defaultLabelsVersion_;
    return static_cast<uint16_t>(slot);
}

void Engine::DeRegister(uint32_t argument) {
    uint16_t slot = static_cast<uint16_t>(argument & 0xFFFF);
    // A number outside the slots, such as the 0xFFFF of a failed Register, frees nothing, but the
    // test for remaining registrations still runs.
    if (slot < kClientSlots) clientSlots_[slot].InUse = 0;
    // The process-wide resources serve every open registration; they go when
    // the last one ends.
    if (LiveRegistrations() == 0) ReleaseProcessResources();
}

void Engine::ReleaseProcessResources() {
    if (settings_.FTPDownload != kFTPDownloadDetect) DeleteDownloadLists();
    hostTexts_.Clear();
    AcpDeRegister();
    // What the layers above release may still talk to ODBC (a loaded log
    // table): the library goes after them.
    if (auto release = TheLayerHooks().releaseRegistration) release(*this);
    qv::odbc::FreeODBCLibrary();
}

void Engine::DeleteDownloadLists() {
    auto deleteList = TheLayerHooks().deleteDownloadList;
    // An empty data folder would mean whatever the current folder is; the
    // engine deletes nothing there.
    if (!deleteList || dataFolder_.empty()) return;
    // The resolved form may lack its final slash, which the joining of names below needs.
    std::string folder = qv::fs::ResolvePath(dataFolder_);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Names are gathered first and deleted after closedir, so the folder does not change while it
    // is being read.
    std::vector<std::string> lists;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        struct stat st;
        // stat follows links, so a link to a regular file counts, while a folder named like a list
        // is passed over.
        if (EndsWithNoCase(name, ".dir") && ::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            lists.push_back(folder + name);
    }
    ::closedir(dir);
    for (const std::string& list : lists) deleteList(list.c_str());
}

uint16_t Engine::AcpRegister(ZAN_IdleFn idle, int32_t* netResult) {
    bool netFailed = false;
    // A null netResult means the client did not ask for the network: nothing is loaded and
    // netLibLoaded_ keeps its value.
    if (netResult) {
        auto load = TheLayerHooks().loadNetwork;
        int loaded = load ? load() : 1;
        *netResult = loaded;
        netLibLoaded_ = loaded;
        netFailed = loaded == 0;
    }
    progress_.RealtimeProgressCallback = nullptr;
    progress_.PercentCallback = nullptr;
    progress_.IdleCallback = idle;
    // The saved copy is what ProgressBackToIdle restores after an update or report step has
    // emptied the idle slot.
    progress_.SavedIdleCallback = progress_.IdleCallback;
    // The streaming-media engine cannot serve a client without its network.
    if constexpr (Flavor::kStream)
        if (netFailed) return kFailure16;
    // In the other flavors a failed network load still registers the client, which learns of it
    // through *netResult.
    return 0;
}

void Engine::AcpDeRegister() {
    if (auto release = TheLayerHooks().releaseLibraries) release();
    netLibLoaded_ = 0;
}

int32_t Engine::AbortRealtimeAnalysis(ZAN_AbortDoneFn done) {
    abortFlag_ = 1;
    // The callback is kept only while an update runs, since EndRealtimeUpdate is what calls it.
    // The flag above is set in either case.
    if (runningRealtimeUpdates_ > 0) abortDoneCallback_ = done;
    return runningRealtimeUpdates_;
}

void Engine::BeginRealtimeUpdate(ZAN_RealtimeProgressFn callback) {
    ++runningRealtimeUpdates_;
    // An abort asked for before this update must not stop it.
    abortFlag_ = 0;
    progress_.PercentCallback = nullptr;
    progress_.IdleCallback = nullptr;
    progress_.RealtimeProgressCallback = callback;
}

void Engine::EndRealtimeUpdate() {
    abortFlag_ = 0;
    ProgressBackToIdle();
    if (auto close = TheLayerHooks().closeResultsDatabase) close();
    if (ZAN_AbortDoneFn done = abortDoneCallback_) {
        // Emptied before the call, so that a new callback set from inside done() is not wiped out.
        // The running count drops only afterwards, so done() still sees this update counted.
        abortDoneCallback_ = nullptr;
        done();
    }
    // The test keeps an End without its Begin from taking the count below zero.
    if (runningRealtimeUpdates_ > 0) --runningRealtimeUpdates_;
}

void Engine::BeginReportStep(ZAN_PercentFn callback) {
    progress_.RealtimeProgressCallback = nullptr;
    progress_.IdleCallback = nullptr;
    progress_.PercentCallback = callback;
}

void Engine::EndReportStep() { ProgressBackToIdle(); }

void Engine::ProgressBackToIdle() {
    progress_.RealtimeProgressCallback = nullptr;
    progress_.PercentCallback = nullptr;
    progress_.IdleCallback = progress_.SavedIdleCallback;
}

void Engine::ReplaceDefaultLabels(std::string domain, std::string orgType, std::string country) {
    defaultDomain_ = std::move(domain);
    defaultOrgType_ = std::move(orgType);
    defaultCountry_ = std::move(country);
    ++defaultLabelsVersion_;
}

ZAN_NAMESPACE_END
