#pragma once
// XML texts handed to TinyXML with zeros after them. The library steps over
// a whole UTF-8 sequence as its lead byte announces, past the terminating
// zero when a text ends inside one; the zeros keep those steps inside the
// text's own buffer.
//
//   TiXmlDocument document;
//   ParsePaddedXml(document, text, TIXML_DEFAULT_ENCODING);
//   if (document.Error()) ...
//
// A file that cannot be read gives false and leaves the document alone; any
// other outcome is the document's own (Error()).

#include <tinyxml.h>

#include <string>

void ParsePaddedXml(TiXmlDocument& document, std::string text, TiXmlEncoding encoding);
// Reads the file whole and, as TinyXML's own LoadFile does, turns CR LF and
// lone CR into LF before parsing.
bool LoadPaddedXmlFile(TiXmlDocument& document, const std::string& path, TiXmlEncoding encoding);
