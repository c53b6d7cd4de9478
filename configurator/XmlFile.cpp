/*
 * Reads, queries and writes XML files for the configurator. Loading reads the whole file under a
 * size limit before pugixml parses it, and saving serialises into memory before one atomic write.
 */
#include "XmlFile.h"

#include "RegularFile.h"

#include <sstream>

namespace
{

// parse_ws_pcdata_single keeps an element's text when it is only blanks, so <a> </a> yields one
// blank, not an empty element.
constexpr unsigned Parse_Options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

} // namespace

void Load_Xml_File(const std::string &path, pugi::xml_document &doc)
{
    const std::string bytes = Read_Regular_File(path, Max_Xml_File_Bytes);
    pugi::xml_parse_result r =
        doc.load_buffer(bytes.data(), bytes.size(), Parse_Options, pugi::encoding_auto);
    if (r)
        return;
    // Running out of memory is reported as a read failure, without an offset.
    if (r.status == pugi::status_out_of_memory)
        throw File_Error(path, path + ": cannot read file: " + r.description());
    throw File_Error(path,
                     path + ": XML error at offset " + std::to_string(r.offset) + ": " + r.description());
}

std::optional<std::string> Single_Text(const pugi::xml_node &element)
{
    if (!element)
        return std::nullopt;
    pugi::xml_node first = element.first_child();
    if (!first)
        return std::string();
    // Two children, such as text followed by a comment, count as mixed content.
    if (first.next_sibling())
        return std::nullopt;
    if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)
        return std::nullopt;
    return std::string(first.value());
}

void Save_Xml_File(const pugi::xml_document &doc, const std::string &path)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    Write_File_Atomic(path, out.str());
}
