/*
 * Tests ParseSceneFile, which reads a ScenePack::Scene protobuf from a storage file. Files come
 * from a real serialized scene written to disk, or from hand-built wire bytes served from memory
 * through CRepeatingFile. The Key, Varint and Delimited helpers build those bytes, so tests can
 * cover packed and unpacked encodings, unknown fields, truncation, bad keys and the size limit.
 * MakeScene fills every message kind, including required fields that the failure tests then clear
 * one at a time.
 */
#include "RepeatingFile.h"
#include "SceneFormat/ParseSceneFile.h"
#include "Storage/DiskStorage.h"
#include "Storage/MainStorage.h"
#include "TestSupport/TempFolder.h"

#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstring>

using google::protobuf::util::MessageDifferencer;

namespace
{
void SetColor(ScenePack::Color* color, float r, float g, float b, float a)
{
    color->set_r(r);
    color->set_g(g);
    color->set_b(b);
    color->set_a(a);
}

// Fills the 16 values with first, first + 1, …, first + 15, so the last value is first + 15.
void SetMatrix(ScenePack::Matrix* matrix, float first)
{
    for (int i = 0; i < 16; ++i)
        matrix->add_values(first + i);
}

// Gives every object one matrix frame at time 0 and an animation range of 0 to 3200; the caller
// can chain further setters on the returned pointer.
ScenePack::ObjectProperties* SetObject(ScenePack::ObjectProperties* object, const char* name, const char* parent)
{
    object->set_name(name);
    object->set_parentname(parent);
    object->set_animtimestart(0);
    object->set_animtimeend(3200);
    ScenePack::MatrixFrame* frame = object->add_matrixframe();
    frame->set_time(0);
    SetMatrix(frame->mutable_matrix(), 1.0f);
    return object;
}

// Every message kind, with a skinned mesh and the bones it names.
ScenePack::Scene MakeScene()
{
    // The two bones become geometry objects 1 and 2, after the body at index 0, with parents Body
    // and Spine.
    ScenePack::Scene scene;
    ScenePack::TextureImage* image = scene.add_textureimage();
    image->set_name("skin.dds");
    image->set_data(std::string("DDS \0\0\x7f\xff", 8) + std::string(4096, '\x5a'));

    ScenePack::Material* material = scene.add_material();
    material->set_name("Skin");
    SetColor(material->mutable_diffuse(), 0.5f, 0.6f, 0.7f, 1.0f);
    SetColor(material->mutable_ambient(), 0.1f, 0.1f, 0.1f, 1.0f);
    SetColor(material->mutable_specular(), 1.0f, 1.0f, 1.0f, 1.0f);
    SetColor(material->mutable_emissive(), 0.0f, 0.0f, 0.0f, 0.0f);
    material->set_power(24.0f);
    material->set_twosided(true);
    material->set_alpharef(-5);
    material->set_metadata("{\"mix\":\"add\"}");
    ScenePack::TextureMap* map = material->add_texturemap();
    map->set_typename_("Diffuse");
    map->set_addressmodes(3);
    map->set_texcoordchannel(1);
    map->set_width(256);
    map->set_height(128);
    map->add_texture("skin.dds");
    map->add_texture("caustic01.dds");
    map->set_metadata("{}");

    ScenePack::GeomObject* body = scene.add_geomobject();
    SetObject(body->mutable_object(), "Body", "Scene Root")->set_metadata("{\"unit\":true}");
    ScenePack::MeshFrame* meshFrame = body->add_meshframe();
    meshFrame->set_time(0);
    ScenePack::Mesh* mesh = meshFrame->add_mesh();
    mesh->set_materialname("Skin");
    mesh->set_vertexformat(4380);
    mesh->set_numvertices(3);
    mesh->set_vertices(std::string(3 * 48, '\x01'));
    mesh->set_numindices(3);
    mesh->set_indices(std::string("\0\0\1\0\2\0", 6));
    mesh->set_metadata("{}");
    for (int i = 0; i < 2; ++i)
    {
        ScenePack::Bone* bone = mesh->add_bone();
        bone->set_name(i == 0 ? "Spine" : "Tail");
        bone->set_index(i);
        SetObject(scene.add_geomobject()->mutable_object(), bone->name().c_str(), i == 0 ? "Body" : "Spine");
    }
    // A second mesh with zero vertices, but its vertices field is still set, since a test clears
    // it on purpose.
    ScenePack::Mesh* plain = meshFrame->add_mesh();
    plain->set_numvertices(0);
    plain->set_vertices("");

    ScenePack::Light* light = scene.add_light();
    SetObject(light->mutable_object(), "Sun", "Scene Root");
    light->set_type(ScenePack::Light::SPOT);
    SetColor(light->mutable_diffuse(), 1.0f, 0.9f, 0.8f, 1.0f);
    SetColor(light->mutable_specular(), 1.0f, 1.0f, 1.0f, 1.0f);
    SetColor(light->mutable_ambient(), 0.0f, 0.0f, 0.2f, 1.0f);
    light->set_range(500.0f);
    light->set_falloff(1.0f);
    light->set_attenconst(1.0f);
    light->set_attenlinear(0.01f);
    light->set_attenquad(0.001f);
    light->set_theta(0.5f);
    light->set_phi(1.2f);
    light->add_excludedobject("Body");

    ScenePack::Camera* camera = scene.add_camera();
    SetObject(camera->mutable_object(), "Camera01", "Scene Root");
    SetMatrix(camera->mutable_projectionmatrix(), -8.0f);

    ScenePack::Environment* environment = scene.mutable_environment();
    SetColor(environment->mutable_ambient(), 0.2f, 0.3f, 0.4f, 1.0f);
    environment->add_ambientexcludedobject("Sun");
    scene.set_metadata("{\"version\":1}");
    return scene;
}

// The wire encoding of a field's key, and of a length-delimited field.
std::string Key(int number, int wireType)
{
    // A single byte holds the key only while number << 3 | wireType stays below 0x80, that is for
    // field numbers up to 15.
    return std::string(1, static_cast<char>(number << 3 | wireType));
}

// Emits seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
std::string Varint(uint64_t value)
{
    std::string bytes;
    for (; value >= 0x80; value >>= 7)
        bytes += static_cast<char>(0x80 | (value & 0x7f));
    return bytes + static_cast<char>(value);
}

// Wire type 2 is length-delimited: the key, then the payload length as a varint, then the payload.
std::string Delimited(int number, const std::string& payload)
{
    return Key(number, 2) + Varint(payload.size()) + payload;
}

// The whole byte string is served once from memory, with no missing tail.
bool ParseBytes(const std::string& bytes, ScenePack::Scene& scene)
{
    CRepeatingFile file(bytes);
    return ParseSceneFile(&file, scene);
}
}

// Writes the serialized scene to a temp folder, opens it through the main storage, and expects the
// parsed scene to equal the original field for field.
TEST(SceneFile, RoundTripsThroughStorage)
{
    const ScenePack::Scene scene = MakeScene();
    std::string bytes;
    ASSERT_TRUE(scene.SerializeToString(&bytes));
    // Written in field order: the file starts with the first texture image.
    EXPECT_EQ(bytes[0], '\x0a');

    CTempFolder folder;
    folder.Write("Creature.SSS", bytes);
    Storage::CDiskStorage disk;
    disk.SetRoot(folder.Path());
    // The disk storage has to be registered before Open can find the file, and it is removed again
    // once the file is closed.
    GetMainStorage()->AddStorage(&disk, false);
    Storage::IStorageFile* file = GetMainStorage()->Open("Creature.SSS");
    ASSERT_NE(file, nullptr);

    ScenePack::Scene back;
    // Stale content; after the parse, the metadata should equal the file's value.
    back.set_metadata("left from before");
    EXPECT_TRUE(ParseSceneFile(file, back));
    GetMainStorage()->Close(file);
    GetMainStorage()->RemoveStorage(&disk);

    EXPECT_TRUE(MessageDifferencer::Equals(back, scene));
    const ScenePack::Mesh& mesh = back.geomobject(0).meshframe(0).mesh(0);
    ASSERT_EQ(mesh.bone_size(), 2);
    EXPECT_EQ(mesh.bone(1).name(), "Tail");
    EXPECT_EQ(mesh.bone(1).index(), 1);
    EXPECT_EQ(back.geomobject(2).object().parentname(), "Spine");
    // 8 header bytes plus the 4096 filler bytes.
    EXPECT_EQ(back.textureimage(0).data().size(), 4104u);
    // The camera matrix was filled from -8, so value 15 is -8 + 15 = 7.
    EXPECT_EQ(back.camera(0).projectionmatrix().values(15), 7.0f);
    EXPECT_EQ(back.light(0).type(), ScenePack::Light::SPOT);
    // Readers that go by reflection find the schema under its file name.
    EXPECT_EQ(ScenePack::Scene::descriptor()->file()->name(), "Scene.proto");
}

// Zero bytes parse successfully and leave every repeated field empty and no optional field set.
TEST(SceneFile, EmptyFileIsEmptyScene)
{
    ScenePack::Scene scene;
    ASSERT_TRUE(ParseBytes("", scene));
    EXPECT_EQ(scene.textureimage_size() + scene.material_size() + scene.geomobject_size() + scene.light_size() +
                  scene.camera_size(),
              0);
    EXPECT_FALSE(scene.has_environment());
    EXPECT_FALSE(scene.has_metadata());
}

// SerializePartialAsString writes scenes that lack a required field; parsing such bytes must then
// fail.
TEST(SceneFile, MissingRequiredFieldFails)
{
    struct Case
    {
        const char* name;
        void (*remove)(ScenePack::Scene&);
    };
    const Case cases[] = {
        {"material twoSided", [](ScenePack::Scene& s) { s.mutable_material(0)->clear_twosided(); }},
        {"color alpha", [](ScenePack::Scene& s) { s.mutable_environment()->mutable_ambient()->clear_a(); }},
        {"mesh vertices", [](ScenePack::Scene& s) { s.mutable_geomobject(0)->mutable_meshframe(0)->mutable_mesh(1)->clear_vertices(); }},
        {"bone index", [](ScenePack::Scene& s) { s.mutable_geomobject(0)->mutable_meshframe(0)->mutable_mesh(0)->mutable_bone(0)->clear_index(); }},
        {"camera matrix", [](ScenePack::Scene& s) { s.mutable_camera(0)->clear_projectionmatrix(); }},
        {"light type", [](ScenePack::Scene& s) { s.mutable_light(0)->clear_type(); }},
        {"texture image data", [](ScenePack::Scene& s) { s.mutable_textureimage(0)->clear_data(); }},
    };
    for (const Case& c : cases)
    {
        ScenePack::Scene scene = MakeScene();
        c.remove(scene);
        ScenePack::Scene back;
        // The texture image case clears a field that comes before the material in the file, yet
        // the material is still expected to be read.
        EXPECT_FALSE(ParseBytes(scene.SerializePartialAsString(), back)) << c.name;
        // What was read is kept.
        ASSERT_EQ(back.material_size(), 1) << c.name;
        EXPECT_EQ(back.material(0).name(), "Skin") << c.name;
    }
}

TEST(SceneFile, PackedMatrixReadsLikeOneFieldPerValue)
{
    std::string separate, packedValues;
    for (int i = 0; i < 16; ++i)
    {
        float value = 0.25f * i;
        std::string bits(reinterpret_cast<const char*>(&value), 4);
        // Key(1, 5) is 8 | 5 = 13: field 1 as a fixed 32-bit value, once for each of the 16
        // floats.
        separate += Key(1, 5) + bits;
        packedValues += bits;
    }
    ASSERT_EQ(separate[0], 13);
    const std::string packed = Delimited(1, packedValues);
    // Key(1, 2) is 10: field 1 length-delimited, holding all 64 bytes as one packed run.
    ASSERT_EQ(packed[0], 10);

    // A camera object whose only content is the name "Cam".
    const std::string object = Delimited(1, Delimited(1, "Cam"));
    ScenePack::Scene fromSeparate, fromPacked;
    // Camera is scene field 5 and its projection matrix is field 2; the two scenes differ only in
    // how the values are encoded.
    ASSERT_TRUE(ParseBytes(Delimited(5, object + Delimited(2, separate)), fromSeparate));
    ASSERT_TRUE(ParseBytes(Delimited(5, object + Delimited(2, packed)), fromPacked));
    EXPECT_TRUE(MessageDifferencer::Equals(fromSeparate, fromPacked));
    ASSERT_EQ(fromPacked.camera(0).projectionmatrix().values_size(), 16);
    // Value 15 is 0.25 x 15 = 3.75.
    EXPECT_EQ(fromPacked.camera(0).projectionmatrix().values(15), 3.75f);
}

TEST(SceneFile, UnknownLightTypeIsKeptAndFails)
{
    ScenePack::Light light = MakeScene().light(0);
    light.clear_type();
    ScenePack::Scene scene;
    // Appends field 2 as the varint 3, a value the light type enum does not define; light is scene
    // field 4.
    EXPECT_FALSE(ParseBytes(Delimited(4, light.SerializePartialAsString() + Key(2, 0) + '\x03'), scene));
    ASSERT_EQ(scene.light_size(), 1);
    // The undefined value does not set the type, so the required field stays missing and the parse
    // fails.
    EXPECT_FALSE(scene.light(0).has_type());
    const google::protobuf::UnknownFieldSet& unknown =
        scene.light(0).GetReflection()->GetUnknownFields(scene.light(0));
    // The value is kept as exactly one unknown varint field under number 2.
    ASSERT_EQ(unknown.field_count(), 1);
    EXPECT_EQ(unknown.field(0).number(), 2);
    EXPECT_EQ(unknown.field(0).varint(), 3u);
}

TEST(SceneFile, UnknownFieldsAreKeptAndRepeatedOrderHolds)
{
    // Field number 2 of a geometry object is not in the schema.
    const std::string object = Delimited(1, Delimited(1, "Rock"));
    // Field 3 of a geometry object holds a mesh frame whose field 1 is the varint 7, which becomes
    // its time.
    const std::string geom = object + Delimited(2, "old") + Delimited(3, Key(1, 0) + '\x07');
    // Two occurrences of the environment merge; the materials keep file order.
    ScenePack::Scene scene;
    // Geometry objects, scene field 3, come first and last, with the two environments, field 6, in
    // between; the environments' exclusion lists are joined in file order.
    ASSERT_TRUE(ParseBytes(Delimited(3, geom) + Delimited(6, Delimited(2, "A")) + Delimited(6, Delimited(2, "B")) +
                               Delimited(3, Delimited(1, Delimited(1, "Sand"))),
                           scene));
    ASSERT_EQ(scene.geomobject_size(), 2);
    EXPECT_EQ(scene.geomobject(0).object().name(), "Rock");
    EXPECT_EQ(scene.geomobject(0).meshframe(0).time(), 7);
    EXPECT_EQ(scene.geomobject(1).object().name(), "Sand");
    // The unknown field 2 holding "old" is kept on the first geometry object.
    EXPECT_EQ(scene.geomobject(0).GetReflection()->GetUnknownFields(scene.geomobject(0)).field(0).number(), 2);
    ASSERT_EQ(scene.environment().ambientexcludedobject_size(), 2);
    EXPECT_EQ(scene.environment().ambientexcludedobject(1), "B");
}

// A damaged file fails without a crash. A key that would end the parse
// early must not pass off the first part of a file as the whole scene.
TEST(SceneFile, DamagedFileFails)
{
    std::string bytes;
    ASSERT_TRUE(MakeScene().SerializeToString(&bytes));
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Each case either ends inside a field or follows a full scene with bytes that are not a valid
    // key. Zero is not a field number, wire type 4 ends a group that never began, and Key(7, 7) is
    // 63, whose wire type 7 does not exist.
    const Case cases[] = {
        {"cut after the first key", bytes.substr(0, 1)},
        {"cut inside the first length", bytes.substr(0, 2)},
        {"cut inside the texture image", bytes.substr(0, bytes.size() / 2)},
        {"cut inside the last field", bytes.substr(0, bytes.size() - 1)},
        {"length past the end", bytes + Key(7, 2) + Varint(5) + "abc"},
        {"zero key then more fields", bytes + '\0' + Delimited(7, "tail")},
        {"end-group key then more fields", bytes + Key(1, 4) + Delimited(7, "tail")},
        {"invalid wire type", Key(7, 7) + "xx"},
    };
    for (const Case& c : cases)
    {
        ScenePack::Scene scene;
        EXPECT_FALSE(ParseBytes(c.bytes, scene)) << c.name;
    }
}

// Records of 1 MiB, each a whole "metadata" field; a later one replaces the
// one before, so the parse needs little memory however long the file is.
TEST(SceneFile, SizeLimit)
{
    // 1 MiB per record.
    const uint32_t record = 1048576;
    const uint32_t length = record - 4; // key byte and a three-byte length
    const std::string block = Delimited(7, std::string(length, 'm'));
    // Field 7 gives a key byte of 58, and 1048572 needs a three-byte varint, so each record is
    // exactly 1048576 bytes.
    ASSERT_EQ(block.size(), record);

    // Several buffer-sized chunks, records across their borders.
    CRepeatingFile large(block, 25);
    ScenePack::Scene scene;
    // 25 records parse; field 7 keeps only the last one, so the metadata is one record's payload.
    EXPECT_TRUE(ParseSceneFile(&large, scene));
    EXPECT_EQ(scene.metadata().size(), length);

    // Past 640 MiB the parse fails, even where the limit falls between two
    // whole records.
    ASSERT_EQ(MAX_SCENE_FILE_BYTES % record, 0u);
    // One record beyond MAX_SCENE_FILE_BYTES, a whole number of records, so the failure comes from
    // the limit and not from a record cut in half.
    CRepeatingFile oversized(block, MAX_SCENE_FILE_BYTES / record + 1);
    EXPECT_FALSE(ParseSceneFile(&oversized, scene));
}
