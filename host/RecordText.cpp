/*
 * Turns a parsed record's media fields into one line of text. The same format runs twice, first to
 * measure and then to write, so long strings from the log are not cut to a fixed size.
 */
#include "host/RecordText.h"

#include <cstdio>
#include <vector>

namespace quorvane {

const char* OrDash(const char* text) { return text && *text ? text : "-"; }

std::string MediaBlockText(const ZanParsedRecord& r) {
    constexpr const char* kFormat =
        "0x%03x bw=%u played=%u length=%u buffer=%u quality=%u sent=%u received=%u resent=%u cpu=%u clients=%u "
        "os=%s player=%s/%s audio=%s video=%s server=%s";
    auto print = [&](char* out, size_t size) {
        return std::snprintf(out, size, kFormat, r.streamFlags, r.averageBandwidth, r.duration, r.fileLength,
                             r.bufferTime, r.quality, r.packetsSent, r.packetsReceived, r.packetsResent, r.serverCpu,
                             r.totalClients, OrDash(r.clientOS), OrDash(r.hostExe), OrDash(r.hostExeVersion),
                             OrDash(r.audioCodec), OrDash(r.videoCodec), OrDash(r.serverAddress));
    };
    // With a null buffer of size 0, snprintf writes nothing and returns the length without the
    // terminator.
    int length = print(nullptr, 0);
    if (length <= 0) return {};
    // One byte more for the terminator, which the returned string leaves out.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    print(text.data(), text.size());
    return std::string(text.data(), static_cast<size_t>(length));
}

}  // namespace quorvane
