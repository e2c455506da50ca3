// The operations the host may ask for by code (IsFunctionSupported) and the
// export that answers each.
#pragma once

namespace qvm {

struct Operation {
    int code;
    void* function;
};

// The export of an operation code; null for a code the cartridge does not
// offer (yet).
void* OperationFunction(int code);

}  // namespace qvm
