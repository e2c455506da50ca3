// The engine's shared ODBC environment, bound on first use.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Frees the engine's ODBC environment and unbinds ODBC when it was bound.
void FreeODBCLibrary();

ZAN_NAMESPACE_END
