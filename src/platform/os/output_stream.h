#pragma once

#include <cstddef>

namespace vrbolan {

// Where bytes go, piece by piece (a response body into a file, say).
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
};

}  // namespace vrbolan
