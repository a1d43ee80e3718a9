/*
 * Turns the text of single response headers into numbers, dates and yes-or-no answers, giving
 * nothing for text that does not fit. The helpers either consume a piece from the front of a view,
 * as for ranges and delays, or check a field at a fixed place, as for dates. IfRangeValidator and
 * AcceptsRanges look headers up in a ResponseHead and judge their values by the same strict rules.
 */
#include "platform/http/header_values.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/http/ascii_text.h"

namespace vrbolan {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One or more digits at the front of `text` as a number, which must fit;
// `text` moves past them.
std::optional<std::int64_t> TakeNumber(std::string_view& text) {
    if (text.empty() || !IsDigit(text.front())) {
        return std::nullopt;  // from_chars would take a sign
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// Exactly `width` digits.
std::optional<int> FixedNumber(std::string_view text, std::size_t width) {
    // The fixed width, 2 or 4 in the callers, also keeps the sum below from overflowing an int.
    if (text.size() != width || !std::all_of(text.begin(), text.end(), IsDigit)) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

template <std::size_t N>
std::optional<int> IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? std::nullopt
                             : std::optional<int>(static_cast<int>(it - names.begin()));
}

constexpr std::array<std::string_view, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};
// The order matters: the index plus one is the month's number, so "Nov" at 10 gives 11.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    if (value.size() < 6 || !EqualsNoCase(value.substr(0, 5), "bytes") || value[5] != ' ') {
        return std::nullopt;
    }
    std::string_view rest = value.substr(6);
    ContentRange range;
    const auto first = TakeNumber(rest);
    if (!first || !TakeChar(rest, '-')) {
        return std::nullopt;
    }
    const auto last = TakeNumber(rest);
    if (!last || !TakeChar(rest, '/') || *last < *first) {
        return std::nullopt;
    }
    range.first = *first;
    range.last = *last;
    if (rest == "*") {
        return range;
    }
    const auto total = TakeNumber(rest);
    // Offsets start at 0, so the last one must lie below the total: 0-499/500 passes, 0-500/500
    // does not. Text after the total refuses the whole value.
    if (!total || !rest.empty() || *total <= *last) {
        return std::nullopt;
    }
    range.total = *total;
    return range;
}

// The form has one length, 29, which is tested before any fixed position is read. The day name
// must be one of the seven but is not compared with the date.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view value) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    if (value.size() != 29 || value.substr(3, 2) != ", " || value[7] != ' ' || value[11] != ' ' ||
        value[16] != ' ' || value[19] != ':' || value[22] != ':' || value.substr(25) != " GMT" ||
        !IndexOf(kDayNames, value.substr(0, 3))) {
        return std::nullopt;
    }
    const auto day = FixedNumber(value.substr(5, 2), 2);
    const auto month = IndexOf(kMonths, value.substr(8, 3));
    const auto year = FixedNumber(value.substr(12, 4), 4);
    const auto hour = FixedNumber(value.substr(17, 2), 2);
    const auto minute = FixedNumber(value.substr(20, 2), 2);
    const auto second = FixedNumber(value.substr(23, 2), 2);
    // Second 60 allows for a leap second; 23:59:60 comes out as 00:00:00 of the next day.
    if (!day || !month || !year || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 60) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{*year},
                              std::chrono::month{static_cast<unsigned>(*month + 1)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // Refuses days the month lacks, such as 00 or 30 Feb, which the two-digit check lets through.
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::optional<std::chrono::sys_seconds> date,
                                                    std::chrono::sys_seconds now) {
    std::string_view digits = value;
    // The number must be the whole text. It is read from a copy, so `value` is still complete for
    // the date parser below.
    if (const auto delay = TakeNumber(digits); delay && digits.empty()) {
        return std::chrono::seconds(*delay);
    }
    const auto when = ParseHttpDate(value);
    if (!when) {
        return std::nullopt;
    }
    // With a Date of 10:00:00, a value of 10:02:00 gives 120 seconds whatever the local clock
    // says.
    return std::max(std::chrono::seconds(0), *when - date.value_or(now));
}

bool IsStrongETag(std::string_view value) {
    // A lone quote is both front and back, hence the minimum of two; the empty tag of two quotes
    // passes.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return false;
    }
    const std::string_view inside = value.substr(1, value.size() - 2);
    return std::all_of(inside.begin(), inside.end(), [](char c) {
        // As signed chars, bytes from 0x80 up would be negative and fail. Quotes, spaces and
        // control characters, line breaks among them, are refused inside the tag.
        const auto u = static_cast<unsigned char>(c);
        return u == 0x21 || (u >= 0x23 && u != 0x7F);
    });
}

std::optional<std::string> IfRangeValidator(const ResponseHead& head) {
    // A weak or malformed ETag ends the search: Last-Modified is not tried then.
    if (const auto tag = head.Find("ETag")) {
        return IsStrongETag(*tag) ? std::optional<std::string>(*tag) : std::nullopt;
    }
    const auto modifiedText = head.Find("Last-Modified");
    const auto dateText = head.Find("Date");
    if (!modifiedText || !dateText) {
        return std::nullopt;
    }
    const auto modified = ParseHttpDate(*modifiedText);
    const auto date = ParseHttpDate(*dateText);
    if (!modified || !date || *date - *modified < std::chrono::seconds(60)) {
        return std::nullopt;
    }
    return std::string(*modifiedText);
}

bool AcceptsRanges(const ResponseHead& head) {
    const auto value = head.Find("Accept-Ranges");
    // The value must be that one word; a list naming it among others gives false.
    return value && EqualsNoCase(TrimSpaces(*value), "bytes");
}

bool IsIfRangeValidator(std::string_view text) {
    return IsStrongETag(text) || ParseHttpDate(text).has_value();
}

}  // namespace vrbolan
