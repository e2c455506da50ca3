// The process-wide state of one engine library and its life cycle: the
// application folder, the settings, the host's registrations (four client
// slots), the host's string file, error display and progress callbacks, the
// abort flag of the incremental update, and the orderly release of all of it
// when the last registration ends. The layers above the foundation keep their
// own per-engine state here too (State<T>), and take part in the life cycle
// through the hooks of foundation/LayerHooks.h.
//
// There is one Engine per library (TheEngine()); the exported C functions of
// include/zanthor/Engine.h call into it. Every operation runs on the host's
// user-interface thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CurrentEngine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/EngineSettings.h"
#include "foundation/Flavor.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "foundation/UtilityHooks.h"
#include "zanthor/Engine.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint16_t kFailure16 = 0xFFFF;

// Host texts of the labels a hit gets when its client is not resolved.
inline constexpr uint16_t kDefaultDomainTextId = 5614;
inline constexpr uint16_t kDefaultOrgTypeTextId = 5615;
inline constexpr uint16_t kDefaultCountryTextId = 5616;

struct ClientSlot {
    int32_t InUse = 0;      // 0 free, 1 taken
    uint16_t Tag = 0;       // the host's tag of the registration
    uint16_t NetResult = 0; // what ACP_Register answered for this client
};

// Arguments of ZAN_Register.
struct Registration {
    const char* dataFolder = nullptr;
    uint16_t identifier = 0;
    uint16_t tag = 0;
    ZAN_IdleFn idle = nullptr;
    int32_t* netResult = nullptr;
    const char* stringFile = nullptr;
    void* impersonationToken = nullptr;
    ZAN_DisplayReportErrorFn displayError = nullptr;
};

class Engine {
public:
    static constexpr int kClientSlots = 4;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ZAN_InitApplicationPath: answers the folder's length (0: unchanged).
    uint16_t InitApplicationPath(const char* path);
    // Sets the application folder from the engine's own file when it is
    // still empty; answers the base INI path.
    std::string EnsureBaseIniPath();

    // ZAN_NotifyIniFileChanged.
    void NotifyIniFileChanged();

    // ZAN_Register: the client slot (0..3) or kFailure16. A registration is
    // refused before it changes anything when every slot is taken; the
    // settings it read stay in force when what the layers above make for it
    // (LayerHooks::prepareRegistration: the DNS slot array) cannot be made.
    uint16_t Register(const Registration& args);
    // ZAN_DeRegister: frees the slot (low 16 bits; 0..3), then, when no
    // registration is left, releases the process-wide resources.
    void DeRegister(uint32_t slot);

    // ACP_Register / ACP_DeRegister.
    uint16_t AcpRegister(ZAN_IdleFn idle, int32_t* netResult);
    void AcpDeRegister();

    // ZAN_AbortRealtimeAnalysis: answers RunningRealtimeUpdates.
    int32_t AbortRealtimeAnalysis(ZAN_AbortDoneFn done);
    // ZAN_UpdateRealtime starts: one more update running, AbortFlag 0, the
    // progress slots hold callback alone (RealtimeProgressScope).
    void BeginRealtimeUpdate(ZAN_RealtimeProgressFn callback);
    // ZAN_UpdateRealtime ends: AbortFlag 0, the idle callback of the
    // registration back in the progress slots, the shared results database
    // closed, the abort-done callback called and emptied, one running update
    // less.
    void EndRealtimeUpdate();
    // A report step (ZAN_DoSummary, ZAN_DoRealtime) starts or ends: the
    // progress slots hold callback alone, then the idle callback of the
    // registration again (PercentProgressScope).
    void BeginReportStep(ZAN_PercentFn callback);
    void EndReportStep();
    // True once the host asked the running update or look-ups to stop.
    bool AbortRequested() const { return abortFlag_.load() != 0; }
    // The update or look-ups themselves stop: the host's callback answered
    // cancel.
    void RequestAbort() { abortFlag_ = 1; }
    // A realtime report starts: no stop asked yet.
    void ClearAbort() { abortFlag_ = 0; }
    int32_t RunningRealtimeUpdates() const { return runningRealtimeUpdates_; }
    ZAN_AbortDoneFn AbortDoneCallback() const { return abortDoneCallback_; }

    // The number of client slots taken.
    int LiveRegistrations() const;
    // True once the process registered (the date settings are fixed then).
    bool RegisteredOnce() const { return registeredOnce_; }
    // A client slot (0..kClientSlots-1) as the registrations left it.
    const ClientSlot& Client(int slot) const { return clientSlots_.at(static_cast<size_t>(slot)); }

    // Paths from the application folder as it stands.
    const std::string& ApplicationFolderText() const { return applicationFolder_.text(); }
    // The application folder, taken from the engine's own module when no
    // registration has set it yet.
    const std::string& EnsureApplicationFolder() {
        if (applicationFolder_.empty()) applicationFolder_.SetFromOwnModule();
        return applicationFolder_.text();
    }
    std::string MainFolder() const { return EnginePaths::MainFolder(applicationFolder_.text()); }
    std::string DatfilesFolder() const { return EnginePaths::DatfilesFolder(applicationFolder_.text()); }
    std::string ReportsFolder() const { return EnginePaths::ReportsFolder(applicationFolder_.text()); }
    std::string TemplateFolder() const { return EnginePaths::TemplateFolder(applicationFolder_.text()); }
    std::string BaseIniPath() const { return EnginePaths::BaseIni(applicationFolder_.text()); }
    std::string ModuleIniPath() const { return EnginePaths::ModuleIni(applicationFolder_.text()); }
    std::string RegionIniPath() const { return EnginePaths::RegionIni(applicationFolder_.text()); }

    // What the registrations read from the INI files.
    const EngineSettings& Settings() const { return settings_; }
    const DateSettings& Dates() const { return dates_; }
    // The data folder of the latest registration, ending in '/'.
    const std::string& DataFolder() const { return dataFolder_; }
    // The host's string file and impersonation token of the latest
    // registration.
    const std::string& ResourceModule() const { return resourceModule_; }
    void* ImpersonationToken() const { return impersonationToken_; }
    // 1 while the network libraries are bound for a client that asked.
    int32_t NetLibLoaded() const { return netLibLoaded_; }
    // Labels of an unresolved client (host texts 5614, 5615, 5616), loaded
    // at every registration; empty before.
    const std::string& DefaultDomain() const { return defaultDomain_; }
    const std::string& DefaultOrgType() const { return defaultOrgType_; }
    const std::string& DefaultCountry() const { return defaultCountry_; }
    // Changes whenever the three labels above are set, so that a copy made
    // of them can tell it is out of date.
    uint32_t DefaultLabelsVersion() const { return defaultLabelsVersion_; }
    // The host's texts, read from its string file.
    HostTextCache& HostTexts() { return hostTexts_; }

    // The host's progress callbacks (see ProgressDispatch.h).
    const ProgressSlots& Progress() const { return progress_; }
    // ZAN_SetProgressHWND and ZAN_SetCancelBOOL: the host's progress window
    // and the flag it sets to cancel a long operation (both may be null).
    void SetProgressWindow(void* window) { progressWindow_ = window; }
    void* ProgressWindow() const { return progressWindow_; }
    void SetCancelFlag(int32_t* flag) { cancelFlag_ = flag; }
    int32_t* CancelFlag() const { return cancelFlag_; }

    // For tests and benchmarks, which set up an engine without the INI files
    // and host texts a registration reads: values in place of what a
    // registration would have read.
    void ReplaceSettings(const EngineSettings& settings) { settings_ = settings; }
    void ReplaceDates(const DateSettings& dates) { dates_ = dates; }
    void ReplaceDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
    void ReplaceDefaultLabels(std::string domain, std::string orgType, std::string country);
    void ReplaceProgress(const ProgressSlots& slots) { progress_ = slots; }

    // What the foundation's small utilities ask of the engine (its host
    // texts, module INI, date settings, error display and questions): set
    // from the host's thread (the first registration, ZAN_SetAskYesNo), read
    // by the utilities on the same thread. Plain defaults until then.
    UtilityHooks& Utilities() { return utilities_; }

    // The state that a layer above the foundation keeps per engine (the DNS
    // slot array, the transfer of a profile's logs, the log readers'
    // caches): one T per engine, made (value-initialised) on its first use
    // and destroyed with the engine, the latest made first. First uses
    // happen on the host's thread.
    template <typename T>
    T& State();
    // T's state in this engine when it is made (and not yet destroyed with
    // the engine), else null: for what only updates a state, and may be
    // called while the engine's states go.
    template <typename T>
    T* FindState();

    // What the layers above the foundation call up into (the analysis's
    // record steps, the run record's parts, the report's renderers, ...):
    // one struct of calls per concern, declared by the layer that makes the
    // calls. The library fills them in when the engine is made
    // (LayerHooks::wireEngine); a test hands its stand-in to its own engine.
    // A struct never set answers its empty value.
    template <typename Calls>
    const Calls& Wiring();
    template <typename Calls>
    void SetWiring(const Calls& calls);

private:
    struct StateHolder {
        virtual ~StateHolder() = default;
    };
    template <typename T>
    struct StateOf;
    template <typename Calls>
    struct WiredCalls;
    // Per state type, the state answered last (null: none yet, or its
    // engine is gone): the usual State<T>() is a check that it is this
    // engine's. A state forgets itself here when it is destroyed, so the
    // memo never outlives it, whatever engine is made later at its address.
    template <typename T>
    static inline constinit std::atomic<StateOf<T>*> lastState_{nullptr};
    template <typename T>
    struct StateOf final : StateHolder {
        explicit StateOf(const Engine* engine) : owner(engine) {}
        ~StateOf() override {
            StateOf* self = this;
            lastState_<T>.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
        }
        StateOf(const StateOf&) = delete;
        StateOf& operator=(const StateOf&) = delete;
        const Engine* const owner;
        T value{};
    };
    // A small number per state type, the same in every engine of the library.
    static size_t NextStateIndex();
    // T's state in this engine, made on its first use, and remembered as
    // the one answered last.
    template <typename T>
    T& MakeState();
    template <typename T>
    static size_t StateIndex() {
        static const size_t index = NextStateIndex();
        return index;
    }

    void FirstRegistration();
    void ReleaseProcessResources();
    void DeleteDownloadLists();
    void InstallUtilityHooks();
    void ProgressBackToIdle();

    ApplicationFolder applicationFolder_;
    EngineSettings settings_;
    DateSettings dates_;
    std::array<ClientSlot, kClientSlots> clientSlots_;
    std::string dataFolder_;
    std::string resourceModule_;
    void* impersonationToken_ = nullptr;
    int32_t netLibLoaded_ = 0;
    std::string defaultDomain_;
    std::string defaultOrgType_;
    std::string defaultCountry_;
    uint32_t defaultLabelsVersion_ = 0;
    ProgressSlots progress_;
    std::atomic<int32_t> abortFlag_{0};
    int32_t runningRealtimeUpdates_ = 0;
    ZAN_AbortDoneFn abortDoneCallback_ = nullptr;
    void* progressWindow_ = nullptr;
    int32_t* cancelFlag_ = nullptr;
    HostTextCache hostTexts_;
    UtilityHooks utilities_;
    bool registeredOnce_ = false;
    std::vector<std::unique_ptr<StateHolder>> states_;  // by StateIndex
    std::vector<size_t> stateOrder_;                    // indexes in the order made
};

template <typename T>
T& Engine::State() {
    // Looked up several times for every log line: the state answered last
    // is two loads and a compare away.
    if (StateOf<T>* last = lastState_<T>.load(std::memory_order_acquire); last && last->owner == this) [[likely]]
        return last->value;
    return MakeState<T>();
}

template <typename T>
T* Engine::FindState() {
    const size_t index = StateIndex<T>();
    if (index >= states_.size() || !states_[index]) return nullptr;
    return &static_cast<StateOf<T>*>(states_[index].get())->value;
}

template <typename T>
[[gnu::noinline]] T& Engine::MakeState() {
    const size_t index = StateIndex<T>();
    if (index >= states_.size()) states_.resize(index + 1);
    std::unique_ptr<StateHolder>& holder = states_[index];
    if (!holder) {
        holder = std::make_unique<StateOf<T>>(this);
        stateOrder_.push_back(index);
    }
    auto* state = static_cast<StateOf<T>*>(holder.get());
    lastState_<T>.store(state, std::memory_order_release);
    return state->value;
}

// The calls are kept as a state of the engine, so that the layers that ask
// for them at every record find them as cheaply as any state.
template <typename Calls>
struct Engine::WiredCalls {
    Calls calls{};
};

template <typename Calls>
const Calls& Engine::Wiring() {
    return State<WiredCalls<Calls>>().calls;
}

template <typename Calls>
void Engine::SetWiring(const Calls& calls) {
    State<WiredCalls<Calls>>().calls = calls;
}

// TheEngine(): foundation/CurrentEngine.h.

// Makes engine the library's engine until the scope ends.
class ScopedEngine {
public:
    explicit ScopedEngine(Engine& engine);
    ~ScopedEngine();
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;

private:
    Engine* previous_;
};

ZAN_NAMESPACE_END
