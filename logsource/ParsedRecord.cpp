/*
 * Turns a parsed hit record into the flat structure the host reads. Numbers are copied by value
 * and texts by pointer, so filling a result allocates nothing.
 */
#include "logsource/ParsedRecord.h"

ZAN_NAMESPACE_BEGIN

namespace {
// A null becomes a string literal, which has static lifetime, so the host can read the text
// without testing it.
const char* Text(const char* text) { return text ? text : ""; }
}  // namespace

// Neither pointer is tested, so callers pass a live record and a result. The assignments run
// unconditionally, so a result reused for another record keeps no listed value from the earlier
// one.
void FillParsedRecord(const ZanRecord* r, ZanParsedRecord* out) {
    out->time = r->tTime;
    out->status = r->dwStatus;
    out->bytes = r->dwBytes;
    out->flags = r->dwFlags;
    out->method = r->wMethod;
    out->format = r->wLogFormat;
    out->success = r->bSuccess;
    out->host = Text(r->lpszClientHost);
    out->user = Text(r->lpszUser);
    out->site = r->szSite;
    out->methodText = Text(r->lpszMethod);
    out->url = Text(r->lpszURL);
    out->protocol = Text(r->lpszProtocol);
    out->referrer = Text(r->lpszReferrer);
    out->agent = Text(r->lpszAgent);
    out->cookie = Text(r->lpszCookie);
    out->serverAddress = Text(r->lpszServerName);
    out->streamFlags = r->dwStreamFlags;
    out->averageBandwidth = r->dwAverageBandwidth;
    out->duration = r->dwDuration;
    out->fileLength = r->dwFileLength;
    out->bufferTime = r->dwBufferTime;
    out->quality = r->dwQuality;
    out->packetsSent = r->dwPacketsSent;
    out->packetsReceived = r->dwPacketsReceived;
    out->packetsResent = r->dwPacketsResent;
    out->serverCpu = r->dwServerCpu;
    out->totalClients = r->dwTotalClients;
    out->stat3Count = r->dwStat3Count;
    out->clientOS = Text(r->lpszClientOS);
    out->hostExe = Text(r->lpszHostExe);
    out->hostExeVersion = Text(r->lpszHostExeVersion);
    out->audioCodec = Text(r->lpszAudioCodec);
    out->videoCodec = Text(r->lpszVideoCodec);
}

ZAN_NAMESPACE_END
