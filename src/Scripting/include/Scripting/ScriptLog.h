#pragma once
// What scene scripts may put into the main log: in each host entry
// (CLuaBounds::CEntry: a frame's Render, the units' update with all their
// coroutines, a walk of the control values) the first kScriptLogMessages
// messages logged on the main thread inside its runner calls, each cut to
// kScriptLogLineLength characters, then the one notice kScriptLogNotice;
// the rest is left out. The messages of the bindings and of the program
// code they call count; the runners' own lines come after each call and
// are not counted (a failed or finished coroutine's, each frame), but the
// error texts they log are cut to the same length (LuaErrorText).
//
// A scene's script logs nothing in a normal frame; a failing one that logs
// from a loop costs at most about 37 KB an entry besides the runners' own
// lines, and the main log's own size limit (LogFile.h) keeps hours of that
// small.
//
// The lines scripts print (print) are messages of the main log like
// these: they take their places in the same count and are cut the same
// way.

#include "Platform/LogQuota.h"

constexpr int kScriptLogMessages = 64;
constexpr size_t kScriptLogLineLength = 512;
extern const char* const kScriptLogNotice;

// The quota of the main log for scene scripts, made on first use and
// attached to the main log until the end of the program. Main thread only.
CLogQuota& GetScriptLogQuota();
