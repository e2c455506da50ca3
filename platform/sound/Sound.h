// Sound on ALSA: wave files (any format libsndfile reads) played to their
// end, a file looping until it is stopped, and a short beep whose pitch
// follows the system's sound types. The device is an ALSA PCM name
// ("default", "null", "hw:0,0", ...). Each call opens the device for itself
// and closes it again, so every call may run on any thread.
//
// Trouble is an answer, never an exception: kFileError for a file that is
// missing or that libsndfile cannot read (a truncated or foreign file), and
// kDeviceError for a device that cannot be opened or set up or that fails
// while playing; *error says why.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qv::sound {

enum class Result { kOk, kFileError, kDeviceError };

// Plays the file on the device and returns when it has ended (or when *stop
// is set; null: never stopped early).
Result PlayFile(const std::string& device, const std::string& file, std::string* error,
                const std::atomic<bool>* stop = nullptr);

// A short tone (about a fifth of a second) whose pitch follows soundId: the
// system's sound types 0 (default), 0x10 (hand), 0x20 (question), 0x30
// (exclamation), 0x40 (asterisk) and 0xFFFFFFFF (simple beep) each have a
// pitch of their own; any other value plays the default's.
Result Beep(const std::string& device, uint32_t soundId, std::string* error);
// The pitch in Hz that Beep plays for soundId.
int BeepPitch(uint32_t soundId);

// A file played again and again on a thread of its own until Stop.
class Loop {
public:
    Loop() = default;
    ~Loop();  // stops it
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Checks the file and the device, then starts playing; an answer other
    // than kOk leaves nothing running.
    Result Start(const std::string& device, const std::string& file, std::string* error);
    // Stops the sound and waits for its thread; kDeviceError when the device
    // failed while it played (the error of that play in *error), kOk
    // otherwise (also when nothing was playing).
    Result Stop(std::string* error);
    bool Running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qv::sound
