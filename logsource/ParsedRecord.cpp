#include "logsource/ParsedRecord.h"

ZAN_NAMESPACE_BEGIN

namespace {
const char* Text(const char* text) { return text ? text : ""; }
}  // namespace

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
}

ZAN_NAMESPACE_END
