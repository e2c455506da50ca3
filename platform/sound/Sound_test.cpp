/*
 * Runs the sound calls against ALSA's null device, which discards what it is given, so no sound
 * hardware is needed. Wave builds a small valid file in memory; the tests store it in a temporary
 * folder, with damaged variants beside it. Each call is judged by its Result, and some also by the
 * error text or by Running.
 */
#include "platform/sound/Sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using namespace qv::sound;

// A 16-bit mono PCM wave file of the given length (tenths of a second at
// 8000 Hz), written byte by byte.
std::string Wave(int tenths) {
    // A tenth of a second is 800 samples of 2 bytes: Wave(3) gives 2400 samples, 4800 data bytes
    // and, with the 44-byte header, a file of 4844 bytes.
    const uint32_t samples = 800u * static_cast<uint32_t>(tenths);
    const uint32_t data = samples * 2;
    std::string out;
    // Wave files store numbers low byte first; the shifts give that order on any host.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<char>(v));
        out.push_back(static_cast<char>(v >> 8));
    };
    out += "RIFF";
    // The RIFF size leaves out the 8 bytes up to and including itself.
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out += "data";
    u32(data);
    // A sawtooth from 0 to 19500 that repeats every 40 samples, so 200 Hz.
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i % 40) * 500));
    return out;
}

TEST(Sound, FilesPlayOnTheNullDeviceAndBadFilesAreFileErrors) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "alarm.wav", Wave(3));
    const std::string whole = Wave(3);
    // 20 bytes end just after the format chunk's size field, before the format itself.
    qvtest::WriteFile(dir / "header-only.wav", whole.substr(0, 20));
    qvtest::WriteFile(dir / "text.wav", "this is no sound at all\n");
    struct Case {
        std::string file;
        Result result;
    } cases[] = {
        {dir / "alarm.wav", Result::kOk},
        {dir / "missing.wav", Result::kFileError},
        {dir / "header-only.wav", Result::kFileError},
        {dir / "text.wav", Result::kFileError},
        {"", Result::kFileError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_EQ(PlayFile("null", c.file, &error), c.result);
        // error is new in each round, so any text in it comes from this call.
        EXPECT_EQ(error.empty(), c.result == Result::kOk) << error;
    }
}

TEST(Sound, ADeviceThatCannotBeOpenedIsADeviceError) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "alarm.wav", Wave(1));
    std::string error;
    EXPECT_EQ(PlayFile("no_such_device_here", dir / "alarm.wav", &error), Result::kDeviceError);
    EXPECT_NE(error.find("no_such_device_here"), std::string::npos);
    EXPECT_EQ(Beep("no_such_device_here", 0, &error), Result::kDeviceError);
    Loop loop;
    EXPECT_EQ(loop.Start("no_such_device_here", dir / "alarm.wav", &error), Result::kDeviceError);
    EXPECT_FALSE(loop.Running());
}

TEST(Sound, BeepsFollowTheSoundTypeAndPlay) {
    EXPECT_NE(BeepPitch(0x10), BeepPitch(0x30));
    EXPECT_NE(BeepPitch(0x40), BeepPitch(0xFFFFFFFFu));
    // 12345 is none of the system's sound types, so it gets the default's pitch.
    EXPECT_EQ(BeepPitch(12345), BeepPitch(0));
    std::string error;
    EXPECT_EQ(Beep("null", 0x30, &error), Result::kOk) << error;
}

TEST(Sound, ALoopPlaysUntilItIsStopped) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "alarm.wav", Wave(1));
    Loop loop;
    std::string error;
    EXPECT_EQ(loop.Stop(&error), Result::kOk) << "nothing playing";
    ASSERT_EQ(loop.Start("null", dir / "alarm.wav", &error), Result::kOk) << error;
    EXPECT_TRUE(loop.Running());
    EXPECT_EQ(loop.Stop(&error), Result::kOk) << error;
    EXPECT_FALSE(loop.Running());
    // The same object is used again after Stop; a failed Start must leave it idle.
    EXPECT_EQ(loop.Start("null", dir / "missing.wav", &error), Result::kFileError);
    EXPECT_FALSE(loop.Running());
}

}  // namespace
