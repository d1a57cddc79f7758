#pragma once
// A script's link to a designer value under "LuaVariables.": Update copies
// the value into a script global and, when asked, runs a script function
// with it as a coroutine. Main thread only.

#include <lua.hpp>

#include <string>

class TuningControl;

class LuaCtrlValue
{
public:
    LuaCtrlValue(const std::string& variableName, const std::string& tuningPath, const std::string& functionName,
                 bool bRunFunction, TuningControl* pTuningControl);

    // Errors of the function are logged, never raised.
    void Update(lua_State* L);

private:
    std::string m_strVariableName;
    std::string m_strTuningPath;
    std::string m_strFunctionName;
    bool m_bRunFunction;
    TuningControl* m_pTuningControl;
};
