/*
 * Tests the reference-counted base class, textures that are made again after a device reset, the
 * resource manager's memory total for textures, and format names. The fixture binds the render
 * device to a fresh test device before each case. The reset goes through the render device, so
 * managed textures can drop their default-pool resources and make them again. RefCounter is
 * checked through a subclass that sets a caller's flag in its destructor.
 */
#include "Render/FormatName.h"
#include "Graphics/ManagedTexture.h"
#include "Graphics/RefCounter.h"
#include "Graphics/ResourceManager.h"
#include "TestSupport/D3DTestDevice.h"
#include "Platform/LogFile.h"
#include "Render/RenderDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ManagedTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
    }

    D3DTestDevice m_Device;
};

struct CTracked : RefCounter
{
    // Holds a reference to the caller's flag, so the flag must outlive the object.
    explicit CTracked(bool& bDeleted) : m_bDeleted(bDeleted) {}
    ~CTracked() override { m_bDeleted = true; }
    bool& m_bDeleted;
};
}

TEST(RefCounter, LastReleaseDeletesAndCopiesStartWithoutHolders)
{
    bool bDeleted = false;
    // The count starts at 0, so two AddRefs give 2 and one Release returns 1.
    auto* pObject = new CTracked(bDeleted);
    pObject->AddRef();
    pObject->AddRef();
    EXPECT_EQ(pObject->Release(), 1);
    EXPECT_FALSE(bDeleted);

    // Neither a copy nor an assignment takes over the holders.
    RefCounter copy(*pObject);
    EXPECT_EQ(copy.GetRefCount(), 0);
    bool bOtherDeleted = false;
    auto* pOther = new CTracked(bOtherDeleted);
    // Assigning through the base leaves pOther's count at 0, so one AddRef and one Release delete
    // it while pObject is untouched.
    static_cast<RefCounter&>(*pOther) = *pObject;
    EXPECT_EQ(pOther->GetRefCount(), 0);
    pOther->AddRef();
    EXPECT_EQ(pOther->Release(), 0);
    EXPECT_TRUE(bOtherDeleted);
    EXPECT_FALSE(bDeleted);

    // Releasing the last reference brings the count to 0 and deletes pObject.
    EXPECT_EQ(pObject->Release(), 0);
    EXPECT_TRUE(bDeleted);
}

TEST_F(ManagedTextureTest, DefaultPoolTexturesAreMadeAgainAfterAReset)
{
    // A default-pool render target, which the device cannot keep across a reset.
    auto* pTarget = new CManagedTexture(64, 32, 5, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    pTarget->AddRef();
    // A managed-pool texture, which the device keeps across a reset.
    auto* pManaged = new CManagedTexture(16, 16, 3, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
    pManaged->AddRef();

    IDirect3DTexture9* pManagedTexture = pManaged->GetTexture();
    ASSERT_NE(pManagedTexture, nullptr);
    ASSERT_NE(pTarget->GetTexture(), nullptr);
    EXPECT_EQ(pTarget->GetLastResult(), D3D_OK);
    // The level count asked for is not used.
    EXPECT_EQ(pTarget->GetTexture()->GetLevelCount(), 1u);
    EXPECT_EQ(pManagedTexture->GetLevelCount(), 1u);

    // The render target must be gone for the reset to succeed.
    ASSERT_TRUE(GetRenderDevice()->ResetDevice(&m_Device.GetParams()));
    // The target's texture is created again with the same width of 64 and render-target usage.
    IDirect3DTexture9* pRemade = pTarget->GetTexture();
    ASSERT_NE(pRemade, nullptr);
    D3DSURFACE_DESC desc;
    pRemade->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    // The managed texture survives as it is.
    EXPECT_EQ(pManaged->GetTexture(), pManagedTexture);

    // Each texture was given one AddRef, so one Release each ends it.
    pTarget->Release();
    pManaged->Release();
}

TEST_F(ManagedTextureTest, FailedCreationIsKeptAndRetried)
{
    // A 0-by-0 size fails; every GetTexture call returns null and leaves a failed last result.
    CManagedTexture texture(0, 0, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED);
    EXPECT_EQ(texture.GetTexture(), nullptr);
    EXPECT_TRUE(FAILED(texture.GetLastResult()));
    EXPECT_EQ(texture.GetTexture(), nullptr);
    EXPECT_TRUE(FAILED(texture.GetLastResult()));
}

TEST_F(ManagedTextureTest, RegisterCountsTexturesAndCubesOnly)
{
    CResourceManager* pManager = GetResourceManager();
    // Each call returns the same manager.
    EXPECT_EQ(GetResourceManager(), pManager);
    uint32_t before = pManager->GetTotalMemory();

    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(64, 64, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr), D3D_OK);
    pManager->AddTexture("plain", pTexture);
    // Two mip levels at 4 bytes a texel: 64*64*4 + 32*32*4 = 16384 + 4096 = 20480 bytes.
    EXPECT_EQ(pManager->GetTotalMemory() - before, 64u * 64 * 4 + 32 * 32 * 4);
    pTexture->Release();

    IDirect3DCubeTexture9* pCube = nullptr;
    ASSERT_EQ(m_Device->CreateCubeTexture(16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr), D3D_OK);
    before = pManager->GetTotalMemory();
    pManager->AddTexture("cube", pCube);
    // Six faces of 16 by 16 at 4 bytes give 6144 bytes; X8R8G8B8 counts as 4 bytes too.
    EXPECT_EQ(pManager->GetTotalMemory() - before, 6u * 16 * 16 * 4);
    pCube->Release();

    IDirect3DVolumeTexture9* pVolume = nullptr;
    ASSERT_EQ(m_Device->CreateVolumeTexture(8, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pVolume, nullptr),
              D3D_OK);
    before = pManager->GetTotalMemory();
    // Only log text written after this point is searched.
    size_t logStart = g_MainLog.GetContents().size();
    pManager->AddTexture("volume", pVolume);
    // A volume texture adds nothing to the total and logs its type as unknown instead.
    EXPECT_EQ(pManager->GetTotalMemory(), before);
    EXPECT_NE(g_MainLog.GetContents().find("CResourceManager: unknown texture type: 4\n", logStart),
              std::string::npos);
    pVolume->Release();
}

TEST(FormatName, NamesTheListedFormats)
{
    struct Case
    {
        D3DFORMAT format;
        const char* name;
    };
    // DXT5 made with MAKEFOURCC is named, while unlisted formats such as A2R10G10B10 come back as
    // UNKNOWN FORMAT.
    const Case cases[] = {
        {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"},
        {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
        {D3DFMT_D24S8, "D3DFMT_D24S8"},
        {static_cast<D3DFORMAT>(MAKEFOURCC('D', 'X', 'T', '5')), "D3DFMT_DXT5"},
        {D3DFMT_UYVY, "D3DFMT_UYVY"},
        {D3DFMT_A2R10G10B10, "UNKNOWN FORMAT"},
        {D3DFMT_G16R16, "UNKNOWN FORMAT"},
        {D3DFMT_D24FS8, "UNKNOWN FORMAT"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetFormatName(c.format), c.name);
}
