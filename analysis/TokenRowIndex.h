// The row indexes of a report token: "TopPagesName[12]" asks for row 12,
// "TopServerStreamHitsSubEntry[3,7]" for entry 7 of row 3. Both engines read
// them the same way, the template pre-scan and the token answers alike.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The number after the last "[" of a token ("Row[12" and "Row[12,3]" give
// 12); 0 when there is none. At most 19 characters are read.
long ParseTokenRowIndex(const char* token);
// The number after the first "," that follows the last "[" ("Row[3,7]"
// gives 7); 0 when there is none.
long ParseTokenSubIndex(const char* token);

ZAN_NAMESPACE_END
