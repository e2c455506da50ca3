/*
 * Feeds canned answers to HttpLogResponse with no network, against a real file in a scratch
 * folder. Each case writes a local copy with Open, calls Begin with the copy's size, passes the
 * answer to Feed in chosen pieces, and then checks the state, the result of Close and the bytes
 * left on disk. The pieces are cut at awkward places (inside the header's end, inside a multipart
 * boundary, before the bytes to compare are in), because a socket may cut the answer anywhere.
 */
#include "remotelogs/HttpLogResponse.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace http_log_response_test {

using Next = HttpLogResponse::Next;
using End = HttpLogResponse::End;

// Repeatable lowercase text with a period of 26, where the seed shifts the pattern: Bytes(3, 1) is
// "bip" (1, 8, 15 after 'a'). Texts made with seeds 5 and 7 differ at every position, so a
// comparison of their tails cannot match by chance.
std::string Bytes(size_t count, char seed) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return text;
}

// A local copy in a scratch folder, and the answer fed to it in pieces.
class HttpLogResponseTest : public ::testing::Test {
protected:
    void Open(const std::string& local) {
        qvtest::WriteFile(path, local);
        fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }
    // Keeps the last answer that was not kMore and goes on feeding, so a kFetchHead or kFailed is
    // not lost when later pieces follow it. With no pieces at all it answers kMore.
    Next Feed(HttpLogResponse& response, const std::vector<std::string>& pieces) {
        Next next = Next::kMore;
        for (const std::string& piece : pieces) {
            Next n = response.Receive(piece.data(), piece.size());
            if (n != Next::kMore) next = n;
        }
        return next;
    }
    std::string Local() const { return qvtest::ReadFile(path); }

    qvtest::TempDir dir;
    // Declared after dir, since its initializer uses dir and members are initialized in the order
    // of declaration.
    std::string path = dir / "copy.log";
    int fd = -1;
};

TEST_F(HttpLogResponseTest, WholeAnswerRewritesTheCopyFromByteZero) {
    Open("an old copy that is longer than the new file\n");
    std::string body = Bytes(1234, 1);
    HttpLogResponse response;
    // 45 is the length of the old text with its line feed.
    response.Begin(fd, 45, false);
    EXPECT_EQ(Feed(response, {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\nServer: t\r\n\r\n" + body}), Next::kMore);
    EXPECT_EQ(response.status(), 200);
    EXPECT_EQ(response.totalBytes(), 1234u);
    EXPECT_EQ(response.Close(), End::kDone);
    EXPECT_EQ(Local(), body);
}

TEST_F(HttpLogResponseTest, HeaderSplitOverTwoReadsWritesNothingUntilItEnds) {
    Open("keep me\n");
    HttpLogResponse response;
    response.Begin(fd, 8, false);
    // The piece stops one byte short of the blank line that ends the header, so no status is
    // accepted and the copy must still be whole.
    EXPECT_EQ(Feed(response, {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r"}), Next::kMore);
    EXPECT_EQ(response.status(), 0);
    EXPECT_EQ(Local(), "keep me\n");
    // The first byte completes the header; the other five are the whole body that Content-Length
    // announced.
    Feed(response, {"\nline\n"});
    EXPECT_EQ(response.status(), 200);
    EXPECT_EQ(response.Close(), End::kDone);
    EXPECT_EQ(Local(), "line\n");
}

// The range starts where a 5000-byte copy would resume: 5000 - 1024 = 3976. It holds 9999 - 3976 +
// 1 = 6024 bytes, and 3976 + 6024 = 10000 gives the done count of a matched tail. The 10100-byte
// case gets the same range, although such a copy would itself ask from 9076.
TEST_F(HttpLogResponseTest, PartialAnswersPlaceTheRange) {
    struct Case {
        const char* name;
        bool multipart;
        size_t localSize;
        int compareState;
    };
    const Case cases[] = {
        {"single range", false, 5000, 2},
        // Cut to the remote size first; a copy longer than the remote file
        // cannot be its start: the head is asked for again.
        {"remote file now shorter than the copy", false, 10100, 1},
        {"multipart body", true, 5000, 2},
    };
    std::string remote = Bytes(10000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is the remote file's start (and, when longer, more).
        std::string local = c.localSize <= remote.size() ? remote.substr(0, c.localSize) : remote + Bytes(100, 9);
        // Open overwrites fd and TearDown closes only the last one, so the previous case's
        // descriptor is closed here.
        if (fd >= 0) ::close(fd);
        Open(local);
        HttpLogResponse response;
        response.Begin(fd, c.localSize, false);
        std::string range = remote.substr(3976);
        std::string header = "Content-Range: bytes 3976-9999/10000\r\n";
        std::vector<std::string> pieces;
        if (c.multipart) {
            // The closing boundary is split between the last two pieces ("--X" and "Y--"), so it
            // has to be recognised across two Receive calls and kept out of the file.
            pieces = {"HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=XY\r\n\r\n",
                      "\r\n--XY\r\nContent-Type: text/plain\r\n" + header + "\r\n" + range.substr(0, 3000),
                      range.substr(3000) + "\r\n--X", "Y--\r\n"};
        } else {
            // Only 100 bytes of the range come with the header, fewer than the 1024 to compare, so
            // the comparison has to wait for the second piece.
            pieces = {"HTTP/1.1 206 Partial Content\r\n" + header + "\r\n" + range.substr(0, 100), range.substr(100)};
        }
        Feed(response, pieces);
        EXPECT_EQ(response.status(), 206);
        EXPECT_EQ(response.rangeStart(), 3976u);
        EXPECT_EQ(response.rangeLength(), 6024u);
        EXPECT_EQ(response.totalBytes(), 10000u);
        EXPECT_EQ(response.compareState(), c.compareState);
        if (c.compareState == 2) {
            EXPECT_EQ(response.Close(), End::kDone);
            EXPECT_EQ(response.doneBytes(), 10000u);
        } else {
            EXPECT_EQ(qvtest::ReadFile(path).size(), 10000u);
            EXPECT_EQ(response.Close(), End::kHeadFollows);
        }
        // This holds before any head request too, because the first 3976 bytes of the copy were
        // taken from the remote text.
        EXPECT_EQ(Local(), remote);
    }
}

TEST_F(HttpLogResponseTest, ChangedTailAsksForTheHeadOnce) {
    std::string remote = Bytes(10000, 5);
    std::string local = Bytes(5000, 7);  // another file altogether
    Open(local);
    HttpLogResponse response;
    response.Begin(fd, 5000, false);
    std::string range = remote.substr(3976);
    // 2000 bytes are enough for the comparison, so the difference is known already, but kFetchHead
    // comes only once all 6024 bytes of the range are in.
    EXPECT_EQ(Feed(response, {"HTTP/1.0 206 Partial\r\nContent-Range: bytes 3976-9999/10000\r\n\r\n" +
                                  range.substr(0, 2000)}),
              Next::kMore);
    EXPECT_EQ(response.compareState(), 1);
    EXPECT_EQ(Feed(response, {range.substr(2000)}), Next::kFetchHead);
    EXPECT_EQ(response.Close(), End::kHeadFollows);

    HttpLogResponse head;
    head.Begin(fd, 5000, true);
    // The end of a range is inclusive, so 0-3976 is 3977 bytes. Byte 3976 is also the first of the
    // tail, and both answers together cover the file without a gap.
    Feed(head, {"HTTP/1.0 206 Partial\r\nContent-Range: bytes 0-3976/10000\r\n\r\n" + remote.substr(0, 3977)});
    EXPECT_EQ(head.Close(), End::kDone);
    EXPECT_EQ(Local(), remote);
}

TEST_F(HttpLogResponseTest, FailuresSayWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        // True when Receive itself reports the failure, false when only Close can tell that the
        // answer is incomplete.
        bool failsOnReceive;
        std::string error;
    };
    const Case cases[] = {
        {"404", {"HTTP/1.0 404 Not Found\r\n\r\n<html>gone</html>"}, true, "the server answered 404 Not Found"},
        {"closed before any answer", {}, false, "the server closed the connection before it answered"},
        {"closed early", {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc"}, false,
         "the connection closed after 3 of 100 bytes"},
        {"header never ends", {"HTTP/1.0 200 OK\r\n" + std::string(17000, 'x')}, true,
         "the server's answer header is too long"},
        {"range beyond the copy", {"HTTP/1.0 206 P\r\nContent-Range: bytes 9000-9999/10000\r\n\r\nx"}, true,
         "the server's range does not join the local copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (fd >= 0) ::close(fd);
        Open("the mirror keeps this\n");
        HttpLogResponse response;
        response.Begin(fd, 22, false);
        Next next = Feed(response, c.pieces);
        EXPECT_EQ(next == Next::kFailed, c.failsOnReceive);
        EXPECT_EQ(response.Close(), End::kFailed);
        EXPECT_EQ(response.error(), c.error);
        // In the "closed early" case the accepted 200 has already begun to rewrite the copy, so
        // the old text is expected only where Receive refused the answer.
        if (c.failsOnReceive) {
            EXPECT_EQ(Local(), "the mirror keeps this\n");
        }
    }
}

TEST_F(HttpLogResponseTest, SixtyFourBitLengths) {
    Open("");
    HttpLogResponse response;
    response.Begin(fd, 0, false);
    // The length is above 2^32; cut to 32 bits it would read 1705032704. Only the header is fed,
    // as the size must be known before any body arrives.
    Feed(response, {"HTTP/1.0 200 OK\r\nContent-Length: 6000000000\r\n\r\n"});
    EXPECT_EQ(response.totalBytes(), 6000000000ull);
}

}  // namespace http_log_response_test
}  // namespace
ZAN_NAMESPACE_END
