// The flattened view of a hit record that the host's parse, range and
// record-stream calls hand out.
#pragma once

#include "foundation/Flavor.h"
#include "logsource/zanrec.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN

// Fills out from record; texts point into the record (empty texts for
// missing fields) and stay valid while it lives.
void FillParsedRecord(const ZanRecord* record, ZanParsedRecord* out);
// The record a parse session (ZAN_ParseOpen) handed out last, valid until
// its next ZAN_ParseNext or ZAN_ParseClose; null before the first or after
// the last.
ZanRecord* ParseSession_LastRecord(void* session);

ZAN_NAMESPACE_END
