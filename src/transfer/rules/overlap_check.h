#pragma once

#include <functional>
#include <string>

#include "platform/os/output_stream.h"

namespace vrbolan {

// Puts a resumed answer's body into the partial file only when its first
// bytes, asked for again on purpose, equal the bytes the file already ends
// with: the proof, where no validator is, that the server still has the file
// whose beginning is on disk. The compared bytes are not written again; a
// difference throws FileChangedError before any byte is written.
class OverlapCheck : public OutputStream {
  public:
    // `onMatch` runs once the whole overlap matched, before the first new byte.
    OverlapCheck(OutputStream& file, std::string expected, std::function<void()> onMatch);

    void Write(const char* data, std::size_t size) override;
    // The body turned out to start the file anew: everything goes to the file.
    void Disarm();
    // How many body bytes are being compared, not written.
    std::size_t Overlap() const { return overlap_; }
    // The whole overlap arrived and matched (or there was none).
    bool Matched() const { return matched_ == expected_.size(); }

  private:
    OutputStream& file_;
    std::string expected_;
    std::size_t overlap_;
    std::size_t matched_ = 0;
    std::function<void()> onMatch_;
};

}  // namespace vrbolan
