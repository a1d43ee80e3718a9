#pragma once

#include <filesystem>
#include <memory>

namespace vrbolan::testing {

// While it lives, `file` cannot be deleted: its folder is made immutable on
// Linux (which needs root and a file system that has the flag), the file is
// held open without delete sharing on Windows. Active() says whether it took.
class Undeletable {
  public:
    explicit Undeletable(const std::filesystem::path& file);
    ~Undeletable();
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;

    bool Active() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vrbolan::testing
