/*
 * Holds translations read from XML documents, loaded from a file or, failing that, from a resource
 * in the running module. Each document is kept in m_Documents while m_Languages and m_TextBlocks
 * hold element pointers into it, so the documents must live as long as the lists. A current
 * language and a current text block, iterators into those lists, decide which Var and String
 * elements a lookup reads; end() means none is selected. GetLanguageTable gives one shared table,
 * loaded once with English selected.
 */
#include "Text/LanguageTable.h"

#include "Text/CodePageText.h"
#include "Effects/XmlText.h"
#include "Platform/LogFile.h"

#include <tinyxml.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
const char* const kDocumentName = "Languages.xml";

// A missing attribute reads as an empty string, the same as an empty one.
std::string GetAttribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// Returns false when the resource is missing, cannot be locked or is empty; otherwise text gets a
// copy of its bytes.
bool ReadResource(int resourceId, std::string& text)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info)
        return false;
    DWORD size = SizeofResource(module, info);
    HGLOBAL handle = LoadResource(module, info);
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data || size == 0)
        return false;
    text.assign(static_cast<const char*>(data), size);
    return true;
}
} // namespace

// end() marks that no language or text block is selected yet.
LanguageTable::LanguageTable() : m_CurrentLanguage(m_Languages.end()), m_CurrentTextBlock(m_TextBlocks.end())
{
}

LanguageTable::~LanguageTable() = default;

bool LanguageTable::Load(const std::string& fileName, int resourceId)
{
    // The file is used only when a name is given, the file exists and it parses without error;
    // otherwise the resource is read.
    if (!fileName.empty() && GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES)
    {
        auto document = std::make_unique<TiXmlDocument>(kDocumentName);
        if (LoadPaddedXmlFile(*document, fileName, TIXML_ENCODING_UNKNOWN) && !document->Error())
            return AddDocument(std::move(document));
    }
    std::string text;
    if (!ReadResource(resourceId, text))
        return false;
    return LoadFromText(text);
}

bool LanguageTable::LoadFromText(const std::string& text)
{
    auto document = std::make_unique<TiXmlDocument>(kDocumentName);
    ParsePaddedXml(*document, text, TIXML_ENCODING_UNKNOWN);
    // A document with a parse error is dropped and false is returned.
    if (document->Error())
        return false;
    return AddDocument(std::move(document));
}

bool LanguageTable::AddDocument(std::unique_ptr<TiXmlDocument> document)
{
    TiXmlElement* root = document->FirstChildElement("Root");
    TiXmlElement* languages = root ? root->FirstChildElement("Languages") : nullptr;
    TiXmlElement* language = languages ? languages->FirstChildElement("Language") : nullptr;
    // A document needs Root/Languages/Language; one without any Language is rejected even if it
    // has text blocks.
    if (!language)
        return false;

    // Appended lists keep what earlier documents gave; the first new entry
    // of each becomes current.
    auto firstLanguage = m_Languages.insert(m_Languages.end(), language);
    for (language = language->NextSiblingElement("Language"); language;
         language = language->NextSiblingElement("Language"))
        m_Languages.push_back(language);
    m_CurrentLanguage = firstLanguage;

    // The current text block becomes the first block of this document, or end() when it has none.
    m_CurrentTextBlock = m_TextBlocks.end();
    for (TiXmlElement* block = root->FirstChildElement("TextBlock"); block;
         block = block->NextSiblingElement("TextBlock"))
    {
        auto position = m_TextBlocks.insert(m_TextBlocks.end(), block);
        if (m_CurrentTextBlock == m_TextBlocks.end())
            m_CurrentTextBlock = position;
    }
    // Stored last; the element pointers added above point into this document.
    m_Documents.push_back(std::move(document));
    return true;
}

void LanguageTable::Init(const std::string& fileName, int resourceId)
{
    // Emptied before loading so only the new documents count. If no language has the tag "en", the
    // first language of the loaded document stays current.
    m_Languages.clear();
    m_TextBlocks.clear();
    m_Documents.clear();
    m_CurrentLanguage = m_Languages.end();
    m_CurrentTextBlock = m_TextBlocks.end();
    Load(fileName, resourceId);
    SelectLanguage("en");
}

bool LanguageTable::SelectByTag(TElementList& list, TElementList::iterator& current, const std::string& tag)
{
    // The first element whose Tag matches becomes current; with no match, current is left as it
    // was and false is returned.
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        const char* value = (*it)->Attribute("Tag");
        if (value && tag == value)
        {
            current = it;
            return true;
        }
    }
    return false;
}

bool LanguageTable::SelectLanguage(const std::string& tag)
{
    return SelectByTag(m_Languages, m_CurrentLanguage, tag);
}

bool LanguageTable::SelectTextBlock(const std::string& tag)
{
    return SelectByTag(m_TextBlocks, m_CurrentTextBlock, tag);
}

std::string LanguageTable::GetLanguageTag() const
{
    return m_CurrentLanguage == m_Languages.end() ? std::string() : GetAttribute(*m_CurrentLanguage, "Tag");
}

std::string LanguageTable::GetLanguageName() const
{
    return m_CurrentLanguage == m_Languages.end() ? std::string() : GetAttribute(*m_CurrentLanguage, "Name");
}

unsigned LanguageTable::GetCodepage() const
{
    if (m_CurrentLanguage == m_Languages.end())
        return 0;
    // Read as a base-10 number; a missing or non-numeric Codepage gives 0.
    return static_cast<unsigned>(std::strtoul(GetAttribute(*m_CurrentLanguage, "Codepage").c_str(), nullptr, 10));
}

const TiXmlElement* LanguageTable::FindString(const TiXmlElement* var, bool bLast) const
{
    const std::string language = GetLanguageTag();
    const TiXmlElement* found = nullptr;
    // Scans the String children whose Lang equals the current language tag: with bLast false the
    // first one wins, with true the last.
    for (const TiXmlElement* string = var->FirstChildElement("String"); string;
         string = string->NextSiblingElement("String"))
    {
        if (GetAttribute(string, "Lang") != language)
            continue;
        found = string;
        if (!bLast)
            break;
    }
    return found;
}

std::wstring LanguageTable::TranslateW(const std::string& key) const
{
    if (m_CurrentLanguage != m_Languages.end() && m_CurrentTextBlock != m_TextBlocks.end())
    {
        // The first Var of this key that has a String in the current language gives the text,
        // converted from UTF-8 to wide; otherwise the fixed placeholder is returned.
        for (const TiXmlElement* var = (*m_CurrentTextBlock)->FirstChildElement("Var"); var;
             var = var->NextSiblingElement("Var"))
        {
            if (GetAttribute(var, "Tag") != key)
                continue;
            if (const TiXmlElement* string = FindString(var, false))
                return Utf8ToWide(GetAttribute(string, "Text").c_str());
        }
    }
    return L"translate me!";
}

std::string LanguageTable::TranslateA(const std::string& key) const
{
    return WideToCodepage(TranslateW(key), GetCodepage());
}

bool LanguageTable::TryTranslate(const std::string& text, std::string* out) const
{
    *out = text;
    // *out already holds the input, so a failed lookup leaves the caller the original text.
    if (m_CurrentLanguage == m_Languages.end() || m_CurrentTextBlock == m_TextBlocks.end())
        return false;

    // The key is converted from ANSI to UTF-8 before it is compared with Tag attributes.
    const std::string key = AnsiToUtf8(text.c_str());
    for (const TiXmlElement* var = (*m_CurrentTextBlock)->FirstChildElement("Var"); var;
         var = var->NextSiblingElement("Var"))
    {
        if (GetAttribute(var, "Tag") != key)
            continue;
        // A Var without this language counts as no match; a later Var of
        // the same key may still have it. A later String of the same
        // language replaces an earlier one.
        if (const TiXmlElement* string = FindString(var, true))
        {
            *out = Utf8ToCodepage(GetAttribute(string, "Text").c_str(), GetCodepage());
            return true;
        }
    }
    // Logged only when tables are loaded; the early return above logs nothing.
    LogPrintf(&g_MainLog, "Can't translate string \"%s\"\n", text.c_str());
    return false;
}

void LanguageTable::TranslateWindowText(HWND window) const
{
    int length = GetWindowTextLengthA(window);
    // One extra element for the terminator GetWindowTextA writes; the window is changed only when
    // a translation exists.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(window, buffer.data(), length + 1);
    std::string translation;
    if (TryTranslate(buffer.data(), &translation))
        SetWindowTextA(window, translation.c_str());
}

void LanguageTable::TranslateWindow(HWND window) const
{
    TranslateWindowText(window);
    // Covers the window and its direct children, walked from the top of their order; grandchildren
    // are not visited.
    for (HWND child = GetTopWindow(window); child; child = GetWindow(child, GW_HWNDNEXT))
        TranslateWindowText(child);
}

LanguageTable& GetLanguageTable()
{
    // Built here rather than as a global so that no other static object's
    // start-up order matters; destroyed at exit.
    static LanguageTable s_Table;
    // The comma expression runs Init once, on the first call; the empty name skips the file and
    // loads from the resource.
    static const bool s_bLoaded = (s_Table.Init(""), true);
    (void)s_bLoaded;
    return s_Table;
}

std::string TranslateString(const std::string& text)
{
    std::string translation;
    // The result is ignored: translation holds the original text when no match is found.
    GetLanguageTable().TryTranslate(text, &translation);
    return translation;
}
