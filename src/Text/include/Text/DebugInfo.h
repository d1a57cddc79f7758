/*
 * Declares the overlay as one object that owns everything it draws. Three SimpleMesh lists collect
 * world lines, screen lines and world triangles, three CachedText batches hold ordinary, immediate
 * and label text, and one BinaryFont member is its font. Labels are kept as TLabel records with a
 * world position, graphs as named series of floats, and messages with a time in seconds. The const
 * getters expose each list for reading without changing it.
 */
#pragma once
// The process-wide debug overlay: any code adds world-space lines, wire
// shapes, filled triangles, screen lines, text, 3D labels, value graphs,
// console lines and timed messages during a frame; Render draws all of it,
// Clear empties the per-frame lists (messages and graphs stay).
//
//   GetDebugInfo()->AddBox(centre, 2, 2, 2, D3DXCOLOR(1, 0, 0, 1));
//   GetDebugInfo()->AddText(10, 10, "immediate", white, 0, true);  // drawn at once
//
// Its font is "SmallFont.fnt" or "NewFont.fnt" from the working folder,
// else the program's built-in "newfont.fnt". Main thread only.

#include "Text/BinaryFont.h"
#include "Text/CachedText.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Declared with the same three template parameters as its definition in SimpleMesh.h, so the mesh
// typedefs below can name it here.
template <class TVertex, DWORD FVF, D3DPRIMITIVETYPE PRIMITIVE>
class SimpleMesh;
class RenderDevice;

class CDebugInfo
{
public:
    // Member order must match D3DFVF_XYZ | D3DFVF_DIFFUSE: position first, then the packed colour.
    struct TLineVertex
    {
        float x, y, z;
        D3DCOLOR colour;
    };
    // Pre-transformed D3DFVF_XYZRHW layout, with x and y in pixels and rhw before the colour.
    // Inside CDebugInfo this name hides the global TScreenVertex that CachedText::BuildQuads
    // fills.
    struct TScreenVertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    struct TLabel
    {
        D3DXVECTOR3 position;
        std::string text;
        D3DXCOLOR colour;
        float scale;
    };
    struct TMessage
    {
        float seconds;
        std::string text;
    };

    // SimpleMesh uses 32-bit indices, so these lists are not held to the 16-bit limit that caps a
    // CachedText batch.
    typedef SimpleMesh<TLineVertex, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_LINELIST> TLineMesh;
    typedef SimpleMesh<TScreenVertex, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPT_LINELIST> TScreenLineMesh;
    typedef SimpleMesh<TLineVertex, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPT_TRIANGLELIST> TTriangleMesh;

    static const char* const kNoFontMessage;

    CDebugInfo();
    // Not defaulted inline: the unique_ptr members over the forward-declared SimpleMesh need the
    // complete type wherever the destructor is defined.
    ~CDebugInfo();
    CDebugInfo(const CDebugInfo&) = delete;
    CDebugInfo& operator=(const CDebugInfo&) = delete;

    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);
    void AddScreenLine(const D3DXVECTOR2& from, const D3DXVECTOR2& to, const D3DXCOLOR& colour);
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXCOLOR& colour);
    void AddBox(const D3DXVECTOR3& centre, float sizeX, float sizeY, float sizeZ, const D3DXCOLOR& colour);
    void AddOrientedBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& rotation,
                        const D3DXCOLOR& colour);
    void AddBoxCorners(const D3DXVECTOR3 corners[8], const D3DXCOLOR& colour);
    void AddGrid(const D3DXVECTOR3& centre, float width, float height, int columns, int rows, const D3DXCOLOR& colour);
    void AddCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& axis, float radius, const D3DXCOLOR& colour,
                   float unused = 0);
    void AddSphere(const D3DXVECTOR3& centre, float radius, const D3DXCOLOR& colour);
    void AddDiamond(const D3DXVECTOR3& centre, float size, const D3DXCOLOR& colour);
    void AddCone(const D3DXVECTOR3& base, float unused1, float unused2, const D3DXCOLOR& colour);
    void AddCylinder(const D3DXVECTOR3& base, const D3DXVECTOR3& axis, float radius, float length, bool spokesToTop,
                     bool spokesToBase, const D3DXCOLOR& colour, float startAngle);
    void AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float unused, const D3DXCOLOR& colour);

    void AddText(unsigned x, unsigned y, const char* text, const D3DXCOLOR& colour, float unused, bool immediate);
    void AddAlignedText(unsigned x, unsigned y, float alignX, float alignY, const char* text, const D3DXCOLOR& colour,
                        float unused, bool immediate);
    int GetTextWidth(const char* text) const;
    // This is 0 until m_Font has loaded, because BinaryFont starts its line height at 0.
    int GetLineHeight() const { return m_Font.GetLineHeight(); }
    void AddLabel(const D3DXVECTOR3& position, const char* text, const D3DXCOLOR& colour, float scale);
    void SetConsole(int x, int y, int lineHeight);
    // The format is argument 2 and its values start at 3, because the implicit this counts as
    // argument 1.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool HasConsoleLines() const { return !m_ConsoleLines.empty(); }
    void ConsolePrint(const char* text);
    // seconds is argument 2, so the format is 3 and its values start at 4.
    void ShowMessage(float seconds, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AddGraphValue(const std::string& name, float value);
    void DrawGraph(int x, int y, int width, int height, const std::string& name, float scale, const D3DXCOLOR& colour,
                   const D3DXCOLOR& frameColour);

    void Render();
    void Clear();

    // These dereference the owned meshes without a check.
    const TLineMesh& GetLines() const { return *m_pLines; }
    const TScreenLineMesh& GetScreenLines() const { return *m_pScreenLines; }
    const TTriangleMesh& GetTriangles() const { return *m_pTriangles; }
    const CachedText& GetText() const { return m_Text; }
    // The text drawn last with `immediate` set.
    const CachedText& GetImmediateText() const { return m_ImmediateText; }
    const CachedText& GetLabelText() const { return m_LabelText; }
    const BinaryFont& GetFont() const { return m_Font; }
    const std::list<std::string>& GetConsoleLines() const { return m_ConsoleLines; }
    const std::vector<TMessage>& GetMessages() const { return m_Messages; }
    int GetConsoleCursorY() const { return m_nConsoleCursorY; }

private:
    // edges points to count rows of two ints; corners holds eight points.
    void AddEdges(const D3DXVECTOR3 corners[8], const int (*edges)[2], int count, const D3DXCOLOR& colour);

    RenderDevice* m_pRenderDevice;
    std::unique_ptr<TLineMesh> m_pLines;
    std::unique_ptr<TScreenLineMesh> m_pScreenLines;
    std::unique_ptr<TTriangleMesh> m_pTriangles;
    BinaryFont m_Font;
    CachedText m_Text;
    CachedText m_ImmediateText;
    CachedText m_LabelText;
    std::vector<TLabel> m_Labels;
    // Keyed by the name that AddGraphValue and DrawGraph take.
    std::map<std::string, std::vector<float>> m_Graphs;
    int m_nConsoleX = 0, m_nConsoleY = 0;
    int m_nConsoleWidth = 0;
    int m_nConsoleLineHeight = 0;
    int m_nConsoleCursorY = 0;
    std::list<std::string> m_ConsoleLines;
    std::vector<TMessage> m_Messages;
};

// Created at the first call, destroyed at exit.
CDebugInfo* GetDebugInfo();
