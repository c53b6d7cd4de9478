/*
 * TempDir makes a unique folder with mkdtemp and removes it with its content when destroyed.
 * Read_All and Write_All read and write whole files in binary and throw on failure. Split_Nul cuts
 * NUL-ended records apart.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "gw40915-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside templ's buffer, so templ then holds the created
    // path.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string &name) const
{
    return path_ + "/" + name;
}

std::string Read_All(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Write_All(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> Split_Nul(const std::string &bytes)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Text after the last NUL is dropped: "a\0\0b" gives {"a", ""}, and an empty string gives no
    // parts.
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        out.push_back(bytes.substr(start, end - start));
    return out;
}
