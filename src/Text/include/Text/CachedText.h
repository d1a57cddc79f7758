#pragma once
// A batch of screen text in one BinaryFont: runs of text (bytes in the
// font's code page) added at pixel positions, turned into one glyph quad
// each at the first draw after a clear and drawn with one indexed call.
//
//   text.Clear();                                   // once a frame
//   int w = text.AddText("FPS", {10, 10}, colour, 1.0f);
//   text.AddText(value, {10.0f + w, 10}, colour, 1.0f);
//   text.Draw();
//
// Adding after a draw does not rebuild: clear, add and draw each frame.
// There are no line breaks; a byte without a glyph takes no space. A batch
// holds at most kMaxCharacters glyphs (16-bit indices); glyphs beyond that
// are cut. A font without glyphs measures 0 and draws nothing. Buffers come
// from the pools and survive device resets; main thread only.

#include "Graphics/BufferManager.h"
#include "Render/ScreenVertex.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

class BinaryFont;
class RenderDevice;

class CachedText
{
public:
    // Four vertices a glyph must stay addressable by 16-bit indices.
    static constexpr int kMaxCharacters = 0xFFFF / 4;
    // Room reserved beyond the text of the draw that had to grow the batch.
    static constexpr int kReserveHeadroom = 1000;
    static constexpr int kNoClip = INT_MIN;

    struct TRun
    {
        std::string text;
        float x, y;
        D3DXCOLOR colour;
        float scale;
    };

    CachedText() = default;
    CachedText(const CachedText&) = delete;
    CachedText& operator=(const CachedText&) = delete;

    void SetFont(BinaryFont* pFont) { m_pFont = pFont; }
    BinaryFont* GetFont() const { return m_pFont; }

    // The run goes to (floor(x) + 0.5, floor(y) + 0.5); returns its width,
    // truncated.
    int AddText(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& colour, float scale);
    // Alignment (0, 0) anchors the top-left corner, (1, 1) the bottom-right.
    int AddAlignedText(const char* text, const D3DXVECTOR2& position, const D3DXVECTOR2& alignment,
                       const D3DXCOLOR& colour, float scale);
    float GetTextWidth(const char* text, float scale) const;

    void Draw();
    // Builds the quads without drawing.
    void Prepare();
    void Clear();

    // Buffers for n characters (at most kMaxCharacters); 0 makes none.
    void Reserve(int n);
    void SetCapacity(int n) { Reserve(n); }
    void FillIndices();

    void SetClipRect(int left, int top, int right, int bottom);
    void SetOuterClipRect(int left, int top, int right, int bottom);
    void SetPointFiltering() { m_bLinearFiltering = false; }

    // Writes the quads of all runs that pass the clip test, at most
    // maxQuads; returns how many.
    int BuildQuads(TScreenVertex* pVertices, int maxQuads) const;
    bool IsQuadVisible(const TScreenVertex* pQuad) const;
    int GetClipCode(float x, float y) const;
    int GetOuterClipCode(float x, float y) const;

    const std::vector<TRun>& GetRuns() const { return m_Runs; }
    int GetCharacterCount() const { return m_nCharacterCount; }
    int GetCharacterCapacity() const { return m_nCharacterCapacity; }
    int GetQuadCount() const { return m_nQuadCount; }

private:
    void Build();

    std::vector<TRun> m_Runs;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    IDirect3DDevice9* m_pDevice = nullptr;
    RenderDevice* m_pRenderDevice = nullptr;
    int m_nVertexCapacity = 0;
    int m_nIndexCapacity = 0;
    int m_nCharacterCapacity = 0;
    BinaryFont* m_pFont = nullptr;
    int m_nCharacterCount = 0;
    bool m_bBuilt = false;
    int m_nQuadCount = 0;
    int m_nClipLeft = kNoClip, m_nClipRight = kNoClip, m_nClipTop = kNoClip, m_nClipBottom = kNoClip;
    int m_nOuterLeft = kNoClip, m_nOuterTop = kNoClip, m_nOuterRight = kNoClip, m_nOuterBottom = kNoClip;
    bool m_bLinearFiltering = true;
};
