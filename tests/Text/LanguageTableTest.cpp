/*
 * Tests LanguageTable against an inline XML document and against the built-in table. They cover
 * which language and block are current after loading, exact-match selection, and lookups through
 * TryTranslate, TranslateW and TranslateA. They also check the failure paths: bad documents,
 * failed reloads and text cut inside a UTF-8 sequence. LogCapture checks that a failed lookup logs
 * one line, and only in those cases. The last tests cover Init reading a disk file, the
 * process-wide table behind TranslateString, and TranslateWindow.
 */
#include "Text/LanguageTable.h"

#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Two languages of different code pages, two blocks, and the irregular
// cases: a Var without a German String, a Var whose key repeats, a String
// given twice for one language.
const char* const kDocument = u8R"(<?xml version="1.0" encoding="utf-8"?>
<Root>
  <Languages>
    <Language Tag="ru" Codepage="1251" Name="Русский"/>
    <Language Tag="en" Codepage="1252" Name="English"/>
    <Language Tag="de" Codepage="1252" Name="Deutsch"/>
    <Language Name="Untagged"/>
    <Language Tag="xx" Codepage="abc" Name="Broken"/>
  </Languages>
  <TextBlock Tag="First">
    <Var Tag="Cancel">
      <String Lang="ru" Text="Отмена"/>
      <String Lang="en" Text="Cancel"/>
      <String Lang="de" Text="Abbrechen"/>
    </Var>
  </TextBlock>
  <TextBlock Tag="Second">
    <Var Tag="Start">
      <String Lang="ru" Text="Запуск"/>
      <String Lang="en" Text="Start"/>
      <String Lang="de" Text="Starten"/>
      <String Lang="de" Text="Los"/>
    </Var>
    <Var Tag="Two&#xa;lines">
      <String Lang="ru" Text="Две&#xa;строки"/>
      <String Lang="en" Text="Two&#xa;lines"/>
    </Var>
    <Var Tag="Two&#xa;lines">
      <String Lang="de" Text="Zwei&#xa;Zeilen"/>
    </Var>
    <Var Tag="Größe">
      <String Lang="en" Text="Size"/>
    </Var>
  </TextBlock>
</Root>)";

// Each test gets a freshly loaded table; EXPECT_TRUE in the constructor records a failed load but
// lets the test go on.
struct LoadedTable : LanguageTable
{
    LoadedTable() { EXPECT_TRUE(LoadFromText(kDocument)); }
};
} // namespace

TEST(LanguageTable, LoadingSelectsTheFirstLanguageAndBlock)
{
    LoadedTable table;
    // LoadFromText makes the document's first Language current, here "ru".
    EXPECT_EQ(table.GetLanguageTag(), "ru");
    EXPECT_EQ(table.GetLanguageName(), u8"Русский");
    EXPECT_EQ(table.GetCodepage(), 1251u);
    std::string out;
    EXPECT_TRUE(table.TryTranslate("Cancel", &out)); // the first block is current
    EXPECT_EQ(out, "\xCE\xF2\xEC\xE5\xED\xE0");      // "Отмена" in Windows-1251

    // The "xx" entry has a non-numeric Codepage, yet it can still be selected; its code page then
    // reads as 0.
    EXPECT_TRUE(table.SelectLanguage("xx"));
    EXPECT_EQ(table.GetCodepage(), 0u);
}

TEST(LanguageTable, SelectionIsExactAndKeepsTheOldChoiceOnFailure)
{
    LoadedTable table;
    ASSERT_TRUE(table.SelectLanguage("de"));
    // Tag matching is case-sensitive, and a failed selection leaves "de" current.
    EXPECT_FALSE(table.SelectLanguage("DE"));
    EXPECT_FALSE(table.SelectLanguage(""));
    EXPECT_EQ(table.GetLanguageTag(), "de");
    // Block tags are matched case-sensitively as well.
    EXPECT_FALSE(table.SelectTextBlock("second"));
    EXPECT_TRUE(table.SelectTextBlock("Second"));
    // Of two Strings of one language the lookup takes the later, the wide
    // and code-page translations the first.
    std::string out;
    EXPECT_TRUE(table.TryTranslate("Start", &out));
    EXPECT_EQ(out, "Los");
    EXPECT_EQ(table.TranslateW("Start"), L"Starten");
    EXPECT_EQ(table.TranslateA("Start"), "Starten");
}

TEST(LanguageTable, Lookups)
{
    struct Case
    {
        const char* language;
        const char* key;
        bool found;
        const char* result;
    };
    // When found is false, TryTranslate is expected to leave the key itself in out.
    const Case cases[] = {
        {"ru", "Start", true, "\xC7\xE0\xEF\xF3\xF1\xEA"},
        {"de", "Start", true, "Los"},
        {"en", "Start", true, "Start"},
        {"de", "Start ", false, "Start "}, // no trimming
        {"de", "start", false, "start"},
        {"de", "Cancel", false, "Cancel"}, // another block's key
        // A Var without the language does not end the search: a later Var
        // of the same key has it.
        {"de", "Two\nlines", true, "Zwei\nZeilen"},
        {"ru", "Two\nlines", true, "\xC4\xE2\xE5\n\xF1\xF2\xF0\xEE\xEA\xE8"},
    };
    LoadedTable table;
    ASSERT_TRUE(table.SelectTextBlock("Second"));
    for (const Case& c : cases)
    {
        ASSERT_TRUE(table.SelectLanguage(c.language));
        // A new capture for each case, so the log holds only this lookup's output.
        LogCapture log;
        std::string out;
        EXPECT_EQ(table.TryTranslate(c.key, &out), c.found) << c.language << " " << c.key;
        EXPECT_EQ(out, c.result) << c.language << " " << c.key;
        // Each failed lookup writes exactly this line; a successful one writes nothing.
        EXPECT_EQ(log.Contains("Can't translate string \"" + std::string(c.key) + "\"\n"), !c.found) << c.key;
    }
}

TEST(LanguageTable, AnAnsiKeyIsMatchedAsUtf8)
{
    char key[16] = {};
    BOOL lossy = FALSE;
    // Converts the wide key into the system ANSI code page; lossy is set if any character has no
    // mapping there.
    WideCharToMultiByte(CP_ACP, 0, L"Gr\u00f6\u00dfe", -1, key, sizeof(key), nullptr, &lossy);
    if (lossy)
        GTEST_SKIP() << "the system code page has no letters for the key";
    LoadedTable table;
    ASSERT_TRUE(table.SelectTextBlock("Second"));
    ASSERT_TRUE(table.SelectLanguage("en"));
    std::string out;
    EXPECT_TRUE(table.TryTranslate(key, &out));
    EXPECT_EQ(out, "Size");
}

TEST(LanguageTable, WideAndCodePageLookups)
{
    LoadedTable table;
    ASSERT_TRUE(table.SelectTextBlock("Second"));
    EXPECT_EQ(table.TranslateW("Start"), L"\u0417\u0430\u043f\u0443\u0441\u043a");
    EXPECT_EQ(table.TranslateA("Start"), "\xC7\xE0\xEF\xF3\xF1\xEA");
    // A missing key gives the fixed text "translate me!" in both the wide and the narrow form.
    EXPECT_EQ(table.TranslateW("Nothing"), L"translate me!");
    EXPECT_EQ(table.TranslateA("Nothing"), "translate me!");
    ASSERT_TRUE(table.SelectLanguage("de"));
    // The literal is split so the hex escape does not take the following "e" as another hex digit.
    EXPECT_EQ(table.TranslateW("Gr\xC3\xB6\xC3\x9F"
                               "e"),
              L"translate me!"); // no German String
}

TEST(LanguageTable, WithoutADocumentNothingIsTranslatedOrLogged)
{
    // Each of these documents must leave the table with no languages loaded.
    const char* const badDocuments[] = {
        "",
        "<Root><Languages>",                                          // does not parse
        "<Other><Languages><Language Tag='en'/></Languages></Other>", // no Root
        "<Root><Languages/></Root>",                                  // no Language
    };
    for (const char* document : badDocuments)
    {
        LanguageTable table;
        EXPECT_FALSE(table.LoadFromText(document)) << document;
        EXPECT_FALSE(table.SelectLanguage("en"));
        LogCapture log;
        std::string out;
        EXPECT_FALSE(table.TryTranslate("Start", &out));
        EXPECT_EQ(out, "Start");
        // With nothing loaded, even a failed lookup logs nothing, unlike the cases in Lookups.
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(table.TranslateW("Start"), L"translate me!");
        EXPECT_EQ(table.GetLanguageTag(), "");
        EXPECT_EQ(table.GetCodepage(), 0u);
    }
}

TEST(LanguageTable, AFailedLoadKeepsWhatTheTableHad)
{
    LoadedTable table;
    ASSERT_TRUE(table.SelectLanguage("de"));
    EXPECT_FALSE(table.LoadFromText("<Root>"));
    // A failed load by resource also keeps the earlier document and the selected language.
    EXPECT_FALSE(table.Load("", 4242)); // no such resource
    EXPECT_EQ(table.GetLanguageTag(), "de");
    EXPECT_EQ(table.TranslateA("Cancel"), "Abbrechen");
}

// The XML library steps over a whole UTF-8 sequence as its lead byte
// announces: a text cut inside one must not be read past its end. Here the
// bytes after the text's end in its buffer would close the document.
TEST(LanguageTable, ATextCutInsideAMultiByteSequenceIsReadNoFurther)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<Root><Languages><Language Tag=\"en\"/></Languages><TextBlock Tag=\"Seen\"/>";
    const struct
    {
        const char* tail;
        const char* after; // what the buffer holds past the text's end
    } cases[] = {
        {"\xf0", "   <TextBlock Tag=\"Hidden\"/></Root>"},
        {"A\xe0", "   <TextBlock Tag=\"Hidden\"/></Root>"},
        {"<Var Tag=\"\xef", "   \"/><TextBlock Tag=\"Hidden\"/></Root>"},
    };
    for (const auto& c : cases)
    {
        std::string buffer = text + c.tail;
        const size_t length = buffer.size();
        buffer += c.after;
        buffer.resize(length); // the bytes stay in the buffer, after a zero
        LanguageTable table;
        // The text ends before </Root>, so the load must fail.
        EXPECT_FALSE(table.LoadFromText(buffer)) << c.tail;
        // "Hidden" could be found only if the parser had read the bytes after the zero.
        EXPECT_FALSE(table.SelectTextBlock("Hidden")) << c.tail;
    }
}

TEST(LanguageTable, ADiskFileIsReadBeforeTheResource)
{
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    const std::string path = std::string(folder) + "LanguageTableTest.xml";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs(kDocument, file);
    fclose(file);

    LanguageTable table;
    table.Init(path);
    // The file is deleted straight after Init, so anything found later must have been read during
    // Init.
    DeleteFileA(path.c_str());
    // Init selects "en" even though the file's first Language is "ru", unlike LoadFromText.
    EXPECT_EQ(table.GetLanguageTag(), "en");
    EXPECT_TRUE(table.SelectTextBlock("First"));
    EXPECT_FALSE(table.SelectTextBlock("Screensaver")); // the built-in document was not read
}

TEST(LanguageTable, BuiltInTableGivesRussianInWindows1251)
{
    LanguageTable table;
    // An empty path leaves only the built-in document to read.
    table.Init("");
    EXPECT_EQ(table.GetLanguageTag(), "en");
    ASSERT_TRUE(table.SelectLanguage("ru"));
    ASSERT_TRUE(table.SelectTextBlock("Screensaver"));
    std::string out;
    ASSERT_TRUE(table.TryTranslate("- Help", &out));
    EXPECT_EQ(out, "- \xD1\xEF\xF0\xE0\xE2\xEA\xE0"); // "- Справка"
    ASSERT_TRUE(table.SelectLanguage("fr"));
    // Split so that \xA7 does not swallow the "a" as another hex digit.
    EXPECT_EQ(table.GetLanguageName(), "Fran\xC3\xA7"
                                       "ais");
    ASSERT_TRUE(table.TryTranslate("Interactive mode", &out));
    EXPECT_EQ(out, "Mode interactif");
}

TEST(LanguageTable, BuiltInTableInEnglishGivesEveryKeyBackUnlogged)
{
    LanguageTable table;
    table.Init("");
    ASSERT_TRUE(table.SelectTextBlock("Screensaver"));
    LogCapture log;
    // In English every key translates to itself, found and with nothing logged.
    for (const char* key : {"- Help", "Loading... %.1i%%", "Wallpaper has been stopped.", "Exit"})
    {
        std::string out;
        EXPECT_TRUE(table.TryTranslate(key, &out)) << key;
        EXPECT_EQ(out, key);
    }
    EXPECT_EQ(log.Text(), "");

    std::string out;
    // This key belongs to the settings block, so it is not found while "Screensaver" is current.
    EXPECT_FALSE(table.TryTranslate("Edit Playlist...", &out)); // the other block's
    EXPECT_TRUE(log.Contains("Can't translate string \"Edit Playlist...\"\n"));
}

// Uses the process-wide table through TranslateString and GetLanguageTable, so the result depends
// on the state that table starts in.
TEST(LanguageTable, ProgramTableStartsInEnglishWithTheFirstBlock)
{
    LogCapture log;
    // Translated at start, before the host selects its block.
    EXPECT_EQ(TranslateString("Can't find the resource file! Please reinstall screensaver."),
              "Can't find the resource file! Please reinstall screensaver.");
    EXPECT_EQ(GetLanguageTable().GetLanguageTag(), "en");
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(TranslateString("No such text"), "No such text");
    EXPECT_TRUE(log.Contains("Can't translate string \"No such text\"\n"));
}

TEST(LanguageTable, TranslateWindowReachesDirectChildrenOnly)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND dialog =
        CreateWindowA("STATIC", "Playlist", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND button = CreateWindowA("BUTTON", "Remove", WS_CHILD, 0, 0, 50, 20, dialog, nullptr, instance, nullptr);
    HWND unknown = CreateWindowA("BUTTON", "Unknown", WS_CHILD, 0, 30, 50, 20, dialog, nullptr, instance, nullptr);
    HWND page = CreateWindowA("STATIC", "", WS_CHILD, 0, 60, 50, 50, dialog, nullptr, instance, nullptr);
    // A grandchild of the dialog: "Cancel" is among the texts that TranslationCoverageTest
    // requires in this block, so if it stays untranslated, that is because of its depth.
    HWND inner = CreateWindowA("BUTTON", "Cancel", WS_CHILD, 0, 0, 50, 20, page, nullptr, instance, nullptr);

    LanguageTable table;
    table.Init("");
    ASSERT_TRUE(table.SelectLanguage("de"));
    ASSERT_TRUE(table.SelectTextBlock("Screensaver Settings Dialog"));
    table.TranslateWindow(dialog);

    auto text = [](HWND window) {
        char buffer[256] = {};
        GetWindowTextA(window, buffer, sizeof(buffer));
        return std::string(buffer);
    };
    EXPECT_EQ(text(dialog), "Wiedergabeliste");
    EXPECT_EQ(text(button), "Entfernen");
    // A control whose text has no Var keeps its text.
    EXPECT_EQ(text(unknown), "Unknown");
    EXPECT_EQ(text(inner), "Cancel");
    // Destroying the top-level window also destroys its child windows.
    DestroyWindow(dialog);
}
