// Lua expansion of a meta-effect's text: blocks, print, require and the
// Variable table, with two library scripts in the storage; scripts stop after
// a bounded number of instructions (BoundedLuaStates.cpp).
#include "Effects/LuaExpansion.h"
#include "Effects/LuaMetaText.h"
#include "Effects/LuaState.h"
#include "FuzzStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzStorage storage;
    static CLuaState* pState = nullptr;
    if (!pState)
    {
        storage.Add("BumpVS.lua", "function Coordinates(n) return 'TexCoord' .. n end\n");
        storage.Add("Broken.lua", "this is not lua");
        SetLuaMainStorage(&storage);
        AddLuaLibraryPattern("?.lua");
        AddLuaLibraryPattern("?");
        pState = new CLuaState;
        pState->SetTableName("Variable");
        pState->RegisterFunction(PrintToLog, "PrintToLog");
        pState->RegisterFunction(LoadLuaLibraries, "require");
        pState->RegisterFunction(LuaMetaTextPrint, "print");
    }
    int32_t channel = 2, negative = -1;
    LuaVariableMap variables = {{"Channel", &channel}, {"Negative", &negative}, {"Absent", nullptr}};
    CLuaMetaText text;
    text.SetLuaState(pState);
    text.SetSource(reinterpret_cast<const char*>(data), size);
    text.Parse();
    text.Update(variables);
    return 0;
}
