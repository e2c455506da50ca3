/* What the fake warehouse library (warehouse_fake.c) records, read by the
 * tests through its WarehouseFake_Calls function. */
#pragma once

#include <stdint.h>

#include "zanthor/Warehouse.h"

/* Folders of the two builds of the fake, each holding a libWarehouse.so:
 * complete, and without Warehouse_Lock. */
#define WAREHOUSE_FAKE_FOLDER "warehouse"
#define WAREHOUSE_FAKE_NO_LOCK_FOLDER "warehouse_nolock"

/* The reader Warehouse_OpenLogfile answers. */
#define WAREHOUSE_FAKE_READER ((WarehouseReader*)(uintptr_t)0x5eed)

/* Every call so far, one line each: the function's name and its arguments
 * (texts as they stand, pointers as %p, numbers in decimal). */
typedef const char* (*WarehouseFakeCallsFn)(void);
typedef void (*WarehouseFakeResetFn)(void);

/* Results: each function answers a number of its own, 900 + its place in
 * the export list (Warehouse_GetVersion and Warehouse_GetLogfileInfo answer
 * their argument). */
