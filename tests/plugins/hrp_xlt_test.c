/* A record filter for the warehouse import's tests: it drops every hit whose
 * user is "drop" and names the server of every other hit "filtered". Built a
 * second time without HrpCloseSession, as a library the import must not use. */
#include <stdint.h>
#include <string.h>

#include "zanthor/Warehouse.h"

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t HrpInitialize(uint32_t* a, uint32_t* b, uint32_t* c, char* text) {
    *a = 1;
    *b = 2;
    *c = 3;
    strcpy(text, "test filter");
    return 1;
}

EXPORT uintptr_t HrpOpenSession(int32_t ignored) {
    (void)ignored;
    return 42;
}

EXPORT int32_t HrpFilter(uintptr_t session, WarehouseRecord* record) {
    if (session != 42) return 3;
    if (strcmp(record->user, "drop") == 0) return 3;
    strcpy(record->server, "filtered");
    return 0;
}

#ifndef HRP_XLT_TEST_OMIT_CLOSE
EXPORT int32_t HrpCloseSession(uintptr_t session) {
    (void)session;
    return 0;
}
#endif

EXPORT int32_t HrpTerminate(void) { return 0; }
