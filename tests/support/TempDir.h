#pragma once
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content
// when the object goes out of scope.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string &name) const;

  private:
    std::string path_;
};

// Whole file as bytes; throws std::runtime_error when it cannot be read.
std::string Read_All(const std::string &path);
// Replaces the file with the bytes; throws std::runtime_error on failure.
void Write_All(const std::string &path, const std::string &bytes);

// The parts of bytes that end in a NUL byte, as a recorder script writes
// its arguments (printf '%s\0').
std::vector<std::string> Split_Nul(const std::string &bytes);
