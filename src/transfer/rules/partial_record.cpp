/*
 * Turns a PartialRecord into lines of text and back, and works out which bytes of a partial file
 * it vouches for. Parsing runs in stages: the closing line is checked and the text split, the
 * lines are sorted into slots by key, the address, size and validator are checked, and last the
 * ranges are judged by the heading. A failure at any stage gives nothing, so no half-read record
 * gets out. The stages pass views into the caller's text; only the resulting record owns its
 * strings.
 */
#include "transfer/rules/partial_record.h"

#include <algorithm>
#include <charconv>

#include "platform/http/header_values.h"

namespace vrbolan {
namespace {

constexpr std::string_view kHeading = "Vrbolan partial file 2";
// Records of older builds: without a `ranges` line they vouch for a plain
// beginning as long as the partial file, bytes that were never flushed
// included, so a reader trusts them only through the byte check.
constexpr std::string_view kOldHeading = "Vrbolan partial file 1";
constexpr std::string_view kEnd = "end";

std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    // Eighteen digits always fit in an int64_t, so from_chars cannot overflow.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" is caught by `end`
    // falling short of the text; "-5" does parse and is caught by its sign.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Ranges may touch but not overlap: "0-9 10-19" passes, "0-9 9-19" does not. Two blanks in a row
// make an empty item, which has no dash and fails. An empty text gives an empty list, left for the
// caller to judge.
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

// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// control characters.
bool IsAddress(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

}  // namespace

std::int64_t PartialRecord::HeldPrefix(std::int64_t fileSize) const {
    if (!listed) {
        return fileSize;
    }
    if (ranges.empty()) {
        return 0;
    }
    // `last` is included, so a first range of 0-99 stands for 100 bytes; with a partial file of
    // only 60 bytes the answer is 60. A first range that starts later vouches for no beginning at
    // all.
    return ranges.front().first == 0 ? std::min(ranges.front().last + 1, fileSize) : 0;
}

std::vector<ByteRange> PartialRecord::HeldRanges(std::int64_t fileSize) const {
    if (!listed) {
        return fileSize > 0 ? std::vector<ByteRange>{{0, fileSize - 1}} : std::vector<ByteRange>{};
    }
    std::vector<ByteRange> held;
    for (const ByteRange& range : ranges) {
        // For ranges 0-99 and 200-299, a file of 250 bytes holds 0-99 and 200-249; one of 150
        // bytes loses the second range whole.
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
    text += "\nranges";
    for (const ByteRange& range : record.ranges) {
        text += " " + std::to_string(range.first) + "-" + std::to_string(range.last);
    }
    // An empty list has to be spelled out, because ReadFields refuses a key with no blank after
    // it.
    if (record.ranges.empty()) {
        text += " none";
    }
    text += "\n";
    text += kEnd;
    text += "\n";
    return text;
}

namespace {

// The record's lines between its heading and its closing line, with the
// heading; nothing when the closing line is missing (a record cut short is
// never taken for a shorter one).
std::optional<std::vector<std::string_view>> RecordLines(std::string_view text) {
    // The leading line break makes sure "end" is a line of its own, not the tail of a longer one.
    // Removing it along with the rest leaves no empty last line behind.
    const std::string closing = "\n" + std::string(kEnd) + "\n";
    if (text.size() < closing.size() || text.substr(text.size() - closing.size()) != closing) {
        return std::nullopt;
    }
    text.remove_suffix(closing.size());
    std::vector<std::string_view> lines;
    // Even an empty text yields one line, so ParseRecord may call front() on the result unchecked.
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) {
            return lines;
        }
        at = end + 1;
    }
}

struct RecordFields {
    std::optional<std::string_view> url, size, validator, ranges;
};

// Each known key once, each with a value.
std::optional<RecordFields> ReadFields(const std::vector<std::string_view>& lines) {
    RecordFields fields;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Only the first blank separates, so the value of `ranges` keeps the blanks between its
        // items.
        const std::size_t blank = lines[i].find(' ');
        const std::string_view key = lines[i].substr(0, blank);
        auto* slot = key == "url"         ? &fields.url
                     : key == "size"      ? &fields.size
                     : key == "validator" ? &fields.validator
                     : key == "ranges"    ? &fields.ranges
                                          : nullptr;
        if (!slot || *slot || blank == std::string_view::npos) {
            return std::nullopt;  // unknown, repeated or without a value
        }
        *slot = lines[i].substr(blank + 1);
    }
    return fields;
}

// The address, size and validator, each in its form.
std::optional<PartialRecord> ReadVersion(const RecordFields& fields) {
    if (!fields.url || !fields.size || !fields.validator || !IsAddress(*fields.url)) {
        return std::nullopt;
    }
    PartialRecord record;
    record.url = *fields.url;
    // The unknown size needs its own case, since ParseCount refuses negative numbers.
    if (*fields.size == "-1") {
        record.size = -1;
    } else if (const auto count = ParseCount(*fields.size)) {
        record.size = *count;
    } else {
        return std::nullopt;
    }
    if (*fields.validator != "none") {
        if (!IsIfRangeValidator(*fields.validator)) {
            return std::nullopt;
        }
        record.validator = std::string(*fields.validator);
    }
    return record;
}

}  // namespace

std::optional<PartialRecord> ParseRecord(std::string_view text) {
    const auto lines = RecordLines(text);
    if (!lines) {
        return std::nullopt;
    }
    const bool old = lines->front() == kOldHeading;
    const auto fields = lines->front() == kHeading || old ? ReadFields(*lines) : std::nullopt;
    auto record = fields ? ReadVersion(*fields) : std::nullopt;
    if (!record) {
        return std::nullopt;
    }
    if (!fields->ranges) {
        record->listed = false;  // an older record's plain beginning
        return old ? record : std::nullopt;
    }
    // Under the old heading "none" goes on to ParseRanges, which finds no dash in it and refuses
    // it.
    if (*fields->ranges == "none" && !old) {
        return record;
    }
    // With a size of -1 the ranges are checked for order only, not against an end.
    auto parsed = ParseRanges(*fields->ranges, record->size);
    if (!parsed || parsed->empty()) {
        return std::nullopt;
    }
    record->ranges = std::move(*parsed);
    return record;
}

}  // namespace vrbolan
