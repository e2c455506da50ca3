#include "resultsdb/FleetbaseDatabase.h"

ZAN_NAMESPACE_BEGIN

void CloseOpenFleetbaseDatabase() {
    // No results database is ever held open yet.
}

ZAN_NAMESPACE_END
