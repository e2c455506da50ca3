// A release at a thread's end for a thread-local object without a
// destructor.
//
// A thread_local with a destructor is checked for its first use wherever it
// is read (that check arranges the destructor). The engine's per-thread
// spares (visitors' key lists, commerce visitors' states) are reached for
// records of every visit, so each is constant-initialised and trivially
// destroyed, and arranges its own release here once, when it first keeps
// something. The release runs when the thread ends (for the main thread,
// at exit); the runtime keeps the library loaded until it has run.
#pragma once

#include <cxxabi.h>

#include "foundation/Flavor.h"

// The loaded library's own handle, which ties a release to it.
extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;

ZAN_NAMESPACE_BEGIN

// Calls object.Release() when the calling thread ends. `object` is one of
// the thread's own thread-locals.
template <class T>
void ReleaseAtThreadExit(T& object) {
    abi::__cxa_thread_atexit([](void* released) { static_cast<T*>(released)->Release(); }, &object, &__dso_handle);
}

ZAN_NAMESPACE_END
