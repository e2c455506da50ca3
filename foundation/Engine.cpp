#include "foundation/Engine.h"

#include <dirent.h>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "foundation/LayerHooks.h"
#include "foundation/UtilityHooks.h"
#include "platform/fs/Path.h"
#include "platform/odbc/OdbcLibrary.h"

ZAN_NAMESPACE_BEGIN

namespace {

Engine* current = nullptr;

Engine& LibraryEngine() {
    static Engine engine;
    return engine;
}

bool EndsWithNoCase(const std::string& text, const char* tail) {
    size_t length = std::strlen(tail);
    return text.size() >= length && ::strcasecmp(text.c_str() + text.size() - length, tail) == 0;
}

}  // namespace

Engine& TheEngine() {
    return current ? *current : LibraryEngine();
}

ScopedEngine::ScopedEngine(Engine& engine) : previous_(current) {
    current = &engine;
}

ScopedEngine::~ScopedEngine() {
    current = previous_;
}

Engine::Engine() = default;

Engine::~Engine() {
    for (auto index = stateOrder_.rbegin(); index != stateOrder_.rend(); ++index) states_[*index].reset();
}

size_t Engine::NextStateIndex() {
    static std::atomic<size_t> next{0};
    return next++;
}

void Engine::InstallUtilityHooks() {
    // The foundation's small utilities reach the engine through these once it
    // is registered (before, they use their own defaults and keep nothing);
    // each asks the library's engine at the time of the call.
    UtilityHooks& hooks = TheUtilityHooks();
    hooks.loadResourceString = [](uint16_t id) { return LoadResourceString(id); };
    hooks.moduleIniPath = [] { return TheEngine().ModuleIniPath(); };
    hooks.systemDateSettings = [] {
        const DateSettings& dates = TheEngine().dates;
        SystemDateSettings system;
        system.order = dates.SystemDateOrder;
        system.dateSeparator = dates.SystemDateSeparator;
        system.timeSeparator = dates.SystemTimeSeparator;
        return system;
    };
    hooks.displayError = [](const char* title, const char* message) { ShowReportError(title, message); };
}

uint16_t Engine::InitApplicationPath(const char* path) {
    size_t length = path ? applicationFolder.SetFromPath(path) : applicationFolder.SetFromOwnModule();
    return static_cast<uint16_t>(length);
}

std::string Engine::EnsureBaseIniPath() {
    if (applicationFolder.empty()) applicationFolder.SetFromOwnModule();
    return BaseIniPath();
}

void Engine::NotifyIniFileChanged() {
    ReadTransferSettings(settings, BaseIniPath(), ModuleIniPath());
}

int Engine::LiveRegistrations() const {
    int count = 0;
    for (const ClientSlot& slot : clientSlots) count += slot.InUse != 0;
    return count;
}

void Engine::FirstRegistration() {
    hostTexts.Clear();
    dates = ReadDateSettings(ModuleIniPath());
    for (ClientSlot& slot : clientSlots) slot = ClientSlot{};
    registeredOnce_ = true;
}

uint16_t Engine::Register(const Registration& args) {
    if (!args.dataFolder) return kFailure16;
    std::string dataFolder = args.dataFolder;
    if (!dataFolder.empty() && dataFolder.back() != '/' && dataFolder.back() != '\\') dataFolder += '/';
    if (dataFolder.size() > kMaxDataFolder) return kFailure16;

    EnsureBaseIniPath();
    if (!registeredOnce_) FirstRegistration();

    // A free slot first: a registration that cannot be served changes
    // nothing that the registrations already open rely on.
    int slot = -1;
    for (int i = 0; i < kClientSlots && slot < 0; ++i)
        if (!clientSlots[i].InUse) slot = i;
    if (slot < 0) return kFailure16;

    ImpersonationToken = args.impersonationToken;
    glpfnDisplayReportError = args.displayError;
    ResourceModule = args.stringFile ? args.stringFile : "";
    hostTexts.SetStringFile(ResourceModule);
    InstallUtilityHooks();

    std::string moduleIni = ModuleIniPath();
    ReadRegistrationSettings(settings, moduleIni);
    ReadDNSQueueSize(settings, moduleIni);
    if (auto prepare = TheLayerHooks().prepareRegistration)
        if (!prepare(*this)) return kFailure16;

    ClientSlot& client = clientSlots[slot];
    client.Tag = args.tag;
    uint16_t netResult = AcpRegister(args.idle, args.netResult);
    client.NetResult = netResult;
    if (netResult == kFailure16) return kFailure16;
    client.InUse = 1;
    DataFolder = std::move(dataFolder);

    DefaultOrgType = hostTexts.LoadString(kDefaultOrgTypeTextId);
    DefaultDomain = hostTexts.LoadString(kDefaultDomainTextId);
    DefaultCountry = hostTexts.LoadString(kDefaultCountryTextId);
    return static_cast<uint16_t>(slot);
}

void Engine::DeRegister(uint32_t argument) {
    uint16_t slot = static_cast<uint16_t>(argument & 0xFFFF);
    if (slot < kClientSlots) clientSlots[slot].InUse = 0;
    // The process-wide resources serve every open registration; they go when
    // the last one ends.
    if (LiveRegistrations() == 0) ReleaseProcessResources();
}

void Engine::ReleaseProcessResources() {
    if (settings.FTPDownload != kFTPDownloadDetect) DeleteDownloadLists();
    hostTexts.Clear();
    qv::odbc::FreeODBCLibrary();
    AcpDeRegister();
    if (auto release = TheLayerHooks().releaseRegistration) release(*this);
}

void Engine::DeleteDownloadLists() {
    auto deleteList = TheLayerHooks().deleteDownloadList;
    // An empty data folder would mean whatever the current folder is; the
    // engine deletes nothing there.
    if (!deleteList || DataFolder.empty()) return;
    std::string folder = qv::fs::ResolvePath(DataFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> lists;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        struct stat st;
        if (EndsWithNoCase(name, ".dir") && ::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            lists.push_back(folder + name);
    }
    ::closedir(dir);
    for (const std::string& list : lists) deleteList(list.c_str());
}

uint16_t Engine::AcpRegister(ZAN_IdleFn idle, int32_t* netResult) {
    bool netFailed = false;
    if (netResult) {
        auto load = TheLayerHooks().loadNetwork;
        int loaded = load ? load() : 1;
        *netResult = loaded;
        NetLibLoaded = loaded;
        netFailed = loaded == 0;
    }
    progress.RealtimeProgressCallback = nullptr;
    progress.PercentCallback = nullptr;
    progress.IdleCallback = idle;
    progress.SavedIdleCallback = progress.IdleCallback;
    // The streaming-media engine cannot serve a client without its network.
    if constexpr (Flavor::kStream)
        if (netFailed) return kFailure16;
    return 0;
}

void Engine::AcpDeRegister() {
    if (auto release = TheLayerHooks().releaseLibraries) release();
    NetLibLoaded = 0;
}

int32_t Engine::AbortRealtimeAnalysis(ZAN_AbortDoneFn done) {
    AbortFlag = 1;
    if (RunningRealtimeUpdates > 0) AbortDoneCallback = done;
    return RunningRealtimeUpdates;
}

void Engine::EndRealtimeUpdate() {
    if (auto close = TheLayerHooks().closeResultsDatabase) close();
    if (ZAN_AbortDoneFn done = AbortDoneCallback) {
        AbortDoneCallback = nullptr;
        done();
    }
    if (RunningRealtimeUpdates > 0) --RunningRealtimeUpdates;
}

ZAN_NAMESPACE_END
