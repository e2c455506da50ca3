// Marks the C functions and data items a shared library exports. Everything
// else in a library has hidden visibility.
#pragma once

#define QV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#else
#define QV_EXTERN_C
#endif

// An exported C function: QV_API int Foo(int);
#define QV_API QV_EXTERN_C QV_EXPORT
