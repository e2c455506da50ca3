// The answer to one GET of a log download, written into the local copy as
// it arrives:
//  - 200: the whole file; the copy is cut to 0 and rewritten from byte 0.
//  - 206 (one range, or a multipart body holding it): the bytes from the
//    range's start on, written in place there; a copy longer than the
//    remote file is first cut to the remote size.
// A resumption asks for the file from 1024 bytes before the end of the copy
// (HttpRequest.h, ResumeRange). Once the first 1024 bytes of that answer are
// in, they are compared with the copy's last 1024: when equal, the copy was
// the start of the remote file and only the rest is new (the bytes before
// the range count as done at once); when they differ (or cannot be
// compared), the tail is still written in place and, once all of it is in,
// Receive answers kFetchHead: the caller asks for the head of the file on a
// second connection ("bytes=0-<size-1024>") and feeds that answer to a
// second HttpLogResponse begun with head = true.
//
// A 416 answer (the range lies beyond the remote file) fails with
// rangeRefused() set: the caller asks for the whole file instead. Any other
// status, a header that does not fit 16384 bytes, a range that
// does not join the local copy, a write error, and a connection that closes
// before the answer is complete end the answer as failed, with a reason in
// error(). Sizes and offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class HttpLogResponse {
public:
    static constexpr size_t kBufferBytes = 16384;
    static constexpr uint64_t kUnknownSize = 0xFFFFFFFF;

    enum class Next { kMore, kFetchHead, kFailed };
    enum class End { kDone, kFailed, kHeadFollows };

    // Starts reading an answer into fd (open for reading and writing; not
    // owned) whose size was localSize when the download began. head: this
    // is the answer to the head request of a resumption.
    void Begin(int fd, uint64_t localSize, bool head);

    // Takes bytes received.
    Next Receive(const char* data, size_t size);
    // The connection closed (every byte received has been given to Receive).
    // kHeadFollows: the tail is written and the head request runs.
    End Close();

    int status() const { return status_; }             // 0 until a header was accepted
    uint64_t totalBytes() const { return totalBytes_; }  // size of the remote file (kUnknownSize until known)
    uint64_t doneBytes() const { return doneBytes_; }
    uint64_t rangeStart() const { return rangeStart_; }
    uint64_t rangeLength() const { return rangeLength_; }
    int compareState() const { return compareState_; }  // 0 not yet, 1 differs or not comparable, 2 tail matched
    bool failed() const { return failed_; }
    // The server refused the range asked for (416): the remote file is
    // shorter than the range's start, a new file in the old one's place.
    bool rangeRefused() const { return rangeRefused_; }
    const std::string& error() const { return error_; }

private:
    Next Fail(std::string why);
    bool AcceptHeader();                   // false: wait for more
    bool TakeBody(const char* data, size_t size);  // false: failed
    bool WriteAt(const char* data, size_t size);
    void ResetFile();

    int fd_ = -1;
    uint64_t localSize_ = 0;
    bool head_ = false;
    int status_ = 0;
    uint64_t totalBytes_ = kUnknownSize;
    uint64_t doneBytes_ = 0;
    uint64_t contentLength_ = 0;
    bool contentLengthKnown_ = false;
    uint64_t rangeStart_ = 0;
    uint64_t rangeLength_ = 0;
    uint64_t bodyBytes_ = 0;  // bytes of the body (or of the range) taken so far
    uint64_t position_ = 0;   // where the next body byte goes
    int compareState_ = 0;
    bool headWanted_ = false;
    bool complete_ = false;  // the range is all in; what follows is dropped
    std::string boundary_;   // of a multipart body: "\r\n--<boundary>"
    std::string buffer_;     // the header while incomplete, then the bytes to compare
    std::string multipartTail_;  // body bytes of a multipart answer held back
    bool failed_ = false;
    bool rangeRefused_ = false;
    std::string error_;
};

ZAN_NAMESPACE_END
