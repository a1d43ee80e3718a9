#include "transfer/partial_validator.h"

#include "platform/errors.h"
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
        const auto entry = LookUpFile(path);
        if (!entry) {
            return {};
        }
        // Longer than any we store: not ours, so it cannot vouch for the file.
        if (entry->size > static_cast<std::int64_t>(kLongestValidator)) {
            return {StoredValidator::State::kUnusable, {}};
        }
        // Ours but unreadable for now (another program holds it): the run
        // ends and the partial file stays for the next one.
        throw FileError(0, "Údaj o verzi rozpracovaného souboru nelze přečíst.");
    }
    if (!IsIfRangeValidator(*text)) {
        return {StoredValidator::State::kUnusable, {}};
    }
    return {StoredValidator::State::kUsable, *text};
}

void SaveValidator(const std::u16string& partialPath, const std::string& validator) {
    // One that could not be read back is not stored: the file then resumes
    // as one without a validator does.
    if (validator.size() > kLongestValidator) {
        ForgetValidator(partialPath);
        return;
    }
    FileStream file(ValidatorPath(partialPath), FileStream::Mode::kCreate);
    file.Write(validator.data(), validator.size());
}

void ForgetValidator(const std::u16string& partialPath) {
    DeleteFileIfPresent(ValidatorPath(partialPath));
}

}  // namespace vrbolan
