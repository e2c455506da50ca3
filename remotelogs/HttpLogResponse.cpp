/*
 * Takes the bytes of an HTTP answer in whatever pieces they arrive and writes the body into a
 * local copy of a log. Begin sets the file and its size, Receive is called for each piece, and
 * Close judges whether the answer was complete. Receive gathers bytes in buffer_ until
 * AcceptHeader can settle the header, then passes the rest to TakeBody, which writes through
 * WriteAt at position_. A 200 answer replaces the file; a 206 answer continues it, after comparing
 * its first bytes with those already there. The first failure is kept and stops further work.
 */
#include "remotelogs/HttpLogResponse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text/Ascii.h"
#include "remotelogs/HttpRequest.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Changes ASCII letters only and keeps the length, so a position found in the lowered text is
// valid in the original too.
std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

using qv::text::IsDigit;

// Position of the status line's "HTTP/d.d d" in text, or npos.
size_t FindStatusLine(const std::string& text) {
    for (size_t at = text.find("HTTP/"); at != std::string::npos; at = text.find("HTTP/", at + 1)) {
        // The pattern needs 10 characters, as in "HTTP/1.0 2". A later match would have even fewer
        // behind it, so the search can stop.
        if (at + 10 > text.size()) return std::string::npos;
        const char* p = text.c_str() + at + 5;
        if (IsDigit(p[0]) && p[1] == '.' && IsDigit(p[2]) && p[3] == ' ' && IsDigit(p[4])) return at;
    }
    return std::string::npos;
}

// The end of the header that starts at from (just behind its end marker), or
// npos: the first "\r\n\r\n", else "\r\r", else "\n\n".
size_t HeaderEnd(const std::string& text, size_t from) {
    for (const char* marker : {"\r\n\r\n", "\r\r", "\n\n"}) {
        size_t at = text.find(marker, from);
        if (at != std::string::npos) return at + std::strlen(marker);
    }
    return std::string::npos;
}

// The value of a header field (name lower-case, with its colon) in a
// lower-cased header, blanks skipped; empty when the field is missing.
std::string FieldValue(const std::string& lowered, const std::string& original, const char* name) {
    // The name is searched in the lowered text but the value is cut from the original, which keeps
    // the case of a multipart boundary.
    size_t at = lowered.find(name);
    if (at == std::string::npos) return {};
    at += std::strlen(name);
    while (at < original.size() && (original[at] == ' ' || original[at] == '\t')) ++at;
    size_t end = original.find_first_of("\r\n", at);
    return original.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Reads the digits at *at and moves *at behind them. On failure, with no digit or a value beyond
// 64 bits, neither output is changed.
bool ParseNumber(const std::string& text, size_t* at, uint64_t* value) {
    size_t i = *at;
    if (i >= text.size() || !IsDigit(text[i])) return false;
    uint64_t n = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests before multiplying, so n cannot wrap: with n at 1844674407370955161 a digit 5
        // still gives UINT64_MAX, while a 6 is refused.
        if (n > (UINT64_MAX - digit) / 10) return false;
        n = n * 10 + digit;
    }
    *at = i;
    *value = n;
    return true;
}

// The reason phrase of a status line, printable characters only, short.
std::string ReasonOf(const std::string& text, size_t statusAt) {
    // "HTTP/1.0 " is 9 characters long, so the search starts at the status code and finds the
    // blank behind it: in "HTTP/1.0 404 Not Found" that is position 12.
    size_t at = text.find(' ', statusAt + 9);
    if (at == std::string::npos) return {};
    std::string reason;
    for (size_t i = at + 1; i < text.size() && text[i] != '\r' && text[i] != '\n' && reason.size() < 40; ++i)
        if (text[i] >= ' ' && text[i] < 127) reason += text[i];
    return reason;
}

}  // namespace

// Assigning a fresh object clears everything left from an earlier answer, so one object can serve
// several in turn.
void HttpLogResponse::Begin(int fd, uint64_t localSize, bool head) {
    *this = HttpLogResponse{};
    fd_ = fd;
    localSize_ = localSize;
    head_ = head;
}

// Keeps the first reason, since later failures tend to be consequences of it. It empties buffer_,
// so callers must not use positions in it afterwards.
HttpLogResponse::Next HttpLogResponse::Fail(std::string why) {
    if (!failed_) error_ = std::move(why);
    failed_ = true;
    buffer_.clear();
    return Next::kFailed;
}

// Returns nothing: a failed cut shows in failed_, which Receive checks after AcceptHeader.
void HttpLogResponse::ResetFile() {
    if (::ftruncate(fd_, 0) != 0) Fail(std::string("cannot cut the local copy: ") + std::strerror(errno));
    position_ = 0;
}

// Writes all of data at position_, however many calls that takes, and moves position_ and
// doneBytes_ along. pwrite leaves the descriptor's own offset alone. A write of 0 bytes is treated
// as a full disk, as retrying could loop forever.
bool HttpLogResponse::WriteAt(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(position_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(std::string("cannot write the local copy: ") + std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        position_ += static_cast<uint64_t>(n);
        doneBytes_ += static_cast<uint64_t>(n);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// False means that more bytes are needed; true means that the header is settled, which includes
// failure, so the caller must look at failed_ next. After success buffer_ holds only body bytes.
// status_ is set last and marks the header as done.
bool HttpLogResponse::AcceptHeader() {
    size_t statusAt = FindStatusLine(buffer_);
    if (statusAt == std::string::npos) return false;
    size_t end = HeaderEnd(buffer_, statusAt);
    if (end == std::string::npos) return false;
    int status = std::atoi(buffer_.c_str() + statusAt + 9);
    std::string header = buffer_.substr(statusAt, end - statusAt);
    std::string lowered = Lowered(header);
    if (status == 200) {
        std::string length = FieldValue(lowered, header, "content-length:");
        size_t at = 0;
        // A missing or unreadable length is no error: the size is then unknown and the body runs
        // until the connection closes.
        contentLengthKnown_ = ParseNumber(length, &at, &contentLength_);
        totalBytes_ = contentLengthKnown_ ? contentLength_ : kUnknownSize;
        ResetFile();
        buffer_.erase(0, end);
        status_ = 200;
        return true;
    }
    if (status != 206) {
        // Status 416 is noted apart from other failures because it concerns the requested range,
        // not the file as such.
        rangeRefused_ = status == 416;
        std::string reason = ReasonOf(buffer_, statusAt);
        Fail("the server answered " + std::to_string(status) + (reason.empty() ? "" : " " + reason));
        return true;
    }
    // A multipart body carries the range in the header of its part.
    std::string rangeHeader = header, rangeLowered = lowered;
    size_t bodyAt = end;
    std::string type = Lowered(FieldValue(lowered, header, "content-type:"));
    if (type.find("multipart/") != std::string::npos) {
        std::string value = FieldValue(lowered, header, "content-type:");
        size_t b = Lowered(value).find("boundary=");
        if (b == std::string::npos) {
            Fail("the server's multipart answer names no boundary");
            return true;
        }
        std::string boundary = value.substr(b + 9);
        boundary = boundary.substr(0, boundary.find_first_of("; \t"));
        // A quoted value loses its quotes: "abc" with them is 5 characters, the closing one is
        // found at 4, and 3 characters are taken from position 1.
        if (boundary.size() >= 2 && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
        size_t open = buffer_.find("--" + boundary, end);
        // The part header may not have arrived yet. Nothing has been stored so far, so the next
        // call can parse again from the status line.
        if (open == std::string::npos) return false;
        size_t partEnd = buffer_.find("\r\n\r\n", open);
        if (partEnd == std::string::npos) return false;
        bodyAt = partEnd + 4;
        rangeHeader = buffer_.substr(open, bodyAt - open);
        rangeLowered = Lowered(rangeHeader);
        // The line break before a delimiter belongs to the delimiter, not to the body, so it is
        // part of what is searched for.
        boundary_ = "\r\n--" + boundary;
    }
    std::string range = Lowered(FieldValue(rangeLowered, rangeHeader, "content-range:"));
    // For "bytes 500-999/2000" first is 500, last 999 and total 2000, which makes a range of 500
    // bytes written from position 500.
    size_t at = range.find("bytes");
    uint64_t first = 0, last = 0;
    if (at == std::string::npos) {
        Fail("the server's partial answer has no byte range");
        return true;
    }
    at += 5;
    while (at < range.size() && (range[at] == ' ' || range[at] == '=')) ++at;
    // The comma expression steps over the '-' before the second number is read. Refusing last <
    // first keeps the length computed below from wrapping.
    if (!ParseNumber(range, &at, &first) || at >= range.size() || range[at] != '-' ||
        !(++at, ParseNumber(range, &at, &last)) || last < first) {
        Fail("the server's partial answer has no byte range");
        return true;
    }
    size_t slash = range.find('/', at);
    uint64_t total = 0;
    size_t totalAt = slash == std::string::npos ? 0 : slash + 1;
    // A total that is not a number, such as "*", leaves totalBytes_ as it was.
    if (slash != std::string::npos && ParseNumber(range, &totalAt, &total)) {
        totalBytes_ = total;
        // The server's file is shorter than the local copy, which is cut to match: 3000 local
        // bytes against a total of 2000 leave 2000. localSize_ keeps the old value, and TakeBody
        // therefore does not accept the tail as a continuation.
        if (total < localSize_ && ::ftruncate(fd_, static_cast<off_t>(total)) != 0) {
            Fail(std::string("cannot cut the local copy: ") + std::strerror(errno));
            return true;
        }
    }
    struct stat st;
    uint64_t size = ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    // Measured after the cut. A range may start exactly at the end of the file, but one that
    // starts behind it would leave a hole.
    if (first > size) {
        Fail("the server's range does not join the local copy");
        return true;
    }
    rangeStart_ = first;
    rangeLength_ = last - first + 1;
    position_ = first;
    compareState_ = 0;
    buffer_.erase(0, bodyAt);
    status_ = 206;
    return true;
}

// Writes body bytes and, for a resumed file, decides whether the range continues it. compareState_
// is 0 while undecided, 1 when the overlap differs or could not be compared, and 2 when it
// matches. An empty call with complete_ set forces the decision on what has been collected.
bool HttpLogResponse::TakeBody(const char* data, size_t size) {
    if (status_ == 200) {
        // Bytes beyond the announced length are dropped: with 90 of 100 bytes in, a piece of 25
        // counts as 10.
        if (contentLengthKnown_) size = static_cast<size_t>(std::min<uint64_t>(size, contentLength_ - bodyBytes_));
        bodyBytes_ += size;
        return WriteAt(data, size);
    }
    // 206: only the bytes of the range count.
    size = static_cast<size_t>(std::min<uint64_t>(size, rangeLength_ - bodyBytes_));
    bodyBytes_ += size;
    // A fetch of the head has nothing to compare, and after a match the bytes simply follow on.
    if (head_ || compareState_ == 2) return WriteAt(data, size);
    if (compareState_ == 0) {
        buffer_.append(data, size);
        uint64_t need = std::min<uint64_t>(rangeLength_, kResumeOverlap);
        // Waits for enough bytes to compare, unless the range or the answer has ended and no more
        // will come.
        if (buffer_.size() < need && bodyBytes_ < rangeLength_ && !complete_) return true;
        compareState_ = 1;
        if (rangeLength_ >= kResumeOverlap && totalBytes_ != kUnknownSize && localSize_ <= totalBytes_ &&
            buffer_.size() >= kResumeOverlap) {
            char local[kResumeOverlap];
            ssize_t n = ::pread(fd_, local, sizeof local, static_cast<off_t>(rangeStart_));
            if (n == static_cast<ssize_t>(sizeof local) && std::memcmp(local, buffer_.data(), sizeof local) == 0) {
                // Counts the local bytes before the overlap as done. The overlap itself is added
                // when WriteAt stores it below, which brings the sum to localSize_.
                doneBytes_ += localSize_ - kResumeOverlap;
                compareState_ = 2;
            }
        }
        std::string pending;
        // The collected bytes are written whether they matched or not, as position_ still stands
        // at the start of the range. They leave buffer_ first, because a failing WriteAt clears
        // it.
        pending.swap(buffer_);
        if (!WriteAt(pending.data(), pending.size())) return false;
    } else if (!WriteAt(data, size)) {
        return false;
    }
    // A tail that differs: the head of the file is fetched again once the
    // tail is in (a range from byte 0 is the whole file already).
    if (compareState_ == 1 && bodyBytes_ >= rangeLength_ && rangeStart_ > 0) headWanted_ = true;
    return true;
}

// Bytes may be split anywhere, even inside the header or a boundary. kFetchHead is returned once,
// by the call in which headWanted_ turns true.
HttpLogResponse::Next HttpLogResponse::Receive(const char* data, size_t size) {
    if (failed_) return Next::kFailed;
    if (size == 0) return Next::kMore;
    bool hadHeadWanted = headWanted_;
    std::string held;
    if (status_ == 0) {
        buffer_.append(data, size);
        if (!AcceptHeader()) {
            // The limit applies only while the header is unsettled, and stops a server that never
            // ends it from filling memory.
            if (buffer_.size() > kBufferBytes) return Fail("the server's answer header is too long");
            return Next::kMore;
        }
        if (failed_) return Next::kFailed;
        // The body bytes that came with the header move to a local, because TakeBody may collect
        // into buffer_ itself and would otherwise append them to themselves.
        held.swap(buffer_);
        data = held.data();
        size = held.size();
    }
    // Whatever follows the end of the range, such as a closing boundary, is ignored.
    if (complete_) return Next::kMore;
    if (!boundary_.empty()) {
        // Body bytes of a multipart answer: they end at the next boundary.
        // The last bytes are held back until it is clear that no boundary
        // begins in them.
        std::string& tail = multipartTail_;
        tail.append(data, size);
        size_t at = tail.find(boundary_);
        std::string chunk;
        if (at != std::string::npos) {
            chunk = tail.substr(0, at);
            tail.clear();
            complete_ = true;
        } else if (tail.size() > boundary_.size()) {
            // With "\r\n--abc" as the boundary (7 characters) and 10 characters in the tail, 3 are
            // passed on and 7 kept.
            size_t keep = boundary_.size();
            chunk = tail.substr(0, tail.size() - keep);
            tail.erase(0, tail.size() - keep);
        }
        if (!chunk.empty() && !TakeBody(chunk.data(), chunk.size())) return Next::kFailed;
        // The part ended before enough bytes for a comparison had come, so the empty call settles
        // and writes those held.
        if (complete_ && compareState_ == 0 && !TakeBody("", 0)) return Next::kFailed;
    } else if (!TakeBody(data, size)) {
        return Next::kFailed;
    }
    if (status_ == 206 && bodyBytes_ >= rangeLength_) complete_ = true;
    if (complete_ && compareState_ == 0 && !TakeBody("", 0)) return Next::kFailed;
    return headWanted_ && !hadHeadWanted ? Next::kFetchHead : Next::kMore;
}

// Called when the connection has closed. For a 200 answer without a length the close itself marks
// the end, so it counts as complete.
HttpLogResponse::End HttpLogResponse::Close() {
    if (failed_) return End::kFailed;
    if (status_ == 0) {
        Fail("the server closed the connection before it answered");
        return End::kFailed;
    }
    if (status_ == 200) {
        if (contentLengthKnown_ && bodyBytes_ < contentLength_) {
            Fail("the connection closed after " + std::to_string(bodyBytes_) + " of " +
                 std::to_string(contentLength_) + " bytes");
            return End::kFailed;
        }
        return End::kDone;
    }
    // No closing boundary came, so the bytes held back in case one began there were body after
    // all.
    if (!complete_ && !multipartTail_.empty()) {
        std::string rest;
        rest.swap(multipartTail_);
        if (!TakeBody(rest.data(), rest.size())) return End::kFailed;
    }
    // Set before the empty call, which would otherwise go on waiting for more bytes to compare.
    complete_ = true;
    if (compareState_ == 0 && !TakeBody("", 0)) return End::kFailed;
    // Checked after the held bytes are written, so a broken transfer still leaves in the file what
    // did arrive.
    if (bodyBytes_ < rangeLength_) {
        Fail("the connection closed after " + std::to_string(bodyBytes_) + " of " + std::to_string(rangeLength_) +
             " bytes of the range");
        return End::kFailed;
    }
    return headWanted_ ? End::kHeadFollows : End::kDone;
}

ZAN_NAMESPACE_END
