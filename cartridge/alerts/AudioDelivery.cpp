/*
 * Plays an AudioAlert through an AudioOutput and reports how it went. Deliver takes the injected
 * output or the ALSA one, refreshes Duration, and runs one of four loops: wave or beep, by count
 * or by seconds. Each loop polls stop() and passes its results to report(), which sends the error
 * notice and says whether to give up. The output also supplies the clock and the pauses, so a test
 * can run a long alert without waiting.
 */
#include "cartridge/alerts/AudioDelivery.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ini/Ini.h"

namespace qvm {
namespace {

using qv::sound::Result;

// ALSA through platform/sound, on the steady clock.
class DeviceOutput : public AudioOutput {
public:
    explicit DeviceOutput(std::string device) : device_(std::move(device)) {}
    Result Play(const std::string& file, std::string* error) override {
        return qv::sound::PlayFile(device_, file, error);
    }
    Result StartLoop(const std::string& file, std::string* error) override {
        return loop_.Start(device_, file, error);
    }
    Result StopLoop(std::string* error) override { return loop_.Stop(error); }
    Result Beep(int32_t soundId, std::string* error) override {
        return qv::sound::Beep(device_, static_cast<uint32_t>(soundId), error);
    }
    uint64_t NowMs() override {
        // The steady clock is not moved by changes to the system time, so an alert measured in
        // seconds keeps its length.
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void Sleep(int ms) override {
        if (ms <= 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    std::string device_;
    qv::sound::Loop loop_;
};

// Not owned; null selects the device output. The release store pairs with the acquire load in
// Deliver, so the delivering thread sees the output fully set up.
std::atomic<AudioOutput*> g_output{nullptr};

}  // namespace

std::string AudioDevice() {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge || cartridge->GetIniPath().empty()) return "default";
    const std::optional<std::string> device = qv::ini::Read(cartridge->GetIniPath(), "Audio", "Device");
    return device && !device->empty() ? *device : "default";
}

void SetAudioOutputForTesting(AudioOutput* output) { g_output.store(output, std::memory_order_release); }

bool AudioAlert::Deliver() {
    DeviceOutput device(g_output.load(std::memory_order_acquire) ? std::string() : AudioDevice());
    AudioOutput* injected = g_output.load(std::memory_order_acquire);
    AudioOutput& out = injected ? *injected : device;

    const AlertWindow window = RouteNotice(TestMode);
    // The fields are public and ReadOld leaves Duration alone, so it may be out of date here; the
    // loops below depend on it.
    UpdateDuration();
    if (TestMode) {
        SendAlertMessage(window, WM_ALERT_KIND_BEGIN, kKindCodeAudio);
        SendAlertText(window, StatusNotice::kProgress, WM_ALERT_AUDIO_STATUS, ProfileName, "Generating audio alert...");
    }
    // The cancel flag counts in test mode only, so cancelling a test does not cut short a real
    // alert.
    auto cancelled = [&] { return TestMode && TestCancelFlag.load(std::memory_order_acquire); };
    auto stop = [&] { return cancelled() || !ServiceRunning.load(std::memory_order_acquire); };
    bool failed = false;
    // A failure is one error notice; a device that cannot play ends the
    // alert, so that it reports once instead of at every play.
    auto report = [&](Result r, const char* text) {
        // A true answer means give up. A failure other than kDeviceError is noted and reported but
        // lets the loop go on, so three bad plays give three notices.
        if (r == Result::kOk) return false;
        failed = true;
        SendAlertText(window, StatusNotice::kError, WM_ALERT_AUDIO_STATUS, ProfileName, text);
        return r == Result::kDeviceError;
    };
    std::string why;
    // Wave mode without a file beeps instead.
    const bool wave = PlayMode != 0 && !File.empty();
    const bool repeat = TimeMode == 1;
    // A negative Duration becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. The counting loops compare it signed and simply do not run.
    const uint64_t seconds = Duration > 0 ? static_cast<uint64_t>(Duration) : 0;
    if (wave && repeat) {
        for (int32_t played = 0; played < Duration; ++played) {
            if (stop()) break;
            if (report(out.Play(File, &why), "Error starting wave file!")) break;
            out.Sleep(0);
        }
    } else if (wave) {
        const Result started = out.StartLoop(File, &why);
        const bool deviceLost = report(started, "Error starting wave file!");
        // The division keeps whole seconds: for 20 seconds the wait goes on at 19999 ms (19 < 20)
        // and ends at 20000. Waking every 50 ms lets a cancel or a service stop take effect
        // quickly.
        const uint64_t start = out.NowMs();
        while (!deviceLost && (out.NowMs() - start) / 1000 < seconds && !stop()) out.Sleep(50);
        // Only a loop that started is stopped, so a failed start does not bring a second error
        // notice.
        if (started == Result::kOk) report(out.StopLoop(&why), "Error stopping wave file!");
    } else if (repeat) {
        // Every attempt counts, failed or not: a beep that keeps failing
        // ends with the count instead of going on for ever.
        for (int32_t attempts = 0; attempts < Duration; ++attempts) {
            if (stop()) break;
            if (report(out.Beep(SoundID, &why), "Error executing message beep!")) break;
            out.Sleep(500);
        }
    } else {
        const uint64_t start = out.NowMs();
        // The time is checked before each beep: a limit of 1 second beeps at 0 and 500 ms and ends
        // at 1000.
        while ((out.NowMs() - start) / 1000 < seconds && !stop()) {
            if (report(out.Beep(SoundID, &why), "Error executing message beep!")) break;
            out.Sleep(500);
        }
    }
    if (TestMode) {
        auto progress = [&](const char* text) {
            SendAlertText(window, StatusNotice::kProgress, WM_ALERT_AUDIO_STATUS, ProfileName, text);
        };
        if (cancelled() && ServiceRunning.load(std::memory_order_acquire)) {
            progress("Test audio alert cancelled by User");
        } else {
            progress(failed ? "Error generating audio alert" : "Audio alert generated successfully");
            progress("Audio alert done.");
        }
        // Pairs with WM_ALERT_KIND_BEGIN above. The loops leave by break, not return, so a test
        // reaches this however it ended.
        SendAlertMessage(window, WM_ALERT_KIND_END, kKindCodeAudio);
    }
    return !failed;
}

}  // namespace qvm
