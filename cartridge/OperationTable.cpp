/*
 * Maps the host's operation codes to the exports that carry them out, through a constant table and
 * one lookup. The pointers are stored without their types, so a caller has to cast each back to
 * the export's own signature before calling it.
 */
#include "cartridge/OperationTable.h"

#include "qvm/Cartridge.h"

namespace qvm {
namespace {

void* Fn(auto* function) { return reinterpret_cast<void*>(function); }

// Codes whose export the cartridge does not build yet answer null, like codes
// outside the table.
const Operation kOperations[] = {
    {1, Fn(&PSL_GenerateReport)},
    {2, Fn(&QVM_EditProfile)},
    {3, Fn(&QVM_DeleteProfile)},
    {4, Fn(&QVM_CopyProfile)},
    {5, Fn(&QVM_FindProfile)},
    {7, Fn(&PSL_EditScheduledEvent)},
    {8, Fn(&PSL_DeleteScheduledEvent)},
    {9, Fn(&PSL_FindScheduledEvent)},
    {11, Fn(&PSL_StartScheduledEvent)},
    {12, Fn(&QVM_UpdatePanel)},
    {14, Fn(&QVM_ShutDown)},
    {22, Fn(&QVM_CreateOptionDialog)},
    {23, Fn(&QVM_CloseOptionDialog)},
    {26, Fn(&QVM_GetProfileHelp)},
    {29, Fn(&QVM_GetMainListText)},
    {30, Fn(&QVM_IsShutDownOK)},
    {31, Fn(&QVM_CompareFunc)},
    {32, Fn(&QVM_StartService)},
    {42, Fn(&QVM_GetCoolbarButtonList)},
    {45, Fn(&PSL_INITMENU_ADD)},
    {46, Fn(&PSL_INITMENU_MODIFY)},
    {47, Fn(&QVM_GetData)},
};

}  // namespace

// Code 47 yields QVM_GetData, while 6 and 10 fall into gaps of the table and yield null.
void* OperationFunction(int code) {
    for (const auto& operation : kOperations)
        if (operation.code == code) return operation.function;
    return nullptr;
}

}  // namespace qvm
