#include "transfer/partial_validator.h"

#include "platform/http/header_values.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"

namespace vrbolan {
namespace {

// Far more than any validator a server sends.
constexpr std::size_t kLongestValidator = 1024;

}  // namespace

std::u16string ValidatorPath(const std::u16string& partialPath) {
    return partialPath + u".validator";
}

StoredValidator LoadValidator(const std::u16string& partialPath) {
    const std::u16string path = ValidatorPath(partialPath);
    const auto text = ReadSmallFile(path, kLongestValidator);
    if (!text) {
        // There but unreadable or too long counts as unusable, not as absent.
        return LookUpFile(path) ? StoredValidator{StoredValidator::State::kUnusable, {}}
                                : StoredValidator{};
    }
    if (!IsIfRangeValidator(*text)) {
        return {StoredValidator::State::kUnusable, {}};
    }
    return {StoredValidator::State::kUsable, *text};
}

void SaveValidator(const std::u16string& partialPath, const std::string& validator) {
    FileStream file(ValidatorPath(partialPath), FileStream::Mode::kCreate);
    file.Write(validator.data(), validator.size());
}

void ForgetValidator(const std::u16string& partialPath) {
    DeleteFileIfPresent(ValidatorPath(partialPath));
}

}  // namespace vrbolan
