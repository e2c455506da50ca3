/*
 * Receives an HTTP answer from a connected socket and writes its body to an open file. Run pumps
 * the event loop, whose messages reach OnMessage; from there Receive fills buffer_,
 * TakeStatusAndHeader removes the header once it is whole, and the body bytes go to the file. The
 * loop stops when End has set done_ or when the announced size has arrived. The counts received_
 * and expected_ serve both that test and the progress texts.
 */
#include "pagetitles/StreamTitleFetch.h"

#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "platform/eventloop/EventLoop.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint32_t kSocketMessage = qv::eventloop::kUser + 120;
constexpr uint32_t kTimerId = 1;
// One tick a second, so that ticks_ can be compared directly with TransferTimeout.
constexpr uint32_t kTimerMs = 1000;
// The longest real time one round of the wait pumps.
constexpr int kWaitRoundMs = 100;
constexpr uint16_t kReceivedTextId = 5604;

// A write may take fewer bytes than offered, so the rest is offered again. An interrupted write is
// repeated; one that takes nothing counts as a failure, or the loop would not end.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

uint64_t FileSize(int fd) {
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// "%lu" and "%%" of a host text, filled in turn.
std::string FormatCounts(const char* format, uint64_t first, uint64_t second) {
    // The text is scanned by hand and not given to printf, so other % sequences are copied as they
    // stand. With 33 and 100, "%lu bytes received (%lu%%)" becomes "33 bytes received (100%)".
    std::string out;
    int next = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'u') {
            out += std::to_string(next++ == 0 ? first : second);
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

StreamTitleFetch::StreamTitleFetch(int socket, int out, ZAN_TitleStatusFn status, void* statusArgument)
    : socket_(socket), out_(out), callback_(status), callbackArgument_(statusArgument) {}

// Closes the socket only if Run has not done so; Run sets it to -1.
StreamTitleFetch::~StreamTitleFetch() {
    if (socket_ >= 0) ::close(socket_);
}

uint16_t StreamTitleFetch::Run() {
    qv::eventloop::EventLoop& loop = qv::eventloop::TheEventLoop();
    qv::eventloop::Target* window = loop.Create(
        "HTML_URL Window", [this](qv::eventloop::Target& target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
            if (message == qv::eventloop::kCreate) {
                ticks_ = 0;
                target.loop().SetTimer(&target, kTimerId, kTimerMs);
            } else if (message == qv::eventloop::kDestroy) {
                target.loop().KillTimer(&target, kTimerId);
            } else if (message == qv::eventloop::kClose) {
                target.loop().Destroy(&target);
            } else {
                OnMessage(message, wParam, lParam);
            }
            return intptr_t{0};
        });
    loop.WatchSocket(socket_, window, kSocketMessage, qv::eventloop::kSocketRead);
    // The wait pumps the loop itself: the socket's events and the timer
    // that ends a stalled fetch are served whatever the callback does.
    while (!done_) {
        loop.Pump(kWaitRoundMs);
        // expectedKnown_ is needed because expected_ is 0 without a Content-Length, and received_
        // >= 0 would end the fetch right after the header. Leaving here keeps result_ at 0.
        if (done_ || (httpStatus_ != 0 && expectedKnown_ && received_ >= expected_)) break;
        Report();
    }
    // The break above skips the round's report, so the final sizes are told here.
    Report();
    if (socket_ >= 0) {
        // The loop must let go of the descriptor before it is closed, since the system may give
        // the same number to the next file opened.
        loop.UnwatchSocket(socket_);
        ::close(socket_);
        socket_ = -1;
    }
    // The window's handler holds this object's pointer, so the window must go before Run returns.
    // Its destroy message also stops the timer.
    loop.Destroy(window);
    return result_;
}

void StreamTitleFetch::Report() {
    if (!callback_) return;
    // The reported values start at UINT64_MAX, so the first call gives a text even for 0 bytes.
    if (received_ == reportedReceived_ && expected_ == reportedExpected_) {
        callback_(callbackArgument_, nullptr, nullptr);
        return;
    }
    reportedReceived_ = received_;
    reportedExpected_ = expected_;
    // 8 of 12 bytes give 800 / 12 = 66. A body longer than announced, 16 of 12, would give 133 and
    // is held at 100; an expected size of 0 gives 0 and avoids the division.
    uint64_t percent = expected_ ? std::min<uint64_t>(100, received_ * 100 / expected_) : 0;
    std::string text = FormatCounts(LoadResourceString(kReceivedTextId), received_, percent);
    callback_(callbackArgument_, text.c_str(), nullptr);
}

void StreamTitleFetch::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Messages that arrive after the end must not change the result.
    if (done_) return;
    if (message == qv::eventloop::kTimer && wParam == kTimerId) {
        // The count is raised first and must exceed the limit: with a timeout of 3, the fourth
        // tick without socket activity ends the fetch.
        if (++ticks_ > TheEngine().Settings().TransferTimeout) End(0xFFFF, true);
        return;
    }
    if (message != kSocketMessage || static_cast<int>(wParam) != socket_) return;
    ticks_ = 0;
    uint32_t events = static_cast<uint32_t>(lParam) & 0xFFFF;
    if (events & qv::eventloop::kSocketRead) OnReadable();
    // Reading comes first so that waiting bytes are not lost to the close; it may itself have
    // ended the fetch.
    if (!done_ && (events & qv::eventloop::kSocketClose)) OnPeerClosed();
}

void StreamTitleFetch::OnReadable() {
    char probe;
    // The peek leaves the byte in place. Only 0 means the end of the stream; an error goes on to
    // Receive, which sorts it out.
    ssize_t peeked = ::recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0) return OnPeerClosed();  // the peer's end of the stream
    Receive();
}

void StreamTitleFetch::OnPeerClosed() {
    // Bytes still pending are received first, a bounded number of times.
    for (int round = 0; round < kTitleCloseReceives && !done_; ++round) {
        char probe;
        if (::recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) != 1) break;
        Receive();
    }
    // A close counts as a normal end, even before a status line or short of the announced size.
    if (!done_) End(0, true);
}

bool StreamTitleFetch::Receive() {
    // One byte is kept back for the terminating null that the text functions rely on.
    size_t room = kTitleBufferBytes - 1 - used_;
    if (room == 0) {
        // A header that does not fit the buffer: no answer this fetch reads.
        End(0xFFFF, false);
        return false;
    }
    ssize_t n = ::recv(socket_, buffer_ + used_, room, MSG_DONTWAIT);
    if (n < 0) {
        // Nothing to read yet, or an interruption, is no failure: the next event tries again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        End(errno == ENOTSOCK ? 0 : 0xFFFF, false);
        return false;
    }
    if (n == 0) return true;
    used_ = static_cast<uint16_t>(used_ + n);
    buffer_[used_] = '\0';
    // An incomplete header stays in buffer_ and the next receive appends to it, so this is false
    // only when the fetch has ended.
    if (httpStatus_ == 0 && !TakeStatusAndHeader()) return !done_;
    if (used_ > 0) {
        if (!WriteAll(out_, buffer_, used_)) {
            End(0xFFFF, true);
            return false;
        }
        received_ += used_;
        used_ = 0;
        buffer_[0] = '\0';
    }
    return true;
}

// Reads the status line and cuts the header off; false while they are not
// whole yet, or when the fetch ended.
bool StreamTitleFetch::TakeStatusAndHeader() {
    // Only the bytes present are compared, so a first read of "HT" passes and waits for more.
    size_t compared = std::min<size_t>(used_, 4);
    if (::strncasecmp(buffer_, "HTTP", compared) != 0) {
        End(0xFFFF, false);
        return false;
    }
    const char* blank = static_cast<const char*>(std::memchr(buffer_, ' ', used_));
    if (!blank || blank + 1 >= buffer_ + used_) return false;
    int status = std::atoi(blank + 1);
    if (status != 200 && status != 302) {
        End(0xFFFF, false);
        return false;
    }
    std::string_view text(buffer_, used_);
    size_t end = std::string_view::npos;
    // The first marker in this list that occurs anywhere wins, not the one that stands earliest in
    // the text.
    for (const char* marker : {"\r\n\r\n", "\r\r", "\n\n"}) {
        size_t at = text.find(marker);
        if (at != std::string_view::npos) {
            end = at + std::strlen(marker);
            break;
        }
    }
    if (end == std::string_view::npos) return false;
    std::string header(text.substr(0, end));
    // Header names may come in either case. The copy is lowered, so body bytes in buffer_ stay as
    // received.
    for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t length = header.find("content-length:");
    if (length != std::string::npos) {
        // 15 is the length of "content-length:". Without a digit after it the size stays unknown,
        // and the close or the timer ends the fetch.
        const char* digits = header.c_str() + length + 15;
        while (*digits == ' ' || *digits == '\t') ++digits;
        if (*digits >= '0' && *digits <= '9') {
            expected_ = std::strtoull(digits, nullptr, 10);
            expectedKnown_ = true;
        }
    }
    httpStatus_ = status;
    used_ = static_cast<uint16_t>(used_ - end);
    // Moves the body bytes behind the header to the front, where Receive writes them out. The two
    // ranges can overlap, which memcpy does not allow.
    std::memmove(buffer_, buffer_ + end, used_);
    buffer_[used_] = '\0';
    return true;
}

void StreamTitleFetch::End(uint16_t result, bool sizesFromFile) {
    done_ = true;
    result_ = result;
    // Both sizes become what the file really holds: a fetch stalled at 11 of 100 bytes ends with
    // 11 and 11.
    if (sizesFromFile) expected_ = received_ = FileSize(out_);
}

ZAN_NAMESPACE_END
