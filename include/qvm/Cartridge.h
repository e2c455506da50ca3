/* The monitoring and alerting cartridge (libqvm_alrt.so) as the host sees it:
 * attaching the library to a suite folder, the registration exports, the host
 * callbacks by code, the operation codes, and the records the host and the
 * cartridge exchange.
 *
 * The host's order: dlopen the library; QVM_AttachLibrary with the suite
 * folder (the cartridge creates its folders, writes its first-run settings,
 * loads its protocol table and its profiles); InitializeSupportLibrary;
 * SupplyCallback for each callback it offers; IsFunctionSupported for each
 * operation it wants; then the operations; QVM_DetachLibrary before dlclose.
 * Every export runs on the host's user-interface thread unless said; none
 * throws, and none crashes on a call made before QVM_AttachLibrary (it
 * answers failure, null or an empty result instead).
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "qvm/UiPresenter.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVM_CARTRIDGE_NUMBER 4

/* The host's record of one monitor profile. Texts are copies made when the
 * record was filled; Handle is the cartridge's profile object behind it. */
typedef struct PROFILE {
    int32_t MajorVersion;
    int32_t CartridgeNumber;  /* always 4 */
    char Description[80];     /* "N/A" when the profile has none */
    char Host[260];           /* the monitored host, or "N/A" */
    char Detail[260];         /* always "N/A" */
    char ProfileFile[260];    /* full path of the profile's .amp file, or "N/A" */
    int32_t Reserved[5];
    void* Handle;
    uint8_t Trailing[4];      /* not set */
} PROFILE;

/* Filled by QVM_GetData code 5 (in: the host's base folder). */
typedef struct CARTRIDGE_INFO {
    int32_t CartridgeNumber;  /* 4 */
    int32_t Flags;            /* bit 0 set; other bits as the host gave them */
    char Name[80];            /* "Monitoring & Alerting" */
    char ProfilePattern[260];
    char SchedulePattern[260];
    char MemorizedPattern[260];
    char ReportFolder[260];
    /* A file-dialog filter: description and pattern parts ended by the byte 1,
     * the list ended by a second byte 1 ("Hyper Text Markup\001*.HTM\001\001"). */
    char ReportFilter[260];
} CARTRIDGE_INFO;

/* The run-as-service settings exchanged with host callbacks 18 and 19. */
typedef struct ServiceSettings {
    char UserName[260];
    char Password[260];
    int32_t RunAsService; /* nonzero: run the monitor as a service */
    int32_t Fields;       /* set to 7 before the record goes to callback 18 */
} ServiceSettings;

/* One scheduled report as the host's scheduler and the cartridge exchange
 * it; stored by the cartridge as one ".AMS" file. The fields of the old
 * 32-bit record in the same order, with 8-byte pointers and every field on
 * its natural alignment (docs/monitoring.md gives the offsets). The reserved
 * bytes are the host's: the cartridge leaves them as the host gives them. */
typedef struct SCHEDULE_EVENT {
    PROFILE* Profile;                    /* the schedule's monitor profile, looked up by the cartridge */
    char ScheduleFile[260];              /* path of the .AMS file */
    char AssociatedProfileFilename[260]; /* path of the monitor profile's .amp file */
    char SaveAsFilename[260];            /* the report's destination (a URL text); empty: the memorized report's */
    uint8_t Reserved1[256];
    char Username[41];                   /* login name for an FTP destination */
    char Password[40];                   /* its password (enciphered in the .AMS) */
    uint8_t Reserved2[65];
    char MemorizedReportFilename[260];   /* path of the memorized report's .AMR file */
    uint8_t Reserved3[2];
    int32_t StartTime;                   /* first run, seconds since 1970 */
    int32_t RepeatType;                  /* 0 minutes, 1 hours, 2 days, 3 weeks, 4 months */
    int32_t RepeatFrequency;             /* units between runs */
    int32_t Listed;                      /* 1 on every record the cartridge hands out */
    uint8_t Reserved4[12];
    void* ReportObject;                  /* a profile object of QVM_GetData code 6, freed by QVM_DeleteScheduledEvent */
    uint8_t Reserved5[12];
    int32_t ReportRange;                 /* the report's time range, 0 to 5 */
    uint8_t Reserved6[48];
} SCHEDULE_EVENT;

#ifdef __cplusplus
static_assert(sizeof(void*) != 8 || sizeof(SCHEDULE_EVENT) == 1552, "SCHEDULE_EVENT is 1552 bytes on 64 bits");
static_assert(sizeof(void*) != 8 || (__builtin_offsetof(SCHEDULE_EVENT, ScheduleFile) == 8 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, AssociatedProfileFilename) == 268 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, SaveAsFilename) == 528 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, Username) == 1044 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, Password) == 1085 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, MemorizedReportFilename) == 1190 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, StartTime) == 1452 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, RepeatType) == 1456 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, RepeatFrequency) == 1460 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, Listed) == 1464 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, ReportObject) == 1480 &&
                                     __builtin_offsetof(SCHEDULE_EVENT, ReportRange) == 1500),
              "SCHEDULE_EVENT offsets on 64 bits");
#endif

/* The fields of a memorized report that QVM_GetData code 7 copies. */
typedef struct MEMORIZED_REPORT_FIELDS {
    char Description[80];
    char UserName[41];
    char Password[40];
    char SaveAs[260];
    int32_t Reserved; /* set to 0 */
} MEMORIZED_REPORT_FIELDS;

/* Host callbacks, handed over with SupplyCallback(code, function). */
enum {
    HOST_CALLBACK_MESSAGE = 1,
    HOST_CALLBACK_PROFILE_CHANGED = 14,
    HOST_CALLBACK_RUN_REPORT = 15,
    HOST_CALLBACK_SEND_TRAP = 17,
    HOST_CALLBACK_GET_SERVICE = 18,
    HOST_CALLBACK_SET_SERVICE = 19
};
/* Code 1: show a message (text, title, the text again, kind 1 or 3); the
 * answer is the button pressed (1 OK). */
typedef int (*QVM_MessageCallback)(const char* text, const char* title, const char* text2, int kind);
/* Code 14: a profile changed; the argument is the Handle of its PROFILE. */
typedef void (*QVM_ProfileChangedCallback)(void* profile);
/* Code 15: run the host's report script (script path, script folder, install
 * folder, cartridge folder, control file path, report context, value
 * callback, status callback, file callback); 0 done, 1 template problem, 2
 * cancelled, other values another error. */
typedef int (*QVM_RunReportCallback)(const char* script, const char* scriptFolder, const char* installFolder,
                                     const char* cartridgeFolder, const char* controlFile, void* context,
                                     void* valueCallback, void* statusCallback, void* fileCallback);
/* Code 17: send an SNMP trap carrying the text. */
typedef int (*QVM_SendTrapCallback)(const char* text);
/* Codes 18 (read) and 19 (store): the run-as-service settings. */
typedef int (*QVM_ServiceCallback)(ServiceSettings* settings);

/* Attaches the library to the suite folder (the folder holding qvm_alrt/):
 * what the library's load did on the old platform. Answers 1, or 0 when the
 * folder is missing or the library is attached already. */
QV_API int QVM_AttachLibrary(const char* installFolder);
/* Detaches it (monitoring stopped, objects and records freed, callbacks
 * forgotten). Safe to call when not attached. */
QV_API void QVM_DetachLibrary(void);

/* Writes the cartridge's version (1, 2), its number (4) and copies its name
 * "Alerting/Monitoring" into name (room for 80 characters); keeps token (the
 * user's token) for the recovery reboot. Answers 1. */
QV_API int InitializeSupportLibrary(void* token, int* major, int* minor, int* cartridge, char* name);
/* Keeps function for code (1, 6 to 10, 12 to 15, 17 to 19; a second call
 * replaces the first) and answers 1; answers 0 and keeps nothing for any
 * other code. */
QV_API int SupplyCallback(int code, void* function);
/* The function of an operation code, or null for a code the cartridge does
 * not offer. */
QV_API void* IsFunctionSupported(int code);

/* Operation 47. Always answers 1. Code 1: the description of the memorized
 * report of the SCHEDULE_EVENT in, into the text out (80 characters). Code
 * 2: the event's SaveAsFilename into out (260). Code 3: reads the .AMS file
 * named by in into the SCHEDULE_EVENT out. Code 4: writes the SCHEDULE_EVENT
 * in to the .AMS file named by out. Code 5: fills a CARTRIDGE_INFO (out) from
 * the base folder (in). Code 6: reads the profile file named by in into a new
 * profile object and fills the PROFILE out from it; the cartridge keeps the
 * object for the record's Handle until QVM_DeleteScheduledEvent releases it
 * or the library is detached. Code 7: the MEMORIZED_REPORT_FIELDS (out) of
 * the memorized report file in (the password in clear: only for the host
 * that asks). Code 8: the next free schedule file path into out (260).
 * Other codes, and null pointers, change nothing. */
QV_API int QVM_GetData(void* in, void* out, int code);
/* Operation 26: the cartridge's description (string 37); both arguments are
 * ignored. */
QV_API char* QVM_GetProfileHelp(unsigned long, unsigned long);
/* Operation 42: host command numbers for the tool bar, ended by 0. */
QV_API int* QVM_GetCoolbarButtonList(void);
/* Operation 45: deletes the menu command 5010 when a is 1, or a and b are 0. */
QV_API void PSL_INITMENU_ADD(void* window, void* menu, int a, int b, int c);
/* Operation 46: does nothing. */
QV_API void PSL_INITMENU_MODIFY(void* window, void* menu, int a, int b, int c);
/* Operation 23: changes nothing (the option pages store their own settings). */
QV_API void QVM_CloseOptionDialog(int);
/* Operation 30: 1. */
QV_API int QVM_IsShutDownOK(void);
/* Answers 1 and does nothing else. */
QV_API int QVM_OnRemoteCommand(char* command, void* data);

/* Operation 32: starts monitoring in this process (the monitor thread with
 * its workers; profile changes reach the host through callback 14 from the
 * monitor's threads from now on) and marks this process as the monitor's.
 * Answers 1; 0 when the library is not attached. A second call while the
 * monitor runs changes nothing. */
QV_API int QVM_StartService(void);
/* Operation 14: stops monitoring and returns once every thread of the
 * monitor has ended (a probe running at the stop is cut short within its
 * time-out). Answers 1, also when the monitor was not running. */
QV_API unsigned long QVM_ShutDown(void);

/* Operation 5: the host's enumeration of the monitor profiles. With previous
 * null the first profile, otherwise the one after the profile answered last
 * (previous is only tested for null). The profile is written into record, or
 * into a new record that the cartridge keeps until the profile is deleted or
 * the library detached; *out receives the record. Answers 1, or 5 (and *out
 * null) when there are no profiles or no more. */
QV_API uint32_t QVM_FindProfile(void* window, PROFILE* previous, PROFILE* record, PROFILE** out);
/* Operation 3: deletes the record's profile, its file and the scheduler's
 * events of it; a record the cartridge made for the host is freed. A record
 * whose Handle names no profile of the cartridge changes nothing. Answers 1. */
QV_API uint32_t QVM_DeleteProfile(void* window, PROFILE* profile);
/* Operation 2: with a record, shows the edit sheet on its profile (the
 * record is filled again and returned in *out; answers 1); without one,
 * runs the add-profile wizard (*out receives a new record, which is the
 * host's to free with free(), or null; answers 1, or 3 when cancelled). The
 * sheets run modally on the cartridge's user-interface thread through the
 * window (null: the cartridge's own presenter). */
QV_API uint32_t QVM_EditProfile(void* window, PROFILE* profile, PROFILE** out);
/* Operation 4: shows the edit sheet on a copy of the record's profile
 * ("Copy of ..."); answers 1 with a new record in *out (the host's to free
 * with free()), or 3 and *out null when cancelled: no file is written. */
QV_API uint32_t QVM_CopyProfile(void* window, PROFILE* profile, PROFILE** out);
/* Operation 22: shows the cartridge's option sheet; writes the tab caption
 * "Alerting &&\nMonitoring" and the name "Alerting and Monitoring" (room
 * for 80 characters each), the bitmap 109 and a rectangle of 4 ints.
 * Answers null once the sheet is closed. */
QV_API void* QVM_CreateOptionDialog(void* window, void** bitmap, void* rect, char* caption, char* name);
/* Operation 12: the status panel of the selected profile (dialog 15000),
 * made on first use: shows the record's profile (null: keeps what it
 * shows); mode 1 shows it, 2 hides it. Answers 1, or 3 when the panel
 * cannot be made. other is not used. */
QV_API uint32_t QVM_UpdatePanel(void* window, PROFILE* profile, PROFILE* other, unsigned long mode);
/* Operation 31: the order of two records in the host's list by a column (0
 * description without regard to case, 1 monitor type name, 2 host, 3 status
 * text, 4 time of the last status change): -1, 0 or 1. 0 for other columns,
 * unknown records, and columns 3 and 4 while a profile has no run-time
 * record. */
QV_API int QVM_CompareFunc(PROFILE* a, PROFILE* b, int column);

/* Operation 29: the host's list line of a profile. Without a profile, the
 * column header "220,Profile Description\t50,Type\t150,Host/Device\t50,Status\t150,Last Time Status Changed"
 * (answer 0). With one: "description\ttype\thost\tstatus\ttime" and the
 * profile's display state (0 up, 1 initializing or verifying, 2 down, 3
 * disabled). size is the room of buffer: the text is cut to size - 1
 * characters and always terminated; with size below 1 nothing is written. */
QV_API uint32_t QVM_GetMainListText(PROFILE* profile, char* buffer, int size);

/* The last event of a profile's run-time record: when it happened, its name
 * ("Device Failed", "Device Recovered", "New LogFile Entry", ...) and its
 * message, as the alerts of that event read them. Not an operation of the
 * host's table: a host that shows events binds it by name. */
typedef struct PROFILE_EVENT {
    int32_t EventTime;       /* seconds since 1970; 0 before the first event */
    char EventText[256];     /* terminated; empty before the first event */
    char EventMessage[256];  /* terminated */
} PROFILE_EVENT;
/* Fills event from the record of the profile whose Handle the PROFILE holds.
 * Answers 1, or 0 (event zeroed when given) without a profile, an event, or
 * a record of that profile. */
QV_API int QVM_GetProfileEvent(PROFILE* profile, PROFILE_EVENT* event);

/* Operation 9: the host's enumeration of the schedules ("*.AMS" files of the
 * data folder). next 0 starts anew. Answers 1 with *out a record the
 * cartridge keeps until PSL_DeleteScheduledEvent; 3 when there are no
 * schedule files, or for a file whose monitor profile no longer exists (the
 * message "The schedule data file ... has no associated Alert profile." is
 * shown and the next call goes on with the next file); 5 at the end. */
QV_API int PSL_FindScheduledEvent(void* window, int next, SCHEDULE_EVENT** out);
/* Operation 8: deletes the record's .AMS file and drops the record (one the
 * cartridge handed out is freed). Answers 1; 3 for a null record. */
QV_API int PSL_DeleteScheduledEvent(void* unused, SCHEDULE_EVENT* record);
/* Operation 11: runs the record's report (the Generate Summary dialog over
 * window) with its messages in the scheduler's log. Mode 0 takes the
 * schedule's destination (when set), login and time range over the
 * memorized report's; mode 3 only the destination; other modes neither.
 * Answers 1 when the report was made and delivered, else 3 (a null record,
 * or one without a profile, is refused). */
QV_API int PSL_StartScheduledEvent(void* window, SCHEDULE_EVENT* record, int mode);
/* Operation 1: an on-demand report of the profile, composed in the Create
 * Report dialog over window; the request is written to a new ALERTn.AMR of
 * the cartridge folder and the scheduler makes a one-off schedule file
 * (ALERTn.AMS of the data folder) of it, which the host starts. Answers 1,
 * or 3 when cancelled. */
QV_API int PSL_GenerateReport(void* window, PROFILE* profile);
/* Operation 7: edits the record's schedule (null: a new one) in the
 * Schedule Report dialog over window. Answers 1 with *out a listed copy of
 * the record as saved (the cartridge keeps it until
 * PSL_DeleteScheduledEvent), or 3 when cancelled or when its monitor
 * profile does not exist. */
QV_API int PSL_EditScheduledEvent(void* window, SCHEDULE_EVENT* record, SCHEDULE_EVENT** out);
/* The cartridge's report help text (two arguments that it ignores); the
 * text lives in the cartridge. */
QV_API const char* PSL_GetProfileHelp(unsigned long, unsigned long);
/* Releases the profile object of QVM_GetData code 6 that the record holds
 * in ReportObject and clears the field. Answers 1. */
QV_API int QVM_DeleteScheduledEvent(void* window, SCHEDULE_EVENT* record);

/* The host's callback of Ping and TryConnect: the window it passed, and the
 * result (1 reachable or connected, 0 not). */
typedef void (*QVM_ReachCallback)(void* window, unsigned long result);
/* An ICMP echo of host (a name or dotted address) waiting timeout ms (0:
 * 10000). Calls callback exactly once before it returns (never without a
 * callback): 1 when the echo came back; 0 without a host, for a name without
 * an address, or when no echo came back. */
QV_API void Ping(void* window, const char* host, unsigned long timeout, int reserved, QVM_ReachCallback callback);
/* A TCP connection to host and port (its low 16 bits) within timeout ms (0:
 * 10000); type must be 1 or 2 (both the same), any other type answers 0
 * without touching the network. Calls callback exactly once: 1 connected,
 * else 0. */
QV_API void TryConnect(void* window, const char* host, int type, int port, unsigned long timeout, int reserved,
                       QVM_ReachCallback callback);

/* The IP protocol table of qvm_alrt/rivid.ini as loaded: the number of
 * protocols (monitor types 13 to 12 + count) and the name of one type ("" for
 * a code outside the table). */
QV_API int GetProtocolCount(void);
QV_API const char* GetProtocolName(int type);

#ifdef __cplusplus
}
#endif
