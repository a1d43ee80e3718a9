#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vrbolan {

// Gathers one protocol line from pieces of any size. A line ends with LF
// (a CR before it is dropped); one longer than the limit throws BadResponseError.
class LineReader {
  public:
    explicit LineReader(std::size_t maxLine) : maxLine_(maxLine) {}

    // Takes bytes from `data` up to and including the end of the line; how many.
    std::size_t Take(std::string_view data);
    bool Complete() const { return complete_; }
    // The finished line without its end; valid until the next Take().
    std::string_view Line() const;

  private:
    std::size_t maxLine_;
    std::string buffer_;
    bool complete_ = false;
};

}  // namespace vrbolan
