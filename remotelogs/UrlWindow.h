// The hidden "ZANTHOR" window of a transfer and the FTP session behind it:
// the window is a target of the library's event loop that receives the FTP
// client's notifications and ticks once a second, so a transfer that stays
// idle longer than TransferTimeout ends with error 2007.
#pragma once

#include <cstddef>

#include "foundation/Flavor.h"
#include "remotelogs/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN

// Creates the hidden window (once; a window still there is reused), which
// starts its 1-second timer. False when it cannot be made.
bool CreateURLWindow();
// Destroys it when it exists.
void DestroyURLWindow();
// Ends the FTP session when one is open: a running transfer is aborted and
// its end message awaited first.
void CloseTransferConnection();
// True when entry index of newList is to be fetched (not unchanged, and it
// has a local name).
bool NeedsFetch(size_t index);
// Sends the progress text of every entry from currentIndex on, up to and
// including the next one to fetch, where currentIndex stops (or past the
// end when none is left).
void WalkToNextFetch();
// Starts fetching entry currentIndex in asynchronous mode: totalBytes from
// its listing line, busy 1, doneBytes 0. Answers the FTP client's result.
int StartEntryDownload();

ZAN_NAMESPACE_END
