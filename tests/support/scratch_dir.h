#pragma once

#include <filesystem>
#include <string>

namespace vrbolan::testing {

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Fs() const { return path_; }
    // The folder as the program's texts hold it, without a trailing separator.
    std::u16string Text() const { return path_.u16string(); }
    // Creates a file of `size` bytes (sparse where the file system allows).
    std::filesystem::path MakeFile(const std::u16string& name, std::uintmax_t size) const;

  private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vrbolan::testing
