// The user tables with their joined columns: TopUsers (client addresses,
// joined through the profile's JoinwellIP join) and TopAuthUsers (user
// names, through JoinwellAuthUser). They answer like every table section
// (RenderTableSection) except for these column words, when the join exists
// and is enabled ("on"):
//
//   JoinwellTitle  the join's report title (empty when the join is off)
//   JoinwellData   the text the row's Desc fetched ("N/A" when the join is
//                  off, or nothing was fetched; under show-only the empty
//                  text instead)
//   Desc           the row's name, and its joined text fetched into the
//                  run's state (report/Joinwell.h). Under show-only
//                  (JoinwellShowOnlyJoinwell not 0) the rows without joined
//                  text are passed over: each Desc answers the next row
//                  that has some, whatever the index.
//   AsPercent, Hits, Users
//                  under show-only the row the last Desc answered
//
// When the join is off or its connection or statement cannot be made, the
// table answers as without a join. The run's JoinwellRowState is advanced
// only by Desc, so a script asks a row's Desc before its other cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct SummaryTable;

// The renderers of the TopUsers and TopAuthUsers words, with the arguments
// of a table section's cell (report/TokenRenderers.h, RenderTableSection).
void UserTable_RenderUsers(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                           SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                           const char* parameters);
void UserTable_RenderAuthUsers(ReportRun* run, char* buffer, size_t size, const char* token,
                               const char* sectionWord, SummaryTable* table, uint16_t tableNumber, uint16_t extra,
                               int32_t index, const char* parameters);

ZAN_NAMESPACE_END
