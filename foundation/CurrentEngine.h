// The engine of this library, reached without a call: every accumulator asks
// for it (or for state kept in it) several times per log line.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class Engine;

// The current engine: null until the first TheEngine(), then the library's
// engine or the one a ScopedEngine put in its place.
extern Engine* gCurrentEngine;

// Makes the library's engine current (the first call of a process) and
// answers it.
Engine& MakeLibraryEngineCurrent();

// The engine of this library. Tests may put another in its place for a while
// (ScopedEngine); everything that reaches the engine from outside an Engine
// method does so through here.
inline Engine& TheEngine() {
    if (Engine* engine = gCurrentEngine) [[likely]]
        return *engine;
    return MakeLibraryEngineCurrent();
}

ZAN_NAMESPACE_END
