#pragma once
// The input of a fuzz run as a file, for parsers that read files: one file
// per name in a folder of this process, rewritten for each input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string &Fuzz_Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/gw40915-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return folder;
}

inline std::string Fuzz_File(const uint8_t *data, size_t size, const char *name)
{
    std::string path = Fuzz_Folder() + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    return path;
}
