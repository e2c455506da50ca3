// The pre-scan of a streaming-media report's template: before the analysis
// it decides which of the 66 tables the template asks for, and how deep, and
// fills the engine's table list (analysis/StreamReportTables.h). Host thread,
// one run at a time.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Reads the template at path and fills the engine's table list: every
// table off, untouched and asked for no rows; then each token (between
// "%%" pairs, within a block of 10,240 bytes) that begins with a table's
// name (any case; the first table in number order wins, tables without a
// name never match) switches that table on and raises its highest row
// asked for to the token's row index. Table 28 (ObsoleteTopPaths) always
// ends off and untouched. A template that cannot be opened or read leaves
// every table off.
void PrescanTemplateTables(const char* templatePath);

ZAN_NAMESPACE_END
