/* The windows of a library as the host shows them: a library with dialogs
 * (the monitoring cartridge) exports these four calls, and the host's
 * presenter reaches the library's dialogs only through them, never through
 * the library's own objects.
 *
 * The library tells the presenter when a window opens, changes or closes
 * (by number; numbers are weak: a closed window's number finds nothing),
 * asks it for message box answers and file choices, and reports refused
 * input and help requests. The presenter reads a window's description (the
 * text dump, or JSON) and posts input as (window, control id, action,
 * value); actions and the dump are those of docs/ui-scripts.md.
 *
 * The callbacks run on the library's user-interface thread (the thread
 * that runs its dialogs). QVUI_DescribeWindow and QVUI_PostInput may be
 * called from any thread. None of the calls throws.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVUI_PresenterCallbacks {
    void* context; /* passed back to every callback */
    void (*opened)(void* context, uint32_t window);
    void (*changed)(void* context, uint32_t window);
    void (*closed)(void* context, uint32_t window);
    /* An input that was refused, and why. */
    void (*refused)(void* context, uint32_t window, int32_t control, const char* action, const char* reason);
    /* Answers a message box with one of its buttons' answers (1 OK, 2 Cancel,
     * 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No); flags as the system's
     * message box flags. Null: every box gets its default button. */
    int32_t (*messageBox)(void* context, uint32_t owner, const char* title, const char* text, uint32_t flags);
    /* Chooses a file: the path into chosen (room size), answer 1; 0 cancels.
     * Null: every chooser is cancelled. */
    int32_t (*chooseFile)(void* context, int32_t save, const char* title, const char* filter, const char* folder,
                          const char* name, char* chosen, uint32_t size);
    void (*help)(void* context, const char* file, uint32_t contextId);
    /* The modal loop is idle: 0 the presenter acted, 1 wait for input (posted
     * from another thread), 2 give up (the open modal windows end without a
     * result). Null: wait. */
    int32_t (*idle)(void* context);
} QVUI_PresenterCallbacks;

/* Sets the presenter of the library's windows (the record is copied); null
 * takes it away. 1 on success. On the library's user-interface thread. */
QV_API int32_t QVUI_SetPresenter(const QVUI_PresenterCallbacks* callbacks);
/* Writes the description of a window (json non-zero: JSON, else the text
 * dump) into out (room size, cut to fit, always terminated) and answers its
 * whole length; -1 when the window is not open (or the library's
 * user-interface thread is shutting down). Any thread: waits until that
 * thread has described it. */
QV_API int32_t QVUI_DescribeWindow(uint32_t window, int32_t json, char* out, uint32_t size);
/* Queues an input for a window; it is applied on the library's
 * user-interface thread, and a refusal is reported through `refused`.
 * 1 when queued, 0 when the library's user interface is gone. Any thread. */
QV_API int32_t QVUI_PostInput(uint32_t window, int32_t control, const char* action, const char* value);
/* Delivers what waits on the library's user-interface thread, waiting at
 * most timeoutMs for something; answers how many messages it delivered.
 * Called on that thread (the first call makes the calling thread the
 * library's user-interface thread when no dialog runs yet). */
QV_API int32_t QVUI_Pump(int32_t timeoutMs);

#ifdef __cplusplus
}
#endif
