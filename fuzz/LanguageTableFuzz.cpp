// The language table: any document, then every language it names selected
// with every text block, and the keys it holds translated.
#include "Text/LanguageTable.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    LanguageTable table;
    if (!table.LoadFromText(text))
        return 0;
    table.LoadFromText(text);

    // The tags and keys of the document, read the way the table reads them.
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    const TiXmlElement* root = document.FirstChildElement("Root");
    const TiXmlElement* languages = root ? root->FirstChildElement("Languages") : nullptr;
    for (const TiXmlElement* language = languages ? languages->FirstChildElement("Language") : nullptr; language;
         language = language->NextSiblingElement("Language"))
    {
        const char* tag = language->Attribute("Tag");
        table.SelectLanguage(tag ? tag : "");
        table.GetLanguageName();
        table.GetCodepage();
        for (const TiXmlElement* block = root->FirstChildElement("TextBlock"); block;
             block = block->NextSiblingElement("TextBlock"))
        {
            const char* blockTag = block->Attribute("Tag");
            table.SelectTextBlock(blockTag ? blockTag : "");
            // A few keys a block: each lookup walks the whole block.
            int count = 0;
            for (const TiXmlElement* var = block->FirstChildElement("Var"); var && count < 8;
                 var = var->NextSiblingElement("Var"), ++count)
            {
                const char* key = var->Attribute("Tag");
                table.TranslateA(key ? key : "");
                std::string translation;
                table.TryTranslate(key ? key : "", &translation);
            }
        }
    }
    table.TranslateW("");
    return 0;
}
