/*
 * Writes trace texts to the sink under one lock, so that a text and its line end stay together.
 * The sink's name is read for each text, and a file sink is opened and closed each time.
 */
#include "platform/trace/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

void Emit(const char* text) {
    const char* sink = std::getenv("QUORVANE_TRACE");
    if (!sink || !*sink) return;
    std::lock_guard<std::mutex> lock(SinkMutex());
    size_t length = std::strlen(text);
    bool needsEnd = length == 0 || text[length - 1] != '\n';
    if (std::strcmp(sink, "stderr") == 0) {
        std::fputs(text, stderr);
        if (needsEnd) std::fputc('\n', stderr);
        return;
    }
    if (FILE* file = std::fopen(sink, "a")) {
        std::fputs(text, file);
        if (needsEnd) std::fputc('\n', file);
        std::fclose(file);
    }
}

}  // namespace

void OutputDebugString(const char* text) {
    if (text) Emit(text);
}

void qvTrace(const char* format, ...) {
    if (!std::getenv("QUORVANE_TRACE")) return;
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // A longer text is cut to 2047 characters; if that loses its line end, Emit adds one.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Emit(buffer);
}
