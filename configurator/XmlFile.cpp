#include "XmlFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned Parse_Options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_doctype |
                                   pugi::parse_ws_pcdata_single;

[[noreturn]] void Throw_Read_Error(const std::string &path, const std::string &reason)
{
    throw File_Error(path, path + ": cannot read file: " + reason);
}

// The whole file. Opened without blocking and refused unless it is a regular
// file, so a fifo in the file's place cannot hold the program forever.
std::string Read_Regular_File(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Throw_Read_Error(path, std::strerror(errno));
    auto fail = [&](const std::string &reason) {
        ::close(fd);
        Throw_Read_Error(path, reason);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(std::strerror(errno));
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace

void Load_Xml_File(const std::string &path, pugi::xml_document &doc)
{
    const std::string bytes = Read_Regular_File(path);
    pugi::xml_parse_result r =
        doc.load_buffer(bytes.data(), bytes.size(), Parse_Options, pugi::encoding_auto);
    if (r)
        return;
    if (r.status == pugi::status_out_of_memory)
        Throw_Read_Error(path, r.description());
    throw File_Error(path, path + ": XML error at offset " + std::to_string(r.offset) + ": " +
                               r.description());
}

std::optional<std::string> Single_Text(const pugi::xml_node &element)
{
    if (!element)
        return std::nullopt;
    pugi::xml_node first = element.first_child();
    if (!first)
        return std::string();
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
