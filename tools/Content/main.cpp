// Writes the world's program data into a folder:
//
//   content <folder>                  the scene files, textures and pictures
//   content --preview <file.png>      a contact sheet of all of it
//
// Everything comes from fixed seeds: two runs give the same bytes.

#include "ContactSheet.h"
#include "ContentTextures.h"
#include "FloorScene.h"
#include "ImageFiles.h"
#include "OceanScene.h"
#include "Pictures.h"
#include "SkinTextures.h"
#include "UnitsScene.h"
#include "WaterTextures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>

namespace
{
// Joins the folder and name with "/" and truncates any existing file. Returns false after printing
// the path if opening, writing or closing failed.
bool WriteFile(const std::string& folder, const std::string& name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checks the stream after close, so a failure at open (which makes the later write fail),
    // during the write or at close is caught here.
    if (!file)
    {
        std::fprintf(stderr, "content: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Runs build on a fresh writer and returns the serialised bytes, so each scene gets its own
// writer.
template <class BuildF>
std::string Scene(BuildF&& build)
{
    CSceneWriter writer;
    build(writer);
    return writer.Serialize();
}

// Returns 0 only when every file was written and 1 otherwise. It still tries every file after a
// failure.
int WriteAll(const std::string& folder)
{
    // The three scenes are independent: build them side by side.
    auto ocean = std::async(std::launch::async,
                            [] { return Scene([](CSceneWriter& w) { BuildOceanScene(w, OceanTextures()); }); });
    auto floor = std::async(std::launch::async,
                            [] { return Scene([](CSceneWriter& w) { BuildFloorScene(w, FloorTextures()); }); });
    // The units scene is built on this thread while the other two run. Its textures are kept for
    // the loading and preview pictures below.
    const std::vector<NamedTexture> units = UnitTextures();
    const std::string unitsScene = Scene([&](CSceneWriter& w) { BuildUnitsScene(w, units); });

    CImage environment[6], specular[6];
    MakeEnvironmentCube(environment);
    MakeSpecularCube(specular);
    const std::vector<NamedTexture> floorTextures = FloorTextures();

    // Every later line puts WriteFile before "&& ok" so the write always runs; with ok first, one
    // failure would skip every file after it.
    bool ok = WriteFile(folder, "Units.SSS", unitsScene);
    ok = WriteFile(folder, "Bump.dds", EncodeDds(MakeWaterBump(), false, true)) && ok;
    ok = WriteFile(folder, "Environment.dds", EncodeDdsCube(environment, true)) && ok;
    ok = WriteFile(folder, "Specular.dds", EncodeDdsCube(specular, true)) && ok;
    ok = WriteFile(folder, "Plankton01.tga", EncodeTga(MakePlankton(), true)) && ok;
    ok = WriteFile(folder, "enter.jpg", EncodeJpeg(MakeEnterSprite(false), 92)) && ok;
    ok = WriteFile(folder, "mouse.jpg", EncodeJpeg(MakeMouseSprite(false), 92)) && ok;
    ok = WriteFile(folder, "enter.tga", EncodeTga(MakeEnterSprite(true), true)) && ok;
    ok = WriteFile(folder, "mouse.tga", EncodeTga(MakeMouseSprite(true), true)) && ok;
    ok = WriteFile(folder, "Loading.jpg", EncodeJpeg(RenderUnderwaterView(480, 480, units, floorTextures), 90)) && ok;
    ok = WriteFile(folder, "Preview.jpg", EncodeJpeg(RenderUnderwaterView(152, 112, units, floorTextures), 88)) && ok;
    // get() waits for the background build and rethrows any exception it raised. The two scenes
    // are written last so that their building overlaps the work above.
    ok = WriteFile(folder, "Ocean.SSS", ocean.get()) && ok;
    ok = WriteFile(folder, "Ocean_floor.SSS", floor.get()) && ok;
    return ok ? 0 : 1;
}

// Lays every generated image onto a 1400-wide sheet, passing each picture's shown width to Add.
// Returns 0 if the PNG was written, otherwise 1.
int WritePreview(const std::string& path)
{
    const std::vector<NamedTexture> ocean = OceanTextures();
    const std::vector<NamedTexture> floor = FloorTextures();
    const std::vector<NamedTexture> units = UnitTextures();

    CContactSheet sheet(1400);
    sheet.Add(RenderUnderwaterView(680, 510, units, floor), 680);
    sheet.Add(RenderVelunar(680, 510, units[0].image, false), 680);
    for (int skin = 0; skin < kVelunarSkins; ++skin)
        sheet.Add(RenderVelunar(452, 339, units[skin * 2].image, true), 452);
    for (int kind = 0; kind < kFishKinds; ++kind)
        sheet.Add(RenderFish(256, 192, kind, units[kVelunarSkins * 2 + kind * 2].image), 256);
    CImage environment[6], specular[6];
    MakeEnvironmentCube(environment);
    MakeSpecularCube(specular);
    sheet.AddCube(environment, 64);
    sheet.AddCube(specular, 64);
    sheet.Add(MakeWaterBump(), 160);
    for (const auto* list : {&ocean, &floor, &units})
        for (const NamedTexture& texture : *list)
            sheet.Add(texture.image, texture.name.rfind("Caustic", 0) == 0 ? 96 : 160);
    sheet.Add(MakePlankton(), 64);
    for (bool alpha : {false, true})
    {
        sheet.Add(MakeEnterSprite(alpha), 64);
        sheet.Add(MakeMouseSprite(alpha), 64);
    }
    sheet.Add(RenderUnderwaterView(152, 112, units, floor), 152);
    return WritePng(sheet.Result(), path) ? 0 : 1;
}
}

// Exits with 2 on a usage error; other exit codes come from the mode that ran.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--preview") == 0)
        return WritePreview(argv[2]);
    if (argc == 2)
        return WriteAll(argv[1]);
    std::fprintf(stderr, "usage: content <folder> | content --preview <file.png>\n");
    return 2;
}
