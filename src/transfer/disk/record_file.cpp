#include "transfer/disk/record_file.h"

#include "platform/errors.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

// Far more than any record we write (the address is the longest part).
constexpr std::size_t kLongestRecord = 64 * 1024;
// The longest name a folder entry may have: 255 UTF-16 units on Windows,
// 255 bytes on Linux. A name's UTF-8 form is never shorter than its UTF-16
// form, so counting UTF-8 bytes keeps to both.
constexpr std::size_t kLongestName = 255;

// A name of the record's family beside the partial file, with `suffix`.
std::u16string CompanionPath(const std::u16string& partialPath, std::u16string_view suffix) {
    const std::size_t slash = partialPath.find_last_of(u"\\/");
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::u16string_view name = std::u16string_view(partialPath).substr(nameStart);
    const auto bytes = [](std::u16string_view text) { return Utf16ToUtf8(text).size(); };
    if (bytes(name) + bytes(suffix) <= kLongestName) {
        return partialPath + std::u16string(suffix);
    }
    // FNV-1a of the whole name tells shortened names apart.
    std::uint32_t hash = 2166136261u;
    for (const char16_t c : name) {
        hash = (hash ^ c) * 16777619u;
    }
    std::u16string tail = u"~";
    for (int shift = 28; shift >= 0; shift -= 4) {
        tail += u"0123456789abcdef"[(hash >> shift) & 0xF];
    }
    tail += suffix;
    return partialPath.substr(0, nameStart) +
           std::u16string(Utf8Prefix(name, kLongestName - bytes(tail))) + tail;
}

// Where a new record is written before it replaces the old one.
std::u16string FreshRecordPath(const std::u16string& partialPath) {
    return CompanionPath(partialPath, u".rec-new");
}

}  // namespace

std::u16string RecordPath(const std::u16string& partialPath) {
    return CompanionPath(partialPath, u".rec");
}

StoredRecord LoadRecord(const std::u16string& partialPath) {
    const std::u16string path = RecordPath(partialPath);
    const auto text = ReadSmallFile(path, kLongestRecord);
    if (!text) {
        const auto entry = LookUpFile(path);
        if (!entry) {
            return {};
        }
        if (entry->size > static_cast<std::int64_t>(kLongestRecord)) {
            return {StoredRecord::State::kUnusable, {}};
        }
        throw FileError(0, "Údaj o rozpracovaném souboru nelze přečíst.");
    }
    if (auto record = ParseRecord(*text)) {
        return {StoredRecord::State::kUsable, std::move(*record)};
    }
    return {StoredRecord::State::kUnusable, {}};
}

void SaveRecord(const std::u16string& partialPath, const PartialRecord& record) {
    const std::u16string fresh = FreshRecordPath(partialPath);
    {
        FileStream file(fresh, FileStream::Mode::kCreate);
        const std::string text = FormatRecord(record);
        file.Write(text.data(), text.size());
        file.Flush();
    }
    ReplaceFileWith(RecordPath(partialPath), fresh);
}

void ForgetRecord(const std::u16string& partialPath) {
    DeleteFileIfPresent(RecordPath(partialPath));
    // A new record that a crash kept from its place, and the validator file
    // of older builds, mean nothing once the record is gone.
    for (const std::u16string& stray :
         {FreshRecordPath(partialPath), partialPath + u".validator"}) {
        try {
            DeleteFileIfPresent(stray);
        } catch (const FileError&) {
            // A name too long to exist at all; a stray one does no harm.
        }
    }
}

}  // namespace vrbolan
