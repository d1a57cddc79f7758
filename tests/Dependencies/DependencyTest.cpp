// Uses each cross-built library once, so a broken dependency build fails here
// rather than deep inside a subsystem's tests.
#include "DependencyCheck.pb.h"

#include <boost/algorithm/string.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <tinyxml.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

// Builds a message with a string, one repeated float and a nested child, serializes it to bytes,
// and parses the bytes back into a fresh message to compare fields.
TEST(Dependencies, ProtobufRoundTrip)
{
    DependencyCheck::Item item;
    item.set_name("root");
    item.add_values(1.5f);
    item.mutable_child()->set_name("leaf");
    std::string bytes;
    ASSERT_TRUE(item.SerializeToString(&bytes));

    DependencyCheck::Item back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(back.child().name(), "leaf");
    EXPECT_FLOAT_EQ(back.values(0), 1.5f);
    // Dropping the last two bytes must make parsing fail, so the parser checks the encoded lengths
    // instead of accepting whatever prefix it can read.
    EXPECT_FALSE(back.ParseFromString(bytes.substr(0, bytes.size() - 2)));
}

TEST(Dependencies, LuaJitRunsChunk)
{
    lua_State* L = luaL_newstate();
    // Without the standard libraries the chunk's global string table would be nil, so string.rep
    // would fail.
    luaL_openlibs(L);
    // The chunk evaluates to "ababab" .. 3; Lua turns the length 3 into the text "3", giving
    // "ababab3". A zero result means the chunk ran, and its return value is left on top of the
    // stack at index -1.
    ASSERT_EQ(luaL_dostring(L, "return string.rep('ab', 3) .. #{1, 2, 3}"), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "ababab3");
    lua_close(L);
}

TEST(Dependencies, XmlParsers)
{
    // Both parsers read the same text: TinyXML is checked on the first item's attribute "a", and
    // pugixml on the last item's text, read as the integer 2.
    const char* text = "<doc><item name=\"a\">1</item><item name=\"b\">2</item></doc>";
    TiXmlDocument tiny;
    tiny.Parse(text);
    ASSERT_FALSE(tiny.Error());
    EXPECT_STREQ(tiny.RootElement()->FirstChildElement("item")->Attribute("name"), "a");

    pugi::xml_document pugiDoc;
    ASSERT_TRUE(pugiDoc.load_string(text));
    EXPECT_EQ(pugiDoc.child("doc").last_child().text().as_int(), 2);
}

TEST(Dependencies, HeaderOnlyLibraries)
{
    std::vector<std::string> parts;
    // Splitting "a.b.c" on '.' gives "a", "b" and "c".
    boost::split(parts, "a.b.c", boost::is_any_of("."));
    EXPECT_EQ(parts.size(), 3u);
    auto json = nlohmann::json::parse(R"({"mix": [1, 2]})");
    EXPECT_EQ(json["mix"][1].get<int>(), 2);
}

namespace
{
// Encodes half a second of a 440 Hz tone as Ogg Vorbis in memory.
std::vector<char> EncodeTone()
{
    const int rate = 22050;
    vorbis_info info;
    vorbis_info_init(&info);
    // Sets up mono encoding at 22050 Hz with variable bitrate quality 0.3; a nonzero result fails
    // the test but encoding continues.
    EXPECT_EQ(vorbis_encode_init_vbr(&info, 1, rate, 0.3f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::vector<char> out;
    // An Ogg byte stream is each page's header followed by its body, so pages are appended in that
    // order.
    auto appendPage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // The three Vorbis header packets must come first, and flushing forces them onto their own
    // pages before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        appendPage(page);

    // 22050 / 2 = 11025 mono frames of a 440 Hz sine at half amplitude.
    const int frames = rate / 2;
    float** buffer = vorbis_analysis_buffer(&dsp, frames);
    for (int i = 0; i < frames; ++i)
        buffer[0][i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / rate);
    vorbis_analysis_wrote(&dsp, frames);
    // A write of zero frames marks the end of input, so blockout drains every remaining block.
    vorbis_analysis_wrote(&dsp, 0);

    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet))
        {
            ogg_stream_packetin(&stream, &packet);
            // pageout only yields full pages; the flush after the loop writes out the last partial
            // page.
            while (ogg_stream_pageout(&stream, &page))
                appendPage(page);
        }
    }
    while (ogg_stream_flush(&stream, &page))
        appendPage(page);

    // State is cleared in reverse order of its initialisation.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

struct MemoryFile
{
    const std::vector<char>* data;
    size_t pos;
};

size_t ReadMemory(void* dest, size_t size, size_t count, void* source)
{
    auto* file = static_cast<MemoryFile*>(source);
    // Copies at most the bytes left after pos; at the end it copies nothing and returns 0, which
    // vorbisfile reads as end of stream.
    size_t bytes = std::min(size * count, file->data->size() - file->pos);
    memcpy(dest, file->data->data() + file->pos, bytes);
    file->pos += bytes;
    // Returns whole elements read; a size of 0 returns 0 rather than dividing by zero.
    return size ? bytes / size : 0;
}
}

TEST(Dependencies, OggVorbisDecodesGeneratedTone)
{
    std::vector<char> encoded = EncodeTone();
    ASSERT_GT(encoded.size(), 100u);

    MemoryFile file{&encoded, 0};
    // Only the read callback is given; with a null seek callback vorbisfile treats the stream as
    // unseekable.
    ov_callbacks callbacks = {ReadMemory, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    ASSERT_EQ(ov_open_callbacks(&file, &vf, nullptr, 0, callbacks), 0);
    EXPECT_EQ(ov_info(&vf, -1)->rate, 22050);

    char pcm[4096];
    long total = 0;
    int section = 0;
    long got;
    // Asks for little-endian, 16-bit, signed samples; ov_read returns bytes, so total / 2 counts
    // mono samples and should equal the 11025 frames encoded.
    while ((got = ov_read(&vf, pcm, sizeof(pcm), 0, 2, 1, &section)) > 0)
        total += got;
    ov_clear(&vf);
    EXPECT_EQ(total / 2, 22050 / 2);
}

TEST(Dependencies, CurlHasSchannelAndSmtp)
{
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    // Setting the URL only stores it; no connection is made to port 1.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, "smtps://127.0.0.1:1"), CURLE_OK);
    curl_easy_cleanup(curl);

    curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // The TLS backend name must mention Schannel, and the protocol list, which ends in a null
    // pointer, must include smtps.
    EXPECT_NE(std::string(info->ssl_version).find("Schannel"), std::string::npos);
    bool smtp = false;
    for (const char* const* protocol = info->protocols; *protocol; ++protocol)
        smtp = smtp || std::string(*protocol) == "smtps";
    EXPECT_TRUE(smtp);
    curl_global_cleanup();
}
