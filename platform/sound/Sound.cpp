/*
 * Plays wave files and short beeps through ALSA, with libsndfile reading the files. PlayFile and
 * Beep open the device, write the samples and return when the sound is over. Loop opens file and
 * device on the caller's thread, then hands both to a thread of its own that calls PlayTo until it
 * is told to stop or playing fails. The two sides share a State: Stop sets its flag, joins the
 * thread and collects the result.
 */
#include "platform/sound/Sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::sound {
namespace {

constexpr unsigned kLatencyUs = 100000;
constexpr int kBeepRate = 22050;
constexpr int kBeepMs = 200;
// Also sets how quickly a stop is noticed, as the flag is read once per chunk: at 44100 Hz, 2048
// frames last about 46 ms.
constexpr sf_count_t kChunkFrames = 2048;

// An open PCM of the device set for the format, closed when it goes.
class Pcm {
public:
    // When the open fails, pcm_ is null and the destructor has nothing to close. When only the
    // parameters are refused, the handle stays and the destructor closes it.
    Result Open(const std::string& device, int channels, int rate, std::string* error) {
        int rc = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
        if (rc < 0) {
            pcm_ = nullptr;
            if (error) *error = "cannot open the audio device \"" + device + "\": " + snd_strerror(rc);
            return Result::kDeviceError;
        }
        // The 1 lets ALSA resample, so a file's rate need not be one the hardware supports. The
        // latency is in microseconds, here a tenth of a second.
        rc = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                static_cast<unsigned>(channels), static_cast<unsigned>(rate), 1, kLatencyUs);
        if (rc < 0) {
            if (error) *error = "the audio device \"" + device + "\" cannot play this sound: " + snd_strerror(rc);
            return Result::kDeviceError;
        }
        return Result::kOk;
    }
    // Writes frames of interleaved samples; false when the device failed.
    bool Write(const int16_t* samples, snd_pcm_uframes_t frames, int channels, std::string* error) {
        while (frames > 0) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, frames);
            // Recovery from an underrun or a suspend returns 0, so nothing is advanced below and
            // the same frames are written again. The last argument keeps it from printing.
            if (n < 0) n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
            if (n < 0) {
                if (error) *error = std::string("the audio device failed: ") + snd_strerror(static_cast<int>(n));
                return false;
            }
            // ALSA counts frames, the pointer counts samples: 512 stereo frames move it by 1024.
            samples += static_cast<size_t>(n) * static_cast<size_t>(channels);
            frames -= static_cast<snd_pcm_uframes_t>(n);
        }
        return true;
    }
    // Drain waits until the queued frames have been heard; Drop throws them away at once.
    void Drain() { snd_pcm_drain(pcm_); }
    void Drop() { snd_pcm_drop(pcm_); }
    ~Pcm() {
        if (pcm_) snd_pcm_close(pcm_);
    }

private:
    snd_pcm_t* pcm_ = nullptr;
};

// ALSA prints its own complaints to stderr unless told otherwise; the
// answers carry them instead.
void Silent(const char*, int, const char*, int, const char*, ...) {}

// The handler is global to the ALSA library, so it is set once even when several threads start
// sounds.
void QuietAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&Silent); });
}

class SoundFile {
public:
    Result Open(const std::string& file, std::string* error) {
        if (file.empty()) {
            if (error) *error = "no wave file is named";
            return Result::kFileError;
        }
        // libsndfile expects the format field to be 0 when opening for reading, which the {} on
        // info_ provides.
        file_ = sf_open(file.c_str(), SFM_READ, &info_);
        if (!file_ || info_.channels < 1 || info_.samplerate < 1) {
            if (error) *error = "cannot read the wave file \"" + file + "\": " + sf_strerror(file_);
            return Result::kFileError;
        }
        return Result::kOk;
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    const SF_INFO& info() const { return info_; }
    // Plays from the start to the end through pcm; kDeviceError or a
    // read error of a damaged file (kFileError) stop it.
    Result PlayTo(Pcm& pcm, std::string* error, const std::atomic<bool>* stop) {
        // Reading leaves the position at the end of the file, so a further call has to go back to
        // the first frame.
        sf_seek(file_, 0, SEEK_SET);
        std::vector<int16_t> buffer(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(info_.channels));
        for (;;) {
            // A stop is not an error: the queued sound is cut off and the answer is kOk. With a
            // null stop the file plays through.
            if (stop && stop->load(std::memory_order_acquire)) {
                pcm.Drop();
                return Result::kOk;
            }
            const sf_count_t got = sf_readf_short(file_, buffer.data(), kChunkFrames);
            if (got <= 0) break;
            if (!pcm.Write(buffer.data(), static_cast<snd_pcm_uframes_t>(got), info_.channels, error))
                return Result::kDeviceError;
        }
        // A read gives 0 both at the end and on an error, so this check tells the two apart.
        if (sf_error(file_) != SF_ERR_NO_ERROR) {
            if (error) *error = std::string("the wave file is damaged: ") + sf_strerror(file_);
            return Result::kFileError;
        }
        // Closing the device straight away could cut off the frames still queued.
        pcm.Drain();
        return Result::kOk;
    }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

}  // namespace

Result PlayFile(const std::string& device, const std::string& file, std::string* error,
                const std::atomic<bool>* stop) {
    QuietAlsa();
    SoundFile sound;
    if (Result r = sound.Open(file, error); r != Result::kOk) return r;
    Pcm pcm;
    // The file is opened first because its channels and rate decide how the device is set up.
    if (Result r = pcm.Open(device, sound.info().channels, sound.info().samplerate, error); r != Result::kOk) return r;
    return sound.PlayTo(pcm, error, stop);
}

// The answer is in hertz; any identifier not listed, 0 included, gets 550.
int BeepPitch(uint32_t soundId) {
    switch (soundId) {
    case 0x10: return 330;        // hand
    case 0x20: return 660;        // question
    case 0x30: return 880;        // exclamation
    case 0x40: return 1100;       // asterisk
    case 0xFFFFFFFFu: return 750;  // simple beep
    default: return 550;
    }
}

Result Beep(const std::string& device, uint32_t soundId, std::string* error) {
    QuietAlsa();
    Pcm pcm;
    if (Result r = pcm.Open(device, 1, kBeepRate, error); r != Result::kOk) return r;
    // 22050 * 200 / 1000 = 4410 frames.
    const int frames = kBeepRate * kBeepMs / 1000;
    std::vector<int16_t> tone(static_cast<size_t>(frames));
    // The phase advance per frame in radians: at 1100 Hz about 0.313, or some 20 frames to a wave.
    const double step = 2.0 * M_PI * BeepPitch(soundId) / kBeepRate;
    for (int i = 0; i < frames; ++i) {
        // A short fade at both ends keeps the tone free of clicks.
        const double fade = std::min(1.0, std::min(i, frames - 1 - i) / 200.0);
        // The fade is 0 at frames 0 and 4409, 0.5 at frame 100 and full from 200 to 4209. A peak
        // of 12000 stays well inside the 16-bit range.
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(std::sin(step * i) * 12000.0 * fade);
    }
    if (!pcm.Write(tone.data(), static_cast<snd_pcm_uframes_t>(frames), 1, error)) return Result::kDeviceError;
    pcm.Drain();
    return Result::kOk;
}

// Held by both the Loop and its thread. The thread has to be joined before the last owner lets go,
// since destroying a joinable std::thread ends the program.
struct Loop::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::mutex lock;
    Result result = Result::kOk;  // under lock
    std::string error;
    std::thread thread;
};

Loop::~Loop() { Stop(nullptr); }

Result Loop::Start(const std::string& device, const std::string& file, std::string* error) {
    // Ends an earlier loop first, which also frees its device before it may be opened again. If
    // Start then fails, no loop is left running.
    Stop(nullptr);
    QuietAlsa();
    auto sound = std::make_unique<SoundFile>();
    if (Result r = sound->Open(file, error); r != Result::kOk) return r;
    auto pcm = std::make_unique<Pcm>();
    if (Result r = pcm->Open(device, sound->info().channels, sound->info().samplerate, error); r != Result::kOk)
        return r;
    auto state = std::make_shared<State>();
    // Set before the thread exists, so Running is true right after Start and cannot overwrite the
    // false the thread stores at its end.
    state->running = true;
    state->thread = std::thread([state, sound = std::move(sound), pcm = std::move(pcm)] {
        std::string why;
        Result r = Result::kOk;
        while (!state->stop.load(std::memory_order_acquire)) {
            r = sound->PlayTo(*pcm, &why, &state->stop);
            if (r != Result::kOk) break;
            // A device that plays faster than time (the null device) must
            // not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard<std::mutex> hold(state->lock);
        state->result = r;
        state->error = why;
        state->running = false;
    });
    state_ = std::move(state);
    return Result::kOk;
}

// Without a loop the answer is kOk and *error is left alone. Otherwise *error is overwritten, with
// empty text if nothing failed. A failure is reported once, as the state is dropped afterwards.
Result Loop::Stop(std::string* error) {
    if (!state_) return Result::kOk;
    state_->stop.store(true, std::memory_order_release);
    if (state_->thread.joinable()) state_->thread.join();
    Result r;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        r = state_->result;
        if (error) *error = state_->error;
    }
    state_.reset();
    return r == Result::kOk ? Result::kOk : Result::kDeviceError;
}

// Turns false by itself when playing fails; the state then stays until Stop collects the reason.
bool Loop::Running() const { return state_ && state_->running.load(); }

}  // namespace qv::sound
