// What the line reader tells the characterization statistics of a report
// run: every usable and every unparsable line, lines skipped without error,
// and logs that end before a parsable line was found. Until report
// generation installs a listener, nobody listens and every call is a
// pointer test. Other statistics (the host's parse command) listen the same
// way.
//
// One listener per engine (one report run at a time), kept by the engine
// object; installed and called on the thread that drives the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/CurrentEngine.h"
#include "foundation/Engine.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class CharacterizeListener {
public:
    virtual ~CharacterizeListener() = default;

    // A line that parsed: consumed bytes of the log (its line ends, and any
    // companion line, included), the log's line format before this line, the
    // record's time and URL, and the raw line (consumed bytes, not
    // terminated).
    virtual void CountUsable(const char* path, uint32_t consumed, uint32_t lineFormat, uint32_t time, const char* url,
                             const char* line) {
        (void)path, (void)consumed, (void)lineFormat, (void)time, (void)url, (void)line;
    }
    // A line that no parser accepted, at its offset.
    virtual void CountUnparsable(const char* path, uint64_t offset) { (void)path, (void)offset; }
    // A line that is valid but carries no hit (a header or directive line).
    virtual void CountSkipped(const char* path, uint64_t offset) { (void)path, (void)offset; }
    // No parsable line started within the reader's window from offset,
    // although the log goes on. Answers non-zero when recorded.
    virtual int PrematureEnd(const char* path, uint64_t offset) {
        (void)path, (void)offset;
        return 0;
    }
    // A log opened for a report's time range by the log-file list: its
    // display path, server index, size and the times of its first and last
    // records.
    virtual void AddLogFile(const char* path, uint16_t serverIndex, uint64_t size, uint32_t firstTime,
                            uint32_t lastTime) {
        (void)path, (void)serverIndex, (void)size, (void)firstTime, (void)lastTime;
    }
    // A record the log-file list found out of line with its neighbours (it is
    // handed on all the same).
    virtual void CountOutOfOrder(const char* path, uint32_t time) { (void)path, (void)time; }
    // The raw bytes the reader moved past, in log order, each byte once:
    // parsed, skipped and unparsable lines and passed-over binary runs.
    virtual void Passed(const char* text, size_t length) { (void)text, (void)length; }
    // Passed for the bytes of one line through its line feed, which is the
    // only line feed among them (the reader found it already).
    virtual void PassedLine(const char* text, size_t length) { Passed(text, length); }
};

// The listener of the engine's report run.
struct CharacterizeSlot {
    CharacterizeListener* listener = nullptr;
};

// The listener, or null. Inline: the reader asks for it for every line.
inline CharacterizeListener* TheCharacterizeListener() { return TheEngine().State<CharacterizeSlot>().listener; }
// Installs a listener (null: none) and answers the one it replaces. The
// listener must outlive its installation.
CharacterizeListener* SetCharacterizeListener(CharacterizeListener* listener);

ZAN_NAMESPACE_END
