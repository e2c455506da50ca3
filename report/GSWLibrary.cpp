#include "report/GSWLibrary.h"

ZAN_NAMESPACE_BEGIN

void TermGSWLibrary(int /*mode*/) {
    // The charting library holds nothing to release yet.
}

ZAN_NAMESPACE_END
