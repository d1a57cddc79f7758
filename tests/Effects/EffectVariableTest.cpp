/*
 * Tests EffectVariable values. A new variable is TVUndefined with zero scalar and vector, an
 * identity matrix, a null texture and no arrays. The first scalar setter fixes the kind, and
 * setters of other scalar kinds are ignored. Array setters keep the caller's pointer and cap the
 * count at the size given to SetArraySize, logging an error when it is exceeded. Copies share that
 * pointer, and PrintValue writes a per-kind text to the main log.
 */
#include "Effects/EffectVariable.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

TEST(EffectVariable, StartsUndefinedWithNeutralValues)
{
    EffectVariable v("Name", "Effect");
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(TVUndefined, v.GetType());
    EXPECT_EQ(0u, *v.GetDWORD());
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), *v.GetVector());
    EXPECT_EQ(identity, *v.GetMatrix());
    EXPECT_EQ(nullptr, *v.GetTexture());
    EXPECT_EQ(nullptr, v.GetMatrixArray());
    EXPECT_EQ(0u, v.GetMatrixArrayCount());
    EXPECT_EQ(nullptr, v.GetVectorArray());
    EXPECT_EQ(0u, v.GetArraySize());
}

// After SetDWORD, the vector and texture setters leave their defaults. A second call of the same
// kind overwrites, as the matrix pair shows.
TEST(EffectVariable, FirstValueFixesTheKind)
{
    EffectVariable v("Name", "Effect");
    v.SetDWORD(5);
    v.SetVector(D3DXVECTOR4(1, 2, 3, 4));
    v.SetMatrix(D3DXMATRIX());
    v.SetTexture(reinterpret_cast<IDirect3DBaseTexture9*>(0x1000));
    EXPECT_EQ(TVDWORD, v.GetType());
    EXPECT_EQ(5u, *v.GetDWORD());
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), *v.GetVector());
    EXPECT_EQ(nullptr, *v.GetTexture());

    EffectVariable m("M", "Effect");
    D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    D3DXMATRIX b = a * 2.0f;
    m.SetMatrix(a);
    m.SetMatrix(b);
    EXPECT_EQ(b, *m.GetMatrix());
}

// A count of 6 against a declared size of 4 logs an error but keeps the pointer with count 4. A
// count of 3 fits and logs nothing.
TEST(EffectVariable, ArraysAreBorrowedAndTruncatedToTheDeclaredSize)
{
    D3DXVECTOR4 vectors[6];
    EffectVariable v("Bones", "Skin");
    v.SetArraySize(4);
    {
        LogCapture log;
        v.SetVectorArray(vectors, 6);
        EXPECT_TRUE(log.Contains("Error: constant float4 vector array too big (6 > 4) [Skin: Bones]\n"));
    }
    EXPECT_EQ(vectors, v.GetVectorArray());
    EXPECT_EQ(4u, v.GetVectorArrayCount());
    {
        LogCapture log;
        v.SetVectorArray(vectors, 3);
        EXPECT_EQ("", log.Text());
    }
    EXPECT_EQ(3u, v.GetVectorArrayCount());

    D3DXMATRIX matrices[3];
    EffectVariable m("Matrices", "Skin");
    // An array setter still sets the kind to TVMatrixArray after SetVector. With no declared size,
    // the count is capped to 0.
    m.SetVector(D3DXVECTOR4(1, 1, 1, 1));
    LogCapture log;
    m.SetMatrixArray(matrices, 3);
    EXPECT_TRUE(log.Contains("Error: constant float4x4 matrix array too big (3 > 0) [Skin: Matrices]\n"));
    EXPECT_EQ(TVMatrixArray, m.GetType());
    EXPECT_EQ(0u, m.GetMatrixArrayCount());
}

TEST(EffectVariable, CopyCarriesNamesAndBorrowedArrays)
{
    D3DXVECTOR4 vectors[2] = {D3DXVECTOR4(1, 2, 3, 4), D3DXVECTOR4(5, 6, 7, 8)};
    EffectVariable source("Rows", "Effect");
    source.SetArraySize(2);
    source.SetVectorArray(vectors, 2);
    EffectVariable copy("", "");
    // The assignment carries both names and the same array pointer, so a later change to
    // vectors[1] is seen through the copy.
    copy = source;
    EXPECT_EQ("Rows", copy.GetName());
    EXPECT_EQ("Effect", copy.GetEffectName());
    EXPECT_EQ(vectors, copy.GetVectorArray());
    vectors[1].x = 9;
    EXPECT_EQ(9.0f, copy.GetVectorArray()[1].x);
}

// Each kind prints its own format. The DWORD prints signed (-3), a null texture prints "(-----)",
// and array elements print one after another with their index. A matrix spans four lines.
TEST(EffectVariable, PrintsItsValueByKind)
{
    D3DXVECTOR4 vectors[3] = {D3DXVECTOR4(1, 2, 3, 4), D3DXVECTOR4(5, 6, 7, 8), D3DXVECTOR4(9, 9, 9, 9)};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    struct Case
    {
        const char* label;
        void (*set)(EffectVariable&, D3DXVECTOR4*, const D3DXMATRIX&);
        const char* expected;
    } cases[] = {
        {"undefined", [](EffectVariable&, D3DXVECTOR4*, const D3DXMATRIX&) {}, "TVUndefined:?;"},
        {"dword", [](EffectVariable& v, D3DXVECTOR4*, const D3DXMATRIX&) { v.SetDWORD(static_cast<DWORD>(-3)); },
         "TVDWORD:-3"},
        {"vector", [](EffectVariable& v, D3DXVECTOR4*, const D3DXMATRIX&) { v.SetVector(D3DXVECTOR4(1, 2, 3, 4)); },
         "TVVector:(1.000000, 2.000000, 3.000000, 4.000000)"},
        {"texture", [](EffectVariable& v, D3DXVECTOR4*, const D3DXMATRIX&) { v.SetTexture(nullptr); },
         "TVTexture:(-----)"},
        {"vector array",
         [](EffectVariable& v, D3DXVECTOR4* p, const D3DXMATRIX&) {
             v.SetArraySize(2);
             v.SetVectorArray(p, 2);
         },
         "TVVectorArray[0]:(1.000000, 2.000000, 3.000000, 4.000000)TVVectorArray[1]:(5.000000, 6.000000, "
         "7.000000, 8.000000)"},
        {"matrix", [](EffectVariable& v, D3DXVECTOR4*, const D3DXMATRIX& m) { v.SetMatrix(m); },
         "TVMatrix:(1.000000, 0.000000, 0.000000, 0.000000\n"},
        {"matrix array",
         [](EffectVariable& v, D3DXVECTOR4*, const D3DXMATRIX& m) {
             v.SetArraySize(1);
             v.SetMatrixArray(&m, 1);
         },
         "TVMatrixArray[0]:(1.000000, 0.000000, 0.000000, 0.000000\n"},
    };
    for (const Case& c : cases)
    {
        EffectVariable v("V", "E");
        c.set(v, vectors, identity);
        LogCapture log;
        v.PrintValue();
        LogPrintf(&g_MainLog, "\n"); // the caller ends the line
        // Lines after the first carry the log's time prefix; compare the first line and the ends.
        std::string text = log.Text();
        // Drops the newline written just above, so the body ends where PrintValue stopped.
        text.pop_back();
        size_t dash = text.find(" - ");
        ASSERT_NE(std::string::npos, dash) << c.label;
        // The body is everything after the first " - " separator in the captured text.
        std::string body = text.substr(dash + 3);
        EXPECT_EQ(0u, body.find(c.expected)) << c.label << ": " << body;
        // A trailing newline marks the two matrix cases. Only their first row is checked in place,
        // and the identity's last row is searched anywhere in the text. Every other kind must
        // match the body exactly.
        if (c.expected[strlen(c.expected) - 1] == '\n')
            EXPECT_NE(std::string::npos, text.find("0.000000, 0.000000, 0.000000, 1.000000)")) << c.label;
        else
            EXPECT_EQ(c.expected, body) << c.label;
    }
}
