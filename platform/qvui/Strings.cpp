// The suite library's access to a library's string table.
#include <atomic>

#include "platform/qvui/SuiteLibrary.h"

namespace {

std::atomic<const QVUI_StringEntry*> g_table{nullptr};
std::atomic<size_t> g_count{0};

constexpr int kSlots = 8;
constexpr size_t kSlotSize = 2048;
// Each thread has its own 8 slots of 2048 characters, 16 KB in all, so threads cannot overwrite
// each other's texts.
thread_local char t_slots[kSlots][kSlotSize];

}  // namespace

void QVUI_SetStringTable(const QVUI_StringEntry* table, size_t count) {
    g_count = 0;
    g_table = table;
    g_count = table ? count : 0;
}

const char* QVUI_GetString(unsigned id, void*, int slot) {
    char* buffer = t_slots[slot >= 0 && slot < kSlots ? slot : 0];
    buffer[0] = '\0';
    const QVUI_StringEntry* table = g_table;
    size_t count = g_count;
    for (size_t i = 0; table && i < count; ++i) {
        // The first entry with the id wins, and its text is cut to 2047 characters.
        if (table[i].id == id) {
            QVUI_BufCopy(buffer, table[i].text, kSlotSize);
            break;
        }
    }
    return buffer;
}
