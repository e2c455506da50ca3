/* The streaming-media engine's results database in files as the host shows
 * it (quorvane db dump FILE.dat --stream): one period file "%08x.dat" read
 * as an update or a realtime report reads it, described as text.
 * Streaming-media engine only. Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/Engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the period file at path and writes its description into out (at
 * most size bytes with the terminating zero; out may be null for size 0):
 * the header, the TemplateTables record's totals, each table's rows, index
 * entries, capacity and stored offsets, and the visitor table. *length (may
 * be null) receives the whole description's length. Answers the reader's
 * result: 23 read, 21 cannot be opened, 22 empty, 24 damaged or from a
 * newer version (nothing is written then). */
QV_API int32_t ZAN_StreamPeriodFile_Describe(const char* path, char* out, uint32_t size, uint32_t* length);

/* Updates the results databases of count profiles pass by pass: in each
 * pass every profile of the array (a null array or entry is passed over)
 * with FleetbaseFlag and RealtimeAnalysis whose RealtimeNothingAdded flag is
 * clear gets one database update (as ZAN_UpdateRealtime makes it; the flag
 * says whether it had nothing more to add), and the progress callback is
 * called before and after it with the profile's number as its object; every
 * 100 passes the flags are cleared, so that profiles with new logs are
 * updated again. Profiles without a database are marked done. The passes
 * end when every entry is done, the callback answers cancel (7) or
 * ZAN_AbortRealtimeAnalysis stops them; the abort-done callback given to
 * that is called once when the update ends. Answers the first failing
 * status of an update (REALTIME_UPDATE_* of zanthor/ProfileSet.h), 0 when
 * every update succeeded, had nothing to add or was cancelled. */
QV_API int32_t OLD_UpdateRealtime(uint16_t count, AnalysisProfile** profiles, ZAN_RealtimeProgressFn callback);

#ifdef __cplusplus
}
#endif
