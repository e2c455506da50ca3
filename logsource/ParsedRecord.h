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

ZAN_NAMESPACE_END
