// Per-frame cost of the scene graph's CPU work for a generated scene of a
// few thousand objects: the hierarchy update (with a moving camera and some
// billboards), the occluder update and the render-queue sort.

#include "SceneGraph/Camera.h"
#include "SceneGraph/OccluderManager.h"
#include "SceneGraph/RenderQueue.h"
#include "SceneGraph/RenderQueueObject.h"
#include "SceneGraph/RenderQueueObjectPart.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int kGroups = 60;
constexpr int kObjectsPerGroup = 50;
constexpr int kPartsPerObject = 2;
constexpr int kBuffers = 24;
constexpr int kOccluders = 16;
constexpr int kFrames = 300;

float Random(float a, float b)
{
    return a + static_cast<float>(rand()) / RAND_MAX * (b - a);
}

// One mesh part keyed like a geometry object's part.
class BenchPart : public RenderQueueObjectPart
{
public:
    BenchPart(const Object* pOwner, unsigned meshIndex, bool bTransparent, int buffer)
        : m_pOwner(pOwner), m_nMeshIndex(meshIndex), m_bTransparent(bTransparent)
    {
        m_nSortGroup = bTransparent ? RenderQueue::kTransparentGroup : RenderQueue::kOpaqueGroup + buffer;
    }
    void Render() override {}
    void UpdateSortKey() override
    {
        m_fSortKey = RenderQueue::ComputeSortKey(GetCurrentCamera()->GetWorldPosition(), m_pOwner->GetWorldPosition(),
                                                 m_nMeshIndex, m_bTransparent);
    }

private:
    const Object* m_pOwner;
    unsigned m_nMeshIndex;
    bool m_bTransparent;
};

class BenchObject : public Object, public RenderQueueObject
{
public:
    explicit BenchObject(const char* name) : Object(name) {}
    unsigned GetPartCount() override { return static_cast<unsigned>(m_Parts.size()); }
    RenderQueueObjectPart* GetPart(unsigned index) override { return m_Parts[index].get(); }
    std::vector<std::unique_ptr<BenchPart>> m_Parts;
};

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / frequency.QuadPart;
}
}

int main()
{
    srand(1);
    D3DTestDevice device;
    if (!device)
    {
        printf("No Direct3D device\n");
        return 1;
    }
    GetRenderDevice()->SetDevice(device.Get());
    Object root("SceneRoot");
    Camera camera("Camera01");
    root.AttachChild(&camera);
    std::vector<std::unique_ptr<Object>> groups;
    std::vector<std::unique_ptr<BenchObject>> objects;
    OccluderManager occluders;
    RenderQueue queue;
    char name[32];
    for (int g = 0; g < kGroups; ++g)
    {
        snprintf(name, sizeof(name), "Group%02d", g);
        groups.push_back(std::make_unique<Object>(name));
        root.AttachChild(groups.back().get());
        D3DXMATRIX turn, place;
        D3DXMatrixRotationZ(&turn, Random(0, 6.28f));
        D3DXMatrixTranslation(&place, Random(-2000, 2000), Random(-2000, 2000), Random(-200, 200));
        groups.back()->SetLocalMatrix(turn * place);
        for (int i = 0; i < kObjectsPerGroup; ++i)
        {
            snprintf(name, sizeof(name), i % 10 == 0 ? "bb_Plant%02d_%02d" : "Rock%02d_%02d", g, i);
            objects.push_back(std::make_unique<BenchObject>(name));
            BenchObject* pObject = objects.back().get();
            groups.back()->AttachChild(pObject);
            pObject->SetLocalPosition(D3DXVECTOR3(Random(-100, 100), Random(-100, 100), Random(-20, 20)));
            if (i % 10 == 0)
                pObject->SetBillboard();
            for (int p = 0; p < kPartsPerObject; ++p)
                pObject->m_Parts.push_back(
                    std::make_unique<BenchPart>(pObject, p, rand() % 10 == 0, rand() % kBuffers));
            queue.AddObject(pObject);
            if (static_cast<int>(objects.size()) % (kGroups * kObjectsPerGroup / kOccluders) == 0)
                occluders.AddOccluder(pObject, D3DXVECTOR3(-50, -50, 0), D3DXVECTOR3(50, 50, 0));
        }
    }
    Object::SetCamera(&camera);

    double hierarchy = 0, culling = 0, sorting = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const float angle = frame * 0.01f;
        camera.SetLocalPosition(D3DXVECTOR3(1500 * cosf(angle), 1500 * sinf(angle), 100));
        const double start = Now();
        root.UpdateHierarchy();
        const double updated = Now();
        camera.Activate();
        occluders.Update(&camera);
        const double culled = Now();
        queue.Sort();
        const double sorted = Now();
        hierarchy += updated - start;
        culling += culled - updated;
        sorting += sorted - culled;
    }
    const int count = kGroups * kObjectsPerGroup;
    printf("Scene graph: %d objects (%d billboards), %d render parts, %d occluders, %d frames\n", count, count / 10,
           count * kPartsPerObject, kOccluders, kFrames);
    printf("  hierarchy update   %8.3f ms/frame\n", hierarchy * 1000 / kFrames);
    printf("  camera + occluders %8.3f ms/frame\n", culling * 1000 / kFrames);
    printf("  render queue sort  %8.3f ms/frame\n", sorting * 1000 / kFrames);
    GetRenderDevice()->SetDevice(nullptr);
    return 0;
}
