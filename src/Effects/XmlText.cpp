/*
 * Reads XML from a file or a string into a TinyXML document, padding the text with zero bytes
 * before parsing.
 */
#include "Effects/XmlText.h"

#include <cstdio>
#include <utility>

namespace
{
// Longer than any UTF-8 sequence.
const size_t kTrailingZeros = 8;
}

void ParsePaddedXml(TiXmlDocument& document, std::string text, TiXmlEncoding encoding)
{
    text.append(kTrailingZeros, '\0');
    document.Parse(text.c_str(), nullptr, encoding);
}

bool LoadPaddedXmlFile(TiXmlDocument& document, const std::string& path, TiXmlEncoding encoding)
{
    FILE* pFile = fopen(path.c_str(), "rb");
    if (!pFile)
        return false;
    std::string text;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        text.append(buffer, read);
    // A failure to open or read the file returns false before the document is touched.
    const bool bRead = !ferror(pFile);
    fclose(pFile);
    if (!bRead)
        return false;
    std::string normalized;
    normalized.reserve(text.size());
    // "\r\n" becomes "\n" and a lone "\r" becomes "\n", so "a\r\nb\rc" reads as "a\nb\nc".
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r')
            normalized += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            normalized += '\n';
    }
    ParsePaddedXml(document, std::move(normalized), encoding);
    return true;
}
