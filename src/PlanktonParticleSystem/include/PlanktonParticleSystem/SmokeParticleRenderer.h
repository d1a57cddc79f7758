#pragma once
// Draws particles as camera-facing textured quads in one indexed draw per
// frame. Each particle becomes four vertices at its displayed position,
// each carrying its corner's offset (size along the particle's angle plus
// a quarter turn per corner); the vertex shader "particle.vsh" (program
// data, assembler) adds the offsets in view space. Vertex alpha is the
// particle's opacity, modulated with the texture's.
//
//   renderer.SetTexture(pPlankton);
//   renderer.AddParticle(&particle);     // for every new particle
//   renderer.Render();                   // once per frame, after the update
//
// Holds at most kMaxParticles particles per draw; dead particles are
// dropped from its list while it fills the vertex buffer, so their owner
// erases them only after Render. A shader that fails to load or assemble
// is logged once and not tried again; drawing then goes on without it.
// Render leaves no shader, declaration or texture of its own bound. Its
// buffers live in the buffer pools, which handle device loss. Main thread
// only.

#include "Graphics/BufferManager.h"

#include <d3d9.h>

#include <list>
#include <memory>

class Camera;
class RenderDevice;
struct TParticle;

class CSmokeParticleRenderer
{
public:
    static constexpr int kMaxParticles = 10000;

    CSmokeParticleRenderer();
    ~CSmokeParticleRenderer();
    CSmokeParticleRenderer(const CSmokeParticleRenderer&) = delete;
    CSmokeParticleRenderer& operator=(const CSmokeParticleRenderer&) = delete;

    // Not owned.
    void SetTexture(IDirect3DTexture9* pTexture) { m_pTexture = pTexture; }
    // Also makes the camera the particle camera.
    void SetCamera(Camera* pCamera);
    void AddParticle(TParticle* pParticle);
    // Lets go of the dead particles without drawing.
    void DropDeadParticles();
    int GetParticleCount() const { return static_cast<int>(m_Particles.size()); }

    // Creates what is missing, then fills the vertex buffer.
    void RestoreDeviceObjects();
    // New pool buffers for kMaxParticles quads ("Particles"), in place of
    // any before; then the index pattern: quad q is the triangles 4q, 4q+1,
    // 4q+3 and 4q+1, 4q+2, 4q+3. Without the buffers the pattern is refused
    // (false, logged).
    void CreateBuffers();
    bool FillIndexBuffer();
    // Loads and assembles "particle.vsh" and creates the declaration.
    bool CreateVertexShader();
    // Writes four vertices per live particle (at most kMaxParticles) and
    // drops the dead ones; returns the number written.
    int FillVertexBuffer();
    void Render();

    IDirect3DVertexShader9* GetVertexShader() const { return m_pVertexShader; }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndexBuffer() const { return m_pIndexBuffer; }

private:
    std::list<TParticle*> m_Particles;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    IDirect3DDevice9* m_pDevice = nullptr;
    RenderDevice* m_pRenderDevice;
    Camera* m_pCamera = nullptr;
    IDirect3DVertexShader9* m_pVertexShader = nullptr;
    IDirect3DVertexDeclaration9* m_pVertexDeclaration = nullptr;
    bool m_bShaderTried = false;
    DWORD m_FVF = 0;
    IDirect3DTexture9* m_pTexture = nullptr;
    int m_nDrawCount = 0;
};

// Lookups in two process-wide tables of 6280 entries (steps of 0.001):
// entry (int)(999 a) modulo 6280.
float FastSin(float a);
float FastCos(float a);
