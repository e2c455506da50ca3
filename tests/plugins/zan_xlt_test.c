/* A translation plug-in for the engine's tests. It records every call made
 * to it and rewrites the URL of each record it is handed ("/dyn?id=N"
 * becomes "/item/N"). Built twice: complete, and (with
 * ZAN_XLT_TEST_OMIT_TERMINATE) without ZanXltTerminate.
 *
 * The extra ZanXltTest_* functions let a test read and steer the plug-in. */
#include <stdio.h>
#include <string.h>

#include "tests/plugins/ZanXltTestPlugin.h"

static ZanXltTestState state = {1, 4242, 0, 0, 0, 0, 0, "", 0, 0, ""};

static void Note(char letter) {
    size_t n = strlen(state.calls);
    if (n + 1 < sizeof state.calls) {
        state.calls[n] = letter;
        state.calls[n + 1] = '\0';
    }
}

QV_API ZanXltTestState* ZanXltTest_State(void) {
    return &state;
}

QV_API void ZanXltTest_Reset(int32_t initializeResult, ZanXltSession sessionResult) {
    memset(&state, 0, sizeof state);
    state.initializeResult = initializeResult;
    state.sessionResult = sessionResult;
}

int32_t ZanXltInitialize(void) {
    state.initializeCalls++;
    Note('I');
    return state.initializeResult;
}

ZanXltSession ZanXltOpenSession(const char* translationProfile) {
    state.openCalls++;
    Note('O');
    snprintf(state.lastProfile, sizeof state.lastProfile, "%s", translationProfile ? translationProfile : "(null)");
    return state.sessionResult;
}

int32_t ZanXltTranslate(ZanXltSession session, ZanRecord* record) {
    state.translateCalls++;
    Note('X');
    state.lastSession = session;
    state.lastRecord = record;
    if (record && strncmp(record->szURL, "/dyn?id=", 8) == 0) {
        char rewritten[REC_URL_SIZE];
        snprintf(rewritten, sizeof rewritten, "/item/%s", record->szURL + 8);
        snprintf(record->szURL, sizeof record->szURL, "%s", rewritten);
        return 1;
    }
    return 7;
}

int32_t ZanXltCloseSession(ZanXltSession session) {
    state.closeCalls++;
    Note('C');
    state.lastSession = session;
    return 11;
}

#ifndef ZAN_XLT_TEST_OMIT_TERMINATE
int32_t ZanXltTerminate(void) {
    state.terminateCalls++;
    Note('T');
    return 13;
}
#endif
