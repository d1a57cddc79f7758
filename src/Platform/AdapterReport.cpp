// Adapter and device-capability lines of the system report.
#include "Platform/LogFile.h"
#include "Platform/SystemReport.h"

#include <cstddef>

namespace
{
// Tells LogCapsField how to read and print a table entry; it must match the type of the D3DCAPS9
// member, because the bytes are read as that type.
enum class ECapsKind
{
    Unsigned,
    Signed,
    Float,
    ShaderVersion,
    GuardBand,  // the four guard-band floats on one line
};

// One report line: the printed name, the member's byte offset in D3DCAPS9, and how to read it.
struct TCapsField
{
    const char* szName;
    size_t offset;
    ECapsKind kind;
};

// #field makes the name string the member expression itself, so nested members print as, for
// example, VS20Caps.NumTemps; offsetof accepts the same nested designator.
#define CAPS_FIELD(field, kind) {#field, offsetof(D3DCAPS9, field), ECapsKind::kind}

// In the order of D3DCAPS9; the device type, adapter ordinal, presentation
// intervals, N-patch level and the reserved field are not logged.
const TCapsField CAPS_FIELDS[] = {
    CAPS_FIELD(Caps, Unsigned),
    CAPS_FIELD(Caps2, Unsigned),
    CAPS_FIELD(Caps3, Unsigned),
    CAPS_FIELD(CursorCaps, Unsigned),
    CAPS_FIELD(DevCaps, Unsigned),
    CAPS_FIELD(PrimitiveMiscCaps, Unsigned),
    CAPS_FIELD(RasterCaps, Unsigned),
    CAPS_FIELD(ZCmpCaps, Unsigned),
    CAPS_FIELD(SrcBlendCaps, Unsigned),
    CAPS_FIELD(DestBlendCaps, Unsigned),
    CAPS_FIELD(AlphaCmpCaps, Unsigned),
    CAPS_FIELD(ShadeCaps, Unsigned),
    CAPS_FIELD(TextureCaps, Unsigned),
    CAPS_FIELD(TextureFilterCaps, Unsigned),
    CAPS_FIELD(CubeTextureFilterCaps, Unsigned),
    CAPS_FIELD(VolumeTextureFilterCaps, Unsigned),
    CAPS_FIELD(TextureAddressCaps, Unsigned),
    CAPS_FIELD(VolumeTextureAddressCaps, Unsigned),
    CAPS_FIELD(LineCaps, Unsigned),
    CAPS_FIELD(MaxTextureWidth, Unsigned),
    CAPS_FIELD(MaxTextureHeight, Unsigned),
    CAPS_FIELD(MaxVolumeExtent, Unsigned),
    CAPS_FIELD(MaxTextureRepeat, Unsigned),
    CAPS_FIELD(MaxTextureAspectRatio, Unsigned),
    CAPS_FIELD(MaxAnisotropy, Unsigned),
    CAPS_FIELD(MaxVertexW, Float),
    CAPS_FIELD(GuardBandLeft, GuardBand),
    CAPS_FIELD(ExtentsAdjust, Float),
    CAPS_FIELD(StencilCaps, Unsigned),
    CAPS_FIELD(FVFCaps, Unsigned),
    CAPS_FIELD(TextureOpCaps, Unsigned),
    CAPS_FIELD(MaxTextureBlendStages, Unsigned),
    CAPS_FIELD(MaxSimultaneousTextures, Unsigned),
    CAPS_FIELD(VertexProcessingCaps, Unsigned),
    CAPS_FIELD(MaxActiveLights, Unsigned),
    CAPS_FIELD(MaxUserClipPlanes, Unsigned),
    CAPS_FIELD(MaxVertexBlendMatrices, Unsigned),
    CAPS_FIELD(MaxVertexBlendMatrixIndex, Unsigned),
    CAPS_FIELD(MaxPointSize, Float),
    CAPS_FIELD(MaxPrimitiveCount, Unsigned),
    CAPS_FIELD(MaxVertexIndex, Unsigned),
    CAPS_FIELD(MaxStreams, Unsigned),
    CAPS_FIELD(MaxStreamStride, Unsigned),
    CAPS_FIELD(VertexShaderVersion, ShaderVersion),
    CAPS_FIELD(MaxVertexShaderConst, Unsigned),
    CAPS_FIELD(PixelShaderVersion, ShaderVersion),
    CAPS_FIELD(PixelShader1xMaxValue, Float),
    CAPS_FIELD(DevCaps2, Unsigned),
    CAPS_FIELD(MasterAdapterOrdinal, Unsigned),
    CAPS_FIELD(AdapterOrdinalInGroup, Unsigned),
    CAPS_FIELD(NumberOfAdaptersInGroup, Unsigned),
    CAPS_FIELD(DeclTypes, Unsigned),
    CAPS_FIELD(NumSimultaneousRTs, Unsigned),
    CAPS_FIELD(StretchRectFilterCaps, Unsigned),
    CAPS_FIELD(VS20Caps.Caps, Unsigned),
    CAPS_FIELD(VS20Caps.DynamicFlowControlDepth, Signed),
    CAPS_FIELD(VS20Caps.NumTemps, Signed),
    CAPS_FIELD(VS20Caps.StaticFlowControlDepth, Signed),
    CAPS_FIELD(PS20Caps.Caps, Unsigned),
    CAPS_FIELD(PS20Caps.DynamicFlowControlDepth, Signed),
    CAPS_FIELD(PS20Caps.NumTemps, Signed),
    CAPS_FIELD(PS20Caps.StaticFlowControlDepth, Signed),
    CAPS_FIELD(PS20Caps.NumInstructionSlots, Signed),
    CAPS_FIELD(VertexTextureFilterCaps, Unsigned),
    CAPS_FIELD(MaxVShaderInstructionsExecuted, Unsigned),
    CAPS_FIELD(MaxPShaderInstructionsExecuted, Unsigned),
    CAPS_FIELD(MaxVertexShader30InstructionSlots, Unsigned),
    CAPS_FIELD(MaxPixelShader30InstructionSlots, Unsigned),
};

#undef CAPS_FIELD

// Reads a T at a byte offset inside caps; index steps in units of T, and every call here leaves it
// at 0.
template <class T>
T FieldOf(const D3DCAPS9& caps, size_t offset, size_t index = 0)
{
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(&caps) + offset)[index];
}

void LogCapsField(const D3DCAPS9& caps, const TCapsField& field)
{
    switch (field.kind)
    {
    case ECapsKind::Unsigned:
        LogPrintf(&g_MainLog, "%s = %u\n", field.szName, static_cast<unsigned>(FieldOf<DWORD>(caps, field.offset)));
        break;
    case ECapsKind::Signed:
        LogPrintf(&g_MainLog, "%s = %i\n", field.szName, FieldOf<INT>(caps, field.offset));
        break;
    case ECapsKind::Float:
        LogPrintf(&g_MainLog, "%s = %f\n", field.szName, FieldOf<float>(caps, field.offset));
        break;
    // The low 16 bits hold the version, with bits 8–15 as major and bits 0–7 as minor, so
    // 0xFFFE0300 prints 3.0; the high word is masked away.
    case ECapsKind::ShaderVersion:
    {
        DWORD version = FieldOf<DWORD>(caps, field.offset);
        LogPrintf(&g_MainLog, "%s = %u.%u\n", field.szName, static_cast<unsigned>((version >> 8) & 0xFF),
                  static_cast<unsigned>(version & 0xFF));
        break;
    }
    // Reads the four members by name and ignores the entry's offset, so one table entry yields the
    // whole line.
    case ECapsKind::GuardBand:
        LogPrintf(&g_MainLog, "GuardBand Left,Top,Right,Botton = %f,%f,%f,%f\n", caps.GuardBandLeft,
                  caps.GuardBandTop, caps.GuardBandRight, caps.GuardBandBottom);
        break;
    }
}

// Prints the value in decimal and then hex, so 255 appears as 255(ff).
void LogDecimalAndHex(const char* szName, DWORD value)
{
    LogPrintf(&g_MainLog, "%s: %u(%x)\n", szName, static_cast<unsigned>(value), static_cast<unsigned>(value));
}
}

void LogAdapterIdentifier(const D3DADAPTER_IDENTIFIER9& identifier, UINT nTotalVideoMemory)
{
    LogPrintf(&g_MainLog, "Adapter description: %s\n", identifier.Description);
    // Bytes are scaled to megabytes and truncated: 268435456 prints 256, and 1048575 prints 0.
    LogPrintf(&g_MainLog, "Free video memory: %uMB\n",
              static_cast<unsigned>(static_cast<float>(nTotalVideoMemory) * (1.0f / 1048576.0f)));
    LogDecimalAndHex("Chipset VendorId", identifier.VendorId);
    LogDecimalAndHex("Chipset DeviceId", identifier.DeviceId);
    LogDecimalAndHex("Chipset SubSysId", identifier.SubSysId);
    LogDecimalAndHex("Chipset Revision", identifier.Revision);
    LogPrintf(&g_MainLog, "Driver description: %s\n", identifier.Driver);
    LogPrintf(&g_MainLog, "Driver WHQLLevel: %u\n", static_cast<unsigned>(identifier.WHQLLevel));
    // The 64-bit driver version splits into four 16-bit words printed from high to low: HighPart
    // 0x00060011 and LowPart 0x000A1234 give product 6, version 17.10, build 4660.
    DWORD high = static_cast<DWORD>(identifier.DriverVersion.HighPart);
    DWORD low = identifier.DriverVersion.LowPart;
    LogPrintf(&g_MainLog, "Product ID: %u\n", static_cast<unsigned>(HIWORD(high)));
    LogPrintf(&g_MainLog, "Version: %u.%u\n", static_cast<unsigned>(LOWORD(high)), static_cast<unsigned>(HIWORD(low)));
    LogPrintf(&g_MainLog, "Build: %u\n", static_cast<unsigned>(LOWORD(low)));
}

// Blank lines frame the adapter block and the capability block; capabilities print in table order,
// one line per entry.
void LogDeviceCaps(const D3DADAPTER_IDENTIFIER9& identifier, UINT nTotalVideoMemory, const D3DCAPS9& caps)
{
    LogPrintf(&g_MainLog, "\n");
    LogAdapterIdentifier(identifier, nTotalVideoMemory);
    LogPrintf(&g_MainLog, "\n");
    for (const TCapsField& field : CAPS_FIELDS)
        LogCapsField(caps, field);
    LogPrintf(&g_MainLog, "\n");
}
