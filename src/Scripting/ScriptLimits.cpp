/*
 * Counts, per Lua state, what scene scripts have made, and refuses requests past the fixed maxima
 * in kMax. The counts are a userdata that Attach stores in the registry and Of finds again;
 * without it every check passes and every count reads zero. Take tests and then adds, Give
 * subtracts, and the clone pair charges clones together with an estimate of copied vertex bytes.
 */
#include "Scripting/ScriptLimits.h"

#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "SceneGraph/AnimationController.h"
#include "SceneGraph/GeomObject.h"

namespace
{
const char* const kCountsKey = "Scripting.limits";
const char* const kKindNames[] = {"script objects", "clones", "bytes of cloned vertex data", "tuning values"};
}

constexpr long long CScriptLimits::kMax[KIND_COUNT];

void CScriptLimits::Attach(lua_State* L)
{
    // The state owns the userdata; a second Attach replaces it with zero counts.
    auto* pCounts = static_cast<CCounts*>(lua_newuserdata(L, sizeof(CCounts)));
    *pCounts = CCounts{};
    lua_setfield(L, LUA_REGISTRYINDEX, kCountsKey);
}

CScriptLimits::CCounts* CScriptLimits::Of(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kCountsKey);
    // Null when Attach never ran; after the pop the registry still keeps the userdata alive.
    auto* pCounts = static_cast<CCounts*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return pCounts;
}

bool CScriptLimits::HasRoom(lua_State* L, EKind kind, long long n, const char* function)
{
    const CCounts* pCounts = Of(L);
    // The room left is compared, not count plus n, so nothing overflows: with a maximum of 1000
    // and 990 counted, n of 10 passes and 11 is refused.
    if (!pCounts || n <= kMax[kind] - pCounts->n[kind])
        return true;
    LogPrintf(&g_MainLog, "Error at function %s, the scene's scripts may not make more than %lld %s.\n", function,
              kMax[kind], kKindNames[kind]);
    return false;
}

bool CScriptLimits::Take(lua_State* L, EKind kind, long long n, const char* function)
{
    if (!HasRoom(L, kind, n, function))
        return false;
    Add(L, kind, n);
    return true;
}

void CScriptLimits::Add(lua_State* L, EKind kind, long long n)
{
    if (CCounts* pCounts = Of(L))
        pCounts->n[kind] += n;
}

void CScriptLimits::Give(lua_State* L, EKind kind, long long n)
{
    // Clamped at zero: giving back 5 when 3 are counted leaves 0.
    if (CCounts* pCounts = Of(L))
        pCounts->n[kind] = pCounts->n[kind] > n ? pCounts->n[kind] - n : 0;
}

long long CScriptLimits::GetCount(lua_State* L, EKind kind)
{
    const CCounts* pCounts = Of(L);
    return pCounts ? pCounts->n[kind] : 0;
}

bool CScriptLimits::IsKeepable(const std::string& name, const char* function)
{
    if (name.size() <= kMaxNameLength)
        return true;
    LogPrintf(&g_MainLog, "Error at function %s, a name of %u characters is longer than %u.\n", function,
              static_cast<unsigned>(name.size()), static_cast<unsigned>(kMaxNameLength));
    return false;
}

bool CScriptLimits::HasRoomIn(size_t count, const char* what, const char* function, size_t most)
{
    // Strict, as the count is taken before adding: with a most of 64, a 65th is refused.
    if (count < most)
        return true;
    LogPrintf(&g_MainLog, "Error at function %s, too many %s (at most %u).\n", function, what,
              static_cast<unsigned>(most));
    return false;
}

bool CScriptLimits::MayAddAnimation(const AnimationController& controller, const std::string& name,
                                    const char* function)
{
    return IsKeepable(name, function) && HasRoomIn(controller.GetAnimationCount(), "animations", function);
}

long long CScriptLimits::CopiedMeshBytes(const std::vector<Object*>& sources, bool bCopiesMeshes)
{
    long long bytes = 0;
    if (!bCopiesMeshes)
        return bytes;
    for (const Object* pSource : sources)
    {
        if (!pSource->IsGeomObject())
            continue;
        const auto* pGeometry = static_cast<const GeomObject*>(pSource);
        // The copy's own data and its vertex buffer.
        for (size_t i = 0; i < pGeometry->GetMeshCount(); ++i)
        {
            const Mesh* pMesh = pGeometry->GetMesh(static_cast<unsigned>(i));
            // A stride of 32 with 1000 vertices charges 64000 bytes.
            bytes += 2ll * pMesh->GetStride() * pMesh->GetVertexCount();
        }
    }
    return bytes;
}

bool CScriptLimits::TakeClones(lua_State* L, const std::vector<Object*>& sources, bool bCopiesMeshes,
                               const char* function)
{
    const long long bytes = CopiedMeshBytes(sources, bCopiesMeshes);
    if (!Take(L, KIND_CLONES, static_cast<long long>(sources.size()), function))
        return false;
    // When the byte charge fails the clones are given back, so a refused call changes no count.
    if (Take(L, KIND_CLONED_BYTES, bytes, function))
        return true;
    Give(L, KIND_CLONES, static_cast<long long>(sources.size()));
    return false;
}

void CScriptLimits::GiveClones(lua_State* L, const std::vector<Object*>& sources, bool bCopiesMeshes)
{
    Give(L, KIND_CLONES, static_cast<long long>(sources.size()));
    // The bytes are recomputed, so the counts balance only with the same sources and flag as the
    // matching TakeClones.
    Give(L, KIND_CLONED_BYTES, CopiedMeshBytes(sources, bCopiesMeshes));
}
