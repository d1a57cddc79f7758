#pragma once
// The language table: the program's user texts by their English wording,
// translated per language and handed back in the language's Windows code
// page (1251 for Russian, 1252 for the others), ready for the matching
// bitmap font or a window text.
//
//   GetLanguageTable().SelectLanguage("de");
//   GetLanguageTable().SelectTextBlock("Screensaver Settings Dialog");
//   std::string text = TranslateString("Cancel");
//
// The document ("Languages.xml", UTF-8) holds Language elements (Tag,
// Codepage, Name) and TextBlocks of Vars whose Tag is the English text,
// each with one String (Lang, Text) per language. A text the current block
// does not hold comes back unchanged and is logged; without a document
// nothing is translated and nothing logged. Main thread only.

#include <windows.h>

#include <list>
#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

class LanguageTable
{
public:
    // The built-in document of the runtime program (an RT_RCDATA resource).
    static constexpr int kRuntimeResourceId = 111;

    LanguageTable();
    ~LanguageTable();
    LanguageTable(const LanguageTable&) = delete;
    LanguageTable& operator=(const LanguageTable&) = delete;

    // Reads fileName when that file exists, else the RT_RCDATA resource of
    // the program's own module. On success appends the document's languages
    // and text blocks and makes the first of each current.
    bool Load(const std::string& fileName, int resourceId = kRuntimeResourceId);
    // The same from the bytes of a document in memory.
    bool LoadFromText(const std::string& text);
    // Forgets every document, loads one and selects "en".
    void Init(const std::string& fileName, int resourceId = kRuntimeResourceId);

    // Exact, case-sensitive; false leaves the selection as it was.
    bool SelectLanguage(const std::string& tag);
    bool SelectTextBlock(const std::string& tag);

    std::string GetLanguageTag() const;
    std::string GetLanguageName() const;
    unsigned GetCodepage() const;

    // The current language's text for key; "translate me!" when missing.
    std::wstring TranslateW(const std::string& key) const;
    std::string TranslateA(const std::string& key) const;
    // out = the translation of text (an ANSI string) in the current code
    // page, or text itself when there is none (false).
    bool TryTranslate(const std::string& text, std::string* out) const;
    // The window's own text and its direct children's, in place.
    void TranslateWindow(HWND window) const;

private:
    typedef std::list<TiXmlElement*> TElementList;

    bool AddDocument(std::unique_ptr<TiXmlDocument> document);
    static bool SelectByTag(TElementList& list, TElementList::iterator& current, const std::string& tag);
    void TranslateWindowText(HWND window) const;
    // The first or the last String of the current language in the Var.
    const TiXmlElement* FindString(const TiXmlElement* var, bool bLast) const;

    std::list<std::unique_ptr<TiXmlDocument>> m_Documents;
    TElementList m_Languages;
    TElementList m_TextBlocks;
    TElementList::iterator m_CurrentLanguage;
    TElementList::iterator m_CurrentTextBlock;
};

// The program's table, built at the first call from its built-in document
// with "en" selected. A program whose document is another resource calls
// Init on it before its first translation.
LanguageTable& GetLanguageTable();

// The translation of text on the program's table, or text unchanged.
std::string TranslateString(const std::string& text);
