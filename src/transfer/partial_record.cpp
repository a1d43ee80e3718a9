#include "transfer/partial_record.h"

#include <algorithm>
#include <charconv>

#include "platform/errors.h"
#include "platform/http/header_values.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

constexpr std::string_view kHeading = "Vrbolan partial file 1";
constexpr std::string_view kEnd = "end";
// Far more than any record we write (the address is the longest part).
constexpr std::size_t kLongestRecord = 64 * 1024;
// The longest name a folder entry may have: 255 UTF-16 units on Windows,
// 255 bytes on Linux. A name's UTF-8 form is never shorter than its UTF-16
// form, so counting UTF-8 bytes keeps to both.
constexpr std::size_t kLongestName = 255;

std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<ByteRange>> ParseRanges(std::string_view text, std::int64_t size) {
    std::vector<ByteRange> ranges;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view item = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        const auto first = ParseCount(item.substr(0, dash));
        const auto last = ParseCount(item.substr(dash + 1));
        // In order, apart, and inside the file when its size is known.
        if (!first || !last || *first > *last ||
            (!ranges.empty() && *first <= ranges.back().last) || (size >= 0 && *last >= size)) {
            return std::nullopt;
        }
        ranges.push_back({*first, *last});
    }
    return ranges;
}

bool IsAddress(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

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

std::int64_t PartialRecord::HeldPrefix(std::int64_t fileSize) const {
    if (ranges.empty()) {
        return fileSize;
    }
    return ranges.front().first == 0 ? std::min(ranges.front().last + 1, fileSize) : 0;
}

std::vector<ByteRange> PartialRecord::HeldRanges(std::int64_t fileSize) const {
    if (ranges.empty()) {
        return fileSize > 0 ? std::vector<ByteRange>{{0, fileSize - 1}} : std::vector<ByteRange>{};
    }
    std::vector<ByteRange> held;
    for (const ByteRange& range : ranges) {
        if (range.first < fileSize) {
            held.push_back({range.first, std::min(range.last, fileSize - 1)});
        }
    }
    return held;
}

std::string FormatRecord(const PartialRecord& record) {
    std::string text(kHeading);
    text += "\nurl " + record.url;
    text += "\nsize " + std::to_string(record.size);
    text += "\nvalidator " + record.validator.value_or("none");
    if (!record.ranges.empty()) {
        text += "\nranges";
        for (const ByteRange& range : record.ranges) {
            text += " " + std::to_string(range.first) + "-" + std::to_string(range.last);
        }
    }
    text += "\n";
    text += kEnd;
    text += "\n";
    return text;
}

std::optional<PartialRecord> ParseRecord(std::string_view text) {
    // The last line closes the record: a record cut short is never taken
    // for a shorter one.
    const std::string closing = "\n" + std::string(kEnd) + "\n";
    if (text.size() < closing.size() || text.substr(text.size() - closing.size()) != closing) {
        return std::nullopt;
    }
    text.remove_suffix(closing.size());
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    if (lines.front() != kHeading) {
        return std::nullopt;
    }
    PartialRecord record;
    std::optional<std::string_view> url, size, validator, ranges;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t blank = lines[i].find(' ');
        const std::string_view key = lines[i].substr(0, blank);
        const std::string_view value =
            blank == std::string_view::npos ? std::string_view() : lines[i].substr(blank + 1);
        auto* slot = key == "url"         ? &url
                     : key == "size"      ? &size
                     : key == "validator" ? &validator
                     : key == "ranges"    ? &ranges
                                          : nullptr;
        if (!slot || *slot || blank == std::string_view::npos) {
            return std::nullopt;  // unknown, repeated or without a value
        }
        *slot = value;
    }
    if (!url || !size || !validator || !IsAddress(*url)) {
        return std::nullopt;
    }
    record.url = *url;
    if (*size == "-1") {
        record.size = -1;
    } else if (const auto count = ParseCount(*size)) {
        record.size = *count;
    } else {
        return std::nullopt;
    }
    if (*validator != "none") {
        if (!IsIfRangeValidator(*validator)) {
            return std::nullopt;
        }
        record.validator = std::string(*validator);
    }
    if (ranges) {
        auto parsed = ParseRanges(*ranges, record.size);
        if (!parsed || parsed->empty()) {
            return std::nullopt;
        }
        record.ranges = std::move(*parsed);
    }
    return record;
}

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

void RenameToFinal(const std::u16string& partialPath, const std::u16string& finalPath) {
    MoveFileNoReplace(partialPath, finalPath);
    try {
        ForgetRecord(partialPath);
    } catch (const FileError&) {
        // The file has its name; a record left without its partial file is
        // replaced before a new one gets a byte.
    }
}

}  // namespace vrbolan
