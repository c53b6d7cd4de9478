#pragma once
#include <pugixml.hpp>

#include "AtomicFile.h"

#include <cstdint>
#include <optional>
#include <string>

// Parses the file into doc with declaration and comment nodes kept, so that
// doc.first_child() is the document's first node whatever its kind. An element
// whose only content is blanks keeps them, as text is never trimmed.
// Throws File_Error with the parser's description and byte offset when the
// file is not well-formed, or with errno's text when it cannot be read. Only a
// regular file is read: a fifo or device in its place is refused at once.
// A file larger than Max_Xml_File_Bytes is refused before it is read: the
// settings and parameter files hold a few hundred bytes, and a huge file in
// their place must not take the window's memory and time.
inline constexpr uint64_t Max_Xml_File_Bytes = 64 * 1024;
void Load_Xml_File(const std::string &path, pugi::xml_document &doc);

// The text of an element that holds exactly one run of text or one CDATA
// section; "" for an empty element; nothing when the node is missing or holds
// anything else (child elements, comments, several pieces).
std::optional<std::string> Single_Text(const pugi::xml_node &element);

// Writes doc without declaration and without indentation, UTF-8, through a
// temporary file in the same folder renamed over path, so a failed write
// leaves the previous file intact. Throws File_Error with the path and reason.
void Save_Xml_File(const pugi::xml_document &doc, const std::string &path);
