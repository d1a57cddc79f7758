// The built-in language table against the texts the programs translate:
// each has a Var in the block that is current when it is translated, with a
// String for every language, in that language's code page, with the same
// format fields as the English text.
#include "Text/CodePageText.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
const char* const kSettingsBlock = "Screensaver Settings Dialog";
const char* const kRuntimeBlock = "Screensaver";
const char* const kLanguages[] = {"ru", "en", "de", "fr"};

// Texts the runtime program translates after its host selected the
// "Screensaver" block and that the sources do not hold yet: the
// interactive-mode texts and the controls help. (Error messages, hotkey
// help and the tray menu are read from the sources.)
const char* const kRuntimeTexts[] = {
    "Interactive mode",
    "- switch to/from",
    "  the interactive mode",
    "- look around",
};

// Texts translated while the document's first block is current: the
// settings program's dialogs and messages, and the runtime program's
// message about a missing resource file, shown before its host selects a
// block.
const char* const kSettingsTexts[] = {
    // Dialog templates.
    "Use desktop settings",
    "Video mode selection",
    "OK",
    "Cancel",
    "Products",
    "Please take a look at our web site for more great 3D screensavers",
    "Options",
    "Exit on mouse move",
    "Visit...",
    "Gamma control: 1.0",
    "Show a blank screen on all monitors",
    "Monitor selection",
    "Monitor aspect ratio:",
    "Widescreen emulation",
    "Sound options",
    "Music volume: 100%",
    "Enable music",
    "Video options",
    "Edit Playlist...",
    "Play my music",
    "Enable sounds",
    "Sounds volume: 100%",
    "Graphics quality: Medium",
    "Animated Wallpaper options",
    "Run at Windows startup",
    "Camera rocking: 100%",
    "Dynamic camera",
    "Static camera",
    "Playlist",
    "Add...",
    "Remove",
    // Texts the dialogs build.
    "Gamma control: %.2f",
    "Graphics quality: %s",
    "Minimal",
    "Low",
    "Middle",
    "High",
    "Maximal",
    "Camera rocking: %.01i%%",
    "Sounds volume: %.01i%%",
    "Music volume: %.01i%%",
    "5:4 (most LCDs 17-19\")",
    "4:3 (CRT, most LCDs 15, 20-21\")",
    "16:9 (widescreen LCDs)",
    "16:10 (most widescreen LCDs)",
    "21:9 (ultra widescreen LCDs)",
    "Autodetect",
    "%s %s Configuration",
    "Multi-monitor: %s master",
    "All supported files",
    "Playlist Files",
    // Messages.
    "Error writing to the system registry. Please NOTE: You need to have sufficient administrative rights to run "
    "this program successfully.",
    "Error!",
    "Can't find the main file! Please reinstall screensaver.",
    "Can't start the screensaver! Error code: %u. Please try to restart your computer.",
    "Can't find the resource file! Please reinstall screensaver.",
};

typedef std::map<std::string, const TiXmlElement*> TVars;

class BuiltInTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HMODULE module = GetModuleHandleA(nullptr);
        HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(111), MAKEINTRESOURCEA(10));
        ASSERT_NE(info, nullptr);
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
        m_Text.assign(data, SizeofResource(module, info));
        m_Document.Parse(m_Text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        ASSERT_FALSE(m_Document.Error()) << m_Document.ErrorDesc();
        const TiXmlElement* root = m_Document.FirstChildElement("Root");
        ASSERT_NE(root, nullptr);
        for (const TiXmlElement* block = root->FirstChildElement("TextBlock"); block;
             block = block->NextSiblingElement("TextBlock"))
        {
            m_BlockOrder.push_back(block->Attribute("Tag"));
            TVars& vars = m_Blocks[block->Attribute("Tag")];
            for (const TiXmlElement* var = block->FirstChildElement("Var"); var; var = var->NextSiblingElement("Var"))
            {
                EXPECT_TRUE(vars.emplace(var->Attribute("Tag"), var).second) << "twice: " << var->Attribute("Tag");
            }
        }
    }

    // Every text the block must hold, as UTF-8 (the program's texts are
    // plain ASCII).
    void ExpectTexts(const char* block, const std::vector<std::string>& texts)
    {
        const TVars& vars = m_Blocks[block];
        for (const std::string& text : texts)
            EXPECT_EQ(vars.count(text), 1u) << "no Var in \"" << block << "\" for \"" << text << "\"";
    }

    std::string m_Text;
    TiXmlDocument m_Document;
    std::vector<std::string> m_BlockOrder;
    std::map<std::string, TVars> m_Blocks;
};

// The printf fields of a text ("%.1i", "%s", "%%"), in order.
std::vector<std::string> FormatFields(const std::string& text)
{
    static const std::regex field("%[-+ #0]*[0-9]*(\\.[0-9]*)?[a-zA-Z%]");
    std::vector<std::string> fields;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), field); it != std::sregex_iterator(); ++it)
        fields.push_back(it->str());
    return fields;
}

std::string Unescape(const std::string& literal)
{
    std::string text;
    for (size_t i = 0; i < literal.size(); ++i)
    {
        if (literal[i] != '\\' || i + 1 == literal.size())
        {
            text += literal[i];
            continue;
        }
        char c = literal[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return text;
}

// The text of a run of adjacent string literals ("a" "b" gives ab).
std::string JoinLiterals(const std::string& run)
{
    static const std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::string text;
    for (auto it = std::sregex_iterator(run.begin(), run.end(), literal); it != std::sregex_iterator(); ++it)
        text += Unescape((*it)[1]);
    return text;
}
} // namespace

TEST_F(BuiltInTable, StartsWithTheSettingsBlockAndHasBothBlocks)
{
    EXPECT_EQ(m_Text.compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 byte-order mark";
    ASSERT_EQ(m_BlockOrder.size(), 2u);
    EXPECT_EQ(m_BlockOrder[0], kSettingsBlock);
    EXPECT_EQ(m_BlockOrder[1], kRuntimeBlock);
}

TEST_F(BuiltInTable, HoldsEveryTextOfThePrograms)
{
    ExpectTexts(kRuntimeBlock, std::vector<std::string>(std::begin(kRuntimeTexts), std::end(kRuntimeTexts)));
    ExpectTexts(kSettingsBlock, std::vector<std::string>(std::begin(kSettingsTexts), std::end(kSettingsTexts)));
}

// Texts in the sources that reach a translation, read from the code itself:
// Translate("...") goes through the host's "Screensaver" block,
// TranslateString("...") through the first block; the host also translates
// its tray notices, the texts of the tray menu's items, the help of its
// hotkey rows and the start-up error messages marked for translation.
TEST_F(BuiltInTable, HoldsEveryLiteralTheSourcesTranslate)
{
    namespace fs = std::filesystem;
    const fs::path sources(VELUNARS_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(sources)) << VELUNARS_SOURCE_DIR;
    // A run of adjacent string literals, as one text.
    const std::string literals = "((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)";
    const std::regex settingsCall("\\bTranslateString\\s*\\(\\s*" + literals + "\\)");
    const std::regex runtimeForms[] = {
        std::regex("\\b(?:Translate|ShowTrayNotice)\\s*\\(\\s*" + literals + "[,)]"),
        // Tray menu items: {kTrayStart, "Start", ...}.
        std::regex("\\{\\s*kTray\\w+\\s*,\\s*" + literals + ","),
        // Hotkey rows: {"F1", VK_F1, "- Help"}.
        std::regex("\\{\\s*\"[^\"]*\"\\s*,\\s*[\\w']+\\s*,\\s*" + literals + "\\}"),
        // Start-up errors marked for translation: {code, "text", true}.
        std::regex("\\{[^{}\"]*,\\s*" + literals + ",\\s*true\\s*\\}"),
    };
    std::vector<std::string> runtime, settings;
    auto collect = [](const std::string& code, const std::regex& form, std::vector<std::string>& texts) {
        for (auto it = std::sregex_iterator(code.begin(), code.end(), form); it != std::sregex_iterator(); ++it)
            texts.push_back(JoinLiterals((*it)[1]));
    };
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources))
    {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::ifstream file(entry.path());
        const std::string code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        collect(code, settingsCall, settings);
        for (const std::regex& form : runtimeForms)
            collect(code, form, runtime);
    }
    // Each form must find what the sources are known to hold.
    for (const char* known :
         {"Settings...", "- Show FPS", "Not enough memory.", "Wallpaper has been stopped.", "Loading... %.1i%%"})
    {
        EXPECT_NE(std::find(runtime.begin(), runtime.end(), known), runtime.end()) << known;
    }
    EXPECT_NE(std::find(runtime.begin(), runtime.end(),
                        "Could not find any compatible Direct3D devices.\nPlease refer to the program's help page."),
              runtime.end());
    EXPECT_FALSE(settings.empty());
    ExpectTexts(kRuntimeBlock, runtime);
    ExpectTexts(kSettingsBlock, settings);
}

TEST_F(BuiltInTable, EveryVarHasFourFittingStrings)
{
    for (const auto& block : m_Blocks)
    {
        for (const auto& var : block.second)
        {
            const std::string& key = var.first;
            std::vector<const TiXmlElement*> strings;
            for (const TiXmlElement* s = var.second->FirstChildElement("String"); s;
                 s = s->NextSiblingElement("String"))
                strings.push_back(s);
            ASSERT_EQ(strings.size(), 4u) << key;
            for (size_t i = 0; i < 4; ++i)
            {
                const std::string language = kLanguages[i];
                ASSERT_STREQ(strings[i]->Attribute("Lang"), kLanguages[i]) << key;
                const char* text = strings[i]->Attribute("Text");
                ASSERT_NE(text, nullptr) << key;
                ASSERT_NE(*text, '\0') << key << " " << language;
                if (language == "en")
                {
                    EXPECT_EQ(text, key);
                }
                EXPECT_EQ(FormatFields(text), FormatFields(key)) << key << " " << language;

                const unsigned codePage = language == "ru" ? 1251 : 1252;
                BOOL lossy = FALSE;
                const std::wstring wide = Utf8ToWide(text);
                char bytes[512];
                WideCharToMultiByte(codePage, 0, wide.c_str(), -1, bytes, sizeof(bytes), nullptr, &lossy);
                EXPECT_FALSE(lossy) << key << " " << language << ": not in code page " << codePage;

                // The runtime draws its texts with the bitmap fonts, which
                // have glyphs for 0x20..0x7E and 0xC0..0xFF only.
                if (block.first != kRuntimeBlock)
                    continue;
                for (unsigned char c : Utf8ToCodepage(text, codePage))
                {
                    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E) || c >= 0xC0)
                        << key << " " << language << ": no glyph for byte " << unsigned(c);
                }
            }
        }
    }
}
