/* libgd's static archive is built for programs (position-independent
 * executables), and its default error handler reads `stderr` as a variable
 * of the program, which a shared object cannot relocate. The drawing plug-in
 * linked with that archive defines the name itself, hidden inside the
 * plug-in, and points it at the C library's stream when the plug-in is
 * loaded: libgd's messages go where they always went. Built only when the
 * plug-in links the archive (platform/CMakeLists.txt). */
#define _GNU_SOURCE 1
#include <dlfcn.h>

struct _IO_FILE;

__attribute__((visibility("hidden"))) struct _IO_FILE* stderr;

__attribute__((constructor)) static void PointAtTheCLibraryStream(void) {
    struct _IO_FILE** stream = (struct _IO_FILE**)dlsym(RTLD_NEXT, "stderr");
    if (stream) stderr = *stream;
}
