// The streaming-media engine's fetch of a page over HTTP for its title: the
// answer arrives on a socket that its hidden window ("HTML_URL Window", a
// target of the library's event loop) watches. The window receives at most
// 1,023 bytes at a time into a 1,024-byte buffer, checks that the answer is
// HTTP with status 200 or 302, cuts the header off at the first of
// "\r\n\r\n", "\r\r" and "\n\n" (tried in that order), takes the expected
// size from its Content-Length, and writes the body to the output file. A
// 1-second timer ends a fetch that stays idle longer than TransferTimeout
// seconds (timer seconds: the event loop's tick source).
//
// Run waits for the end itself, pumping the event loop, so the fetch ends
// whatever the status callback does; the callback only hears the progress:
// host text 5604 with the received size and the percentage when they
// changed since the last round, else a null text.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/HtmlTitle.h"

ZAN_NAMESPACE_BEGIN

// The window's receive buffer: one receive fills at most kTitleBufferBytes - 1.
inline constexpr size_t kTitleBufferBytes = 1024;
// Receives the close of the peer still makes while bytes are pending.
inline constexpr int kTitleCloseReceives = 20;

class StreamTitleFetch {
public:
    // socket: connected, the request sent (the fetch closes it); out: the
    // output file, open for writing (the caller keeps it). Neither may be
    // used by the caller while Run runs. status hears statusArgument as its
    // first argument.
    StreamTitleFetch(int socket, int out, ZAN_TitleStatusFn status, void* statusArgument = nullptr);
    ~StreamTitleFetch();
    StreamTitleFetch(const StreamTitleFetch&) = delete;
    StreamTitleFetch& operator=(const StreamTitleFetch&) = delete;

    // Runs the fetch to its end: 0 when it ended normally (the body was
    // received whole, or the peer closed), 0xFFFF when the answer was not
    // HTTP, its status was neither 200 nor 302, a receive failed or the
    // fetch timed out.
    uint16_t Run();

    int status() const { return httpStatus_; }
    uint64_t expected() const { return expected_; }
    uint64_t received() const { return received_; }

private:
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnReadable();
    void OnPeerClosed();
    bool Receive();  // one receive; false when the fetch ended
    bool TakeStatusAndHeader();
    void End(uint16_t result, bool sizesFromFile);
    void Report();

    int socket_;
    int out_;
    ZAN_TitleStatusFn callback_;
    void* callbackArgument_;
    char buffer_[kTitleBufferBytes];
    uint16_t used_ = 0;     // bytes in buffer_
    int httpStatus_ = 0;    // 0 before the status line, then 200 or 302
    uint64_t expected_ = 0;
    bool expectedKnown_ = false;
    uint64_t received_ = 0;
    int32_t ticks_ = 0;
    bool done_ = false;
    uint16_t result_ = 0;
    uint64_t reportedReceived_ = UINT64_MAX;
    uint64_t reportedExpected_ = UINT64_MAX;
};

ZAN_NAMESPACE_END
