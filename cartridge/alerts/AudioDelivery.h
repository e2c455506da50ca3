// How audio alerts reach the sound: the output that AudioAlert::Deliver plays
// through, with the clock it measures seconds by and the pauses it takes.
// The cartridge's output plays on the ALSA device of [Audio] Device in
// "qvm_alrt.ini" (default "default"); tests put an output of their own with
// an injected clock in its place.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/Sound.h"

namespace qvm {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Plays a wave file to its end.
    virtual qv::sound::Result Play(const std::string& file, std::string* error) = 0;
    // Starts a wave file looping; StopLoop stops it.
    virtual qv::sound::Result StartLoop(const std::string& file, std::string* error) = 0;
    virtual qv::sound::Result StopLoop(std::string* error) = 0;
    virtual qv::sound::Result Beep(int32_t soundId, std::string* error) = 0;
    // Milliseconds from any start, and a pause.
    virtual uint64_t NowMs() = 0;
    virtual void Sleep(int ms) = 0;
};

// The audio device named in the cartridge's settings.
std::string AudioDevice();
// Replaces the output (null: back to the cartridge's). The output must
// outlive its use.
void SetAudioOutputForTesting(AudioOutput* output);

}  // namespace qvm
