// The stored form of a visitor row's commerce state inside a stored table
// block (webanalysis/StoredTables.h): the stored row of a visitor table
// keeps the offset of its state in the place of its visits (0: none). The
// commerce analysis supplies the coding; a context without one stores no
// state and passes stored ones over.
#pragma once

#include <functional>

#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class VisitorState;

struct VisitorStateCoding {
    // Appends the state's stored form; false when it cannot.
    std::function<bool(ByteWriter& out, const VisitorState* state)> save;
    // A new state read at the reader's position (the reader ends where the
    // image ends, not where the state does); null for a bad state.
    std::function<VisitorState*(ByteReader& in)> load;
    bool present() const { return static_cast<bool>(save) || static_cast<bool>(load); }
};

ZAN_NAMESPACE_END
