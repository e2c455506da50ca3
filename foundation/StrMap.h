// The text map: a hash map from texts to pointer-sized values, handled only
// through the StrMap_* functions below, for the plain-structure parts of the
// engine (the domain list, the per-hit agent cache of the analysis context).
//
// Keys are copies of the caller's texts (malloc'ed by StrMap_Insert) that the
// map owns. Keys are one key regardless of ASCII letter case: "Www.A.com" and
// "www.a.com" name the same entry, which keeps the spelling it was first
// inserted with. Values belong to the caller; the map never frees a value by
// itself, it hands each removed value to the caller's freeing callback.
//
// Lookups (Contains, Get) allocate nothing. The place of a value returned by
// StrMap_Insert stays valid until that entry is removed or the map is cleared
// or freed. The map has no lock: one thread at a time.
#pragma once

#include <cstddef>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct StrMap;

// Receives a value as its entry leaves the map (FreeIfNotNull or the owner's).
using StrMapFreeFn = void (*)(void* value);
// Makes the value of a copied entry: *place holds the source's value when
// called and receives the new value.
using StrMapCopyFn = void (*)(void** place, void* sourceValue);

// A new empty map, or null when memory is short.
StrMap* StrMap_New();

// Destroys the map (null is ignored). Key copies still held are freed with it;
// values are not touched, so callers holding owned values call StrMap_Clear
// with their callback first.
void StrMap_Free(StrMap* map);

// The number of entries; 0 for a null map.
size_t StrMap_Count(const StrMap* map);

// 1 when an entry with that key exists, else 0 (also for a null map or key).
int StrMap_Contains(const StrMap* map, const char* key);

// When the key is present, stores its value in *value and answers 1;
// otherwise answers 0 and leaves *value unchanged. One lookup, so callers need
// no StrMap_Contains first.
int StrMap_Get(const StrMap* map, const char* key, void** value);

// Stores value under key. A new key is copied; for a present key only the
// value is replaced (the stored key and its spelling stay, and the old value
// is not freed). Answers the place of the value in the map, or null when the
// map or key is null or memory is short (the map is then unchanged).
void** StrMap_Insert(StrMap* map, const char* key, void* value);

// Removes the entry of key: frees its key copy and hands its value to
// freeValue when one is given. Answers 1, or 0 when the key is not present
// (nothing changes).
int StrMap_Remove(StrMap* map, const char* key, StrMapFreeFn freeValue);

// Removes every entry in iteration order, freeing each key copy and handing
// each value to freeValue when one is given. The map stays usable. A null map
// is ignored. Answers 0.
int StrMap_Clear(StrMap* map, StrMapFreeFn freeValue);

// Inserts every entry of source into destination with StrMap_Insert (a new key
// copy each). The new value is the source's, or what makeValue makes of it.
// A null source or destination does nothing. Answers 0; entries that could
// not be inserted for want of memory are left out.
int StrMap_Copy(StrMap* destination, const StrMap* source, StrMapCopyFn makeValue);

ZAN_NAMESPACE_END
