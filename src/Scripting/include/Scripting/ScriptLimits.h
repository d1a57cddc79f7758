#pragma once
// What scene scripts may make through the bindings of one state. What a
// binding makes lives in the program's memory, out of the reach of the
// state's memory cap (LuaBounds.h), so each kind is counted per state and a
// call over its limit is refused with a logged error; the state goes on.
// - KIND_OBJECTS: script objects alive at once (lua_Object(), Unit(), the
//   handles of scene nodes); each holds program memory (a unit about 2 KB).
//   They count until collected, so dropping some makes room again.
// - KIND_CLONES and KIND_CLONED_BYTES: objects cloned into the scene, and
//   the vertex data their copied meshes hold; clones stay with the scene,
//   so they count for the state's life, except copies deleted at once
//   because the unit they were made for could not be (TakeClones,
//   GiveClones).
// - KIND_TUNING_VALUES: tuning values a script's lookups made; they stay in
//   the tuning tree.
// A name a binding keeps is at most kMaxNameLength characters, and a list
// scripts fill in one program object (a unit's variables, the animations
// of a controller, the paths of a unit manager) at most its limit of
// entries (HasRoomIn).
//
//   if (!CScriptLimits::Take(L, CScriptLimits::KIND_CLONES, 1, "lua_Object::Clone"))
//       return 0;
//
// A state without counts (one InitLuaState did not make) refuses nothing.
// Main thread only.

#include <lua.hpp>

#include <string>
#include <vector>

class AnimationController;
class Object;

class CScriptLimits
{
public:
    enum EKind
    {
        KIND_OBJECTS,
        KIND_CLONES,
        KIND_CLONED_BYTES,
        KIND_TUNING_VALUES,
        KIND_COUNT,
    };
    // A test scene's script makes a handful of each; a hundred scripted
    // creatures of forty nodes each stay below every one.
    static constexpr long long kMax[KIND_COUNT] = {4096, 4096, 64ll << 20, 256};
    static constexpr size_t kMaxNameLength = 256;
    // A creature's animations, variables and set entries number a few.
    static constexpr size_t kMaxEntries = 64;

    // Gives the state its counts, all 0.
    static void Attach(lua_State* L);
    // Whether n more stay within the kind's limit; logs the refusal with the
    // function's name when not.
    static bool HasRoom(lua_State* L, EKind kind, long long n, const char* function);
    // HasRoom, and then counts them.
    static bool Take(lua_State* L, EKind kind, long long n, const char* function);
    // Counts n more, within the limit or not: what the program makes.
    static void Add(lua_State* L, EKind kind, long long n);
    static void Give(lua_State* L, EKind kind, long long n);
    // What the state counts of the kind now; 0 for a state without counts.
    static long long GetCount(lua_State* L, EKind kind);
    // The clones of the objects as a binding is about to make them, each
    // geometry object's meshes copied with it or shared: taken whole or
    // refused (logged).
    static bool TakeClones(lua_State* L, const std::vector<Object*>& sources, bool bCopiesMeshes, const char* function);
    static void GiveClones(lua_State* L, const std::vector<Object*>& sources, bool bCopiesMeshes);
    // Whether a binding may keep the name; logs the refusal.
    static bool IsKeepable(const std::string& name, const char* function);
    // Whether a list of count entries may take one more; logs the refusal
    // naming what it holds.
    static bool HasRoomIn(size_t count, const char* what, const char* function, size_t most = kMaxEntries);
    // IsKeepable and HasRoomIn for a script's new animation of a controller.
    static bool MayAddAnimation(const AnimationController& controller, const std::string& name, const char* function);

private:
    struct CCounts
    {
        long long n[KIND_COUNT];
    };
    // The vertex data the copies of the objects' meshes hold.
    static long long CopiedMeshBytes(const std::vector<Object*>& sources, bool bCopiesMeshes);
    // The counts of the state, null for a state without.
    static CCounts* Of(lua_State* L);
};
