#pragma once

#include <string>

namespace vrbolan {

// The validator of the server file that a partial file holds the beginning
// of (its strong ETag or a usable Last-Modified, as If-Range takes it). It
// lives beside the partial file in "<partial>.validator", so that it outlives
// the program, and goes as soon as the file is complete. A small file of its
// own works on every volume: named streams are missing on FAT and under
// Wine, extended attributes on some Linux file systems.
struct StoredValidator {
    enum class State {
        kNone,      // nothing stored: resume as without a validator
        kUsable,    // `value` may go into If-Range
        kUnusable,  // something stored, but not a validator (a write cut short)
    };
    State state = State::kNone;
    std::string value;
};

std::u16string ValidatorPath(const std::u16string& partialPath);

StoredValidator LoadValidator(const std::u16string& partialPath);
// FileError when it cannot be written.
void SaveValidator(const std::u16string& partialPath, const std::string& validator);
// FileError when it is there and stays.
void ForgetValidator(const std::u16string& partialPath);

}  // namespace vrbolan
