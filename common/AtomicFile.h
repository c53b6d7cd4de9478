#pragma once
#include <stdexcept>
#include <string>

// A file that could not be parsed or written. what() is one line
// naming the file and the cause, ready for a message box.
class File_Error : public std::runtime_error
{
  public:
    File_Error(std::string path, const std::string &what) : std::runtime_error(what), path_(std::move(path))
    {
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Replaces path with bytes atomically (temporary file, fsync, rename).
// Throws File_Error with the path and errno's text.
void Write_File_Atomic(const std::string &path, const std::string &bytes);
