// The suite's utility library as the engines use it: bounded copies,
// enciphered credentials, path and URL splitting, trailing separators, path
// comparison, memory blocks, and IPv4 address ranges and subnets.
//
// Output buffers whose size is not passed hold at least QVUI_MAX_PATH
// characters; results are cut to fit and always NUL-terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr size_t QVUI_MAX_PATH = 260;
inline constexpr size_t QVUI_MAX_SCHEME = 16;

// Copies at most size-1 characters of source and terminates. A null source
// gives an empty text; size 0 writes nothing.
void QVUI_BufCopy(char* destination, const char* source, size_t size);

// --- Credentials -----------------------------------------------------------
// Enciphers length characters of text into out (room outSize) as a
// NUL-terminated stored form. Returns its length, or 0 when text is empty,
// out is too small or no key is available.
int QVUI_Encrypt(const char* text, int length, char* out, size_t outSize);
// Room needed by QVUI_Encrypt for a text of that length, NUL included.
size_t QVUI_EncryptedSize(size_t length);
// Deciphers a stored form. *length holds the room of out on entry and the
// clear text's length on return. Returns non-zero on success; on failure out
// is empty. The last argument is reserved (0).
int QVUI_Decrypt(const char* enciphered, char* out, int* length, int reserved);
// Reads an INI value and deciphers it into out (room size). A value still in
// clear text is returned as it is and rewritten in the stored form. Returns
// non-zero when a value was found and read.
int QVUI_ReadEncrypt(const char* section, const char* key, const char* file, char* out, size_t size);
// Enciphers text and writes it as an INI value; an empty text is written
// empty. Returns non-zero on success.
int QVUI_WriteEncrypt(const char* section, const char* key, const char* file, const char* text);
// Non-zero when text is in the current stored form and authenticates.
int QVUI_IsOurTwoFish(const char* text);

// --- Paths and URLs --------------------------------------------------------
// Splits a path into drive ("C:" or empty), folder (with its separators),
// name without extension and extension without the dot. Any output may be null.
void QVUI_ParsePath(const char* path, char* drive, char* folder, char* name, char* extension);
// Splits a URL into scheme (room QVUI_MAX_SCHEME, without "://"), host
// (without port), path (from the first '/' after the host) and port text.
// Parts that are absent are empty; any output but scheme may be null.
void QVUI_ParseURL(const char* url, char* scheme, char* host, char* path, char* port);
// Builds scheme + "://" + host + path into out (room size).
void QVUI_BuildURL(char* out, size_t size, const char* scheme, const char* host, const char* path);
// Add a trailing separator unless one is there ('/' for EnsureEndSlash on
// this platform, '\' for EnsureEndBackslash); remove one trailing separator.
// The path buffer has room for QVUI_MAX_PATH characters.
void QVUI_EnsureEndSlash(char* path);
void QVUI_EnsureEndBackslash(char* path);
void QVUI_StripEndSlash(char* path);
// 0 when the two texts name the same path: case ignored, '\' and '/' equal.
int QVUI_stricmpf(const char* a, const char* b);

// --- Memory blocks ---------------------------------------------------------
void* QVUI_MyAlloc(size_t size);               // zero-filled, or null
void* QVUI_MyRealloc(void* block, size_t size);  // or null (block kept)
void QVUI_MyFree(void* block);

// --- IPv4 address ranges and subnets ----------------------------------------
// A node is two 32-bit values. A range holds its low and high address in
// network byte order; a subnet its network address and mask in network byte
// order. Range text: "a.b.c.d-e.f.g.h"; subnet text: "a.b.c.d/nn" or
// "a.b.c.d/m.m.m.m".
struct QVUI_AddressNode {
    uint32_t first;
    uint32_t second;
};
int QVUI_IsAddressRangeString(const char* text);
int QVUI_IsSubnetString(const char* text);
int QVUI_ParseAddressRangeString(const char* text, QVUI_AddressNode* node);
int QVUI_ParseSubnetString(const char* text, QVUI_AddressNode* node);
int QVUI_AddressRangeToString(char* out, size_t size, const QVUI_AddressNode* node);
int QVUI_SubnetToString(char* out, size_t size, const QVUI_AddressNode* node);
int QVUI_IsAddressInSubnet(uint32_t address, const QVUI_AddressNode* node);
int QVUI_IsAddressStringInSubnet(const char* text, const QVUI_AddressNode* node);
int QVUI_IsAddressStringInAddressRange(const char* text, const QVUI_AddressNode* node);

// --- Registration and the install folder ------------------------------------
// The suite library keeps a use count of the libraries registered with it.
// Answers the new count.
int QVUI_Register(int reserved);
int QVUI_Unregister();
// Where the system asks for the folder of a module, this platform has no
// module handles: a library sets its install folder once when it is attached
// (each library links its own copy of the suite library, so the setting is
// the library's own).
void QVUI_SetLocalDirectory(const char* folder);
// The install folder, ending with a separator, into buffer (QVUI_MAX_PATH);
// empty before it was set. The module argument is not used. Returns buffer.
char* QVUI_GetLocalDirectory(void* module, char* buffer);

// --- Files -------------------------------------------------------------------
// folder joined with name into buffer (QVUI_MAX_PATH): a separator is added
// when folder lacks one; '\' in either part is written '/'. Returns buffer.
char* QVUI_ConstructFullFilename(const char* folder, const char* name, char* buffer);
// Non-zero when path names an existing file (any case of its name). The work
// buffer, when given (QVUI_MAX_PATH), receives the path found on disk.
int QVUI_FindFile(const char* path, char* work);
// The number of files of folder whose names match the wildcard pattern
// ('*' and '?', without regard to case).
int QVUI_CountFiles(const char* folder, const char* pattern);
// The folder part of path with its trailing separator, and the name part,
// into buffer (QVUI_MAX_PATH). Return buffer.
char* QVUI_IsolateDirectory(const char* path, char* buffer);
char* QVUI_IsolateFilename(const char* path, char* buffer);
// Copies a file (the copy is written through a temporary file and a rename).
// Non-zero on success.
int QVUI_MyCopyFile(const char* from, const char* to);

// --- INI ---------------------------------------------------------------------
// Writes value as a signed decimal number. Non-zero on success.
int QVUI_WritePrivateProfileInt(const char* section, const char* key, int value, const char* file);

// --- Texts of a library's string table -----------------------------------------
struct QVUI_StringEntry {
    unsigned id;
    const char* text;
};
// The string table of this library (a static array that outlives every use).
void QVUI_SetStringTable(const QVUI_StringEntry* table, size_t count);
// The text of id copied into a buffer of the calling thread's slot (0 to 7;
// other slots use slot 0), valid until that slot's next call; "" for an id
// the table lacks. The module argument is not used.
const char* QVUI_GetString(unsigned id, void* module, int slot);

// --- Dates and times ----------------------------------------------------------
// Dates are written and read in the system's short form: the day order of
// [intl] iDate (0 month-day-year, 1 day-month-year, 2 year-month-day) with the
// separator sDate ("/" by default), four-digit years; times as hours and
// minutes on the 24-hour clock with the separator sTime (":" by default),
// seconds optional when read.
//
// Writes the local date and time of a time (seconds since 1970) into date and
// time (each at least 16 characters; either may be null).
void QVUI_BuildDateTimeString(long time, char* date, char* timeText);
// The time (seconds since 1970) of a local date and time text; -1 when either
// is not valid.
long QVUI_Parse_DateTimeString(const char* date, const char* timeText);
// Non-zero when the text is a valid date / time in the forms above.
int QVUI_VerifyItsADate(const char* text);
int QVUI_VerifyItsATime(const char* text);

// --- Windows: look, progress, timers, file choosers ----------------------------
// Windows are those of the dialog model (platform/ui): a window handle stands
// for a qv::ui::Dialog. The model has no control windows and no pixels: a
// control is named by its dialog and its id, a font is reduced to "bold",
// and the calls that only place or draw answer success and change nothing.
//
// The bitmap the system names by number, and the module that holds it (the
// model keeps bitmap numbers; the module is a token).
int QVUI_GetBitmapResource(int number);
void* QVUI_GetBitmapInstance();
// Shows the bitmap in a picture control until QVUI_UnsubclassWindow. Non-zero
// on success; 0 for a null dialog or a control that is no picture.
int QVUI_SubclassFancyBitmap(void* dialog, int control, int bitmap, void* instance);
int QVUI_UnsubclassWindow(void* dialog, int control);
// The bold face font (a token); SetBoldFont puts it on a control.
const void* QVUI_GetBoldFaceFont(void* window);
// Sets the bold face font on a control of a dialog. Non-zero on success.
int SetBoldFont(void* dialog, int control);
// A row of a list view as the system's item record reads it: mask says
// which fields to fill (LVIF_TEXT: text up to textMax-1 characters of the
// column subItem; LVIF_PARAM: the item data; LVIF_STATE: LVIS_SELECTED and
// the state image index (1 unchecked, 2 checked) in bits 12 to 15).
struct ListViewItem {
    unsigned mask;
    int item;
    int subItem;
    unsigned state;
    char* text;
    int textMax;
    intptr_t param;
};
inline constexpr unsigned LVIF_TEXT = 0x1;
inline constexpr unsigned LVIF_PARAM = 0x4;
inline constexpr unsigned LVIF_STATE = 0x8;
inline constexpr unsigned LVIS_SELECTED = 0x2;
// Reads the first selected row of a list view into item (its index in
// item->item, the fields its mask asks for). 1, or 0 when no row is selected
// (or there is no such list view).
int GetSelectedListItem(void* dialog, int control, ListViewItem* item);
// Centers a dialog over its owner: nothing to do without pixels (non-zero).
int QVUI_CenterDialog(void* dialog);
// The control's place in dialog units: left, top, right, bottom. Non-zero on
// success.
int QVUI_GetChildClientPosition(void* dialog, int control, int rectangle[4]);
// Owner-drawn combo boxes are drawn by the presenter from the model: both
// answer non-zero and change nothing.
int QVUI_DrawCustomComboBox(void* dialog, int control);
int QVUI_MeasureCustomComboBox(void* dialog, int control);
// The selected row's text of a drop-down, list box or type list, cut to size
// (NUL included); its length, or -1 when nothing is selected (out is then
// empty).
int QVUI_GetSelectedComboText(void* dialog, int control, char* out, size_t size);
// Makes (or takes) the progress indicator `control` of a dialog with its
// text; 0 to 100 at position 0. Non-zero on success.
int QVUI_CreateProgressBar(void* dialog, int control, const void* font, const char* text);
// The messages of a progress indicator: 2024 sets the position (wParam),
// 2025 the range (wParam low, lParam high), 2029 the text format (lParam a
// text with at most one "%d" for the percentage, "%%" for the sign). Answers
// non-zero when the message was one of them and the control a progress.
inline constexpr unsigned QVUI_PROGRESS_SETPOS = 2024;
inline constexpr unsigned QVUI_PROGRESS_SETRANGE = 2025;
inline constexpr unsigned QVUI_PROGRESS_SETFORMAT = 2029;
int QVUI_SendProgressMessage(void* dialog, int control, unsigned message, uintptr_t wParam, intptr_t lParam);
// Shows a dialog modelessly, owned by a window (param: its init parameter);
// answers the dialog, or null when it cannot be shown.
void* QVUI_CreateModeless(void* dialog, void* owner, intptr_t param);
// A timer of a dialog: kTimer messages every intervalMs on the dialog's
// event loop. Non-zero on success.
int QVUI_SetTimerEx(void* dialog, unsigned id, unsigned intervalMs);
int QVUI_KillTimerEx(void* dialog, unsigned id);
// Delivers the messages waiting on this library's event loop (timers,
// posted messages, other threads' sends). Answers how many it delivered.
int QVUI_MyPeekMessage();
// Asks the owner's presenter for a file (save non-zero: a file to write).
// name holds the proposed name on entry and the chosen path on return (room
// size). Non-zero when a file was chosen; 0 (name unchanged) when the
// chooser was cancelled or there is no presenter.
int QVUI_GetFilename(void* owner, int save, const char* title, const char* filter, const char* folder, char* name,
                     size_t size);

// --- Delivering a report --------------------------------------------------------
// Shows a document in the user's browser: "xdg-open <path>" started without
// a shell (platform/process). The owner is not used. Non-zero when the
// program was started.
int QVUI_ShowHTMDocument(void* owner, const char* path);
// What starts the browser (empty: xdg-open through platform/process); tests
// record the call instead. Answers non-zero when started.
using QVUI_DocumentLauncher = std::function<int(const std::vector<std::string>& args)>;
void QVUI_SetDocumentLauncher(QVUI_DocumentLauncher launcher);

// Uploads count files by FTP: destination is "host[:port]/folder/name" (the
// URL without "ftp://"); every file goes into the destination's folder under
// its own name, in binary. user empty logs in as "anonymous". The progress
// window and the last two arguments are not used. Non-zero when every file
// was stored; the password goes to the FTP library only. *error (may be
// null) receives the reason of a failure.
int QVUI_FTPSendFiles(void* progress, const char* destination, int count, char** files, const char* user,
                      const char* password, int reserved1, int reserved2, std::string* error = nullptr);

// Mails count files as attachments of one message to address, with the
// suite's mail settings ([eMail] of "quorvane.ini" in the install folder,
// platform/mail). -1 when the message could not be sent (the reason in
// *error), -2 when there was nothing to send (no file, or none readable),
// else 1. The progress window and the last argument are not used.
int QVUI_SendMail(void* progress, const char* address, int count, char** files, int reserved,
                  std::string* error = nullptr);
