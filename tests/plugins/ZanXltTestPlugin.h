/* What the test translation plug-in (zan_xlt_test.c) records, read by the
 * tests through its ZanXltTest_State function. */
#pragma once

#include <stdint.h>

#include "zanthor/Translation.h"

/* File names of the two builds of the test plug-in. */
#define ZAN_XLT_TEST_PLUGIN "libzan_xlt_test.so"
#define ZAN_XLT_TEST_PLUGIN_NO_TERMINATE "libzan_xlt_test_noterm.so"

typedef struct ZanXltTestState {
    int32_t initializeResult;    /* what ZanXltInitialize answers */
    ZanXltSession sessionResult; /* what ZanXltOpenSession answers */
    int32_t initializeCalls;
    int32_t openCalls;
    int32_t translateCalls;
    int32_t closeCalls;
    int32_t terminateCalls;
    char lastProfile[256];
    ZanXltSession lastSession; /* of the latest translate or close */
    ZanRecord* lastRecord;
    char calls[512]; /* one letter a call: I O X C T */
} ZanXltTestState;

/* Results: ZanXltTranslate answers 1 when it rewrote the URL, else 7;
 * ZanXltCloseSession 11; ZanXltTerminate 13. */
typedef ZanXltTestState* (*ZanXltTestStateFn)(void);
typedef void (*ZanXltTestResetFn)(int32_t initializeResult, ZanXltSession sessionResult);
