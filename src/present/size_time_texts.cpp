#include "present/size_time_texts.h"

#include <array>
#include <cmath>
#include <string_view>

namespace vrbolan {
namespace {

constexpr std::array<std::u16string_view, 4> kUnits = {u" Bajtů", u" KB", u"MB", u" GB"};

// At least `width` digits, zeros in front; larger values take what they need.
std::u16string Padded(std::int64_t value, size_t width) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), u'0');
    }
    return digits;
}

std::u16string GroupedMagnitude(std::uint64_t magnitude, std::u16string_view thousands) {
    std::u16string text;
    int inGroup = 0;
    do {
        if (inGroup == 3) {
            text.insert(0, thousands);
            inGroup = 0;
        }
        text.insert(text.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++inGroup;
    } while (magnitude > 0);
    return text;
}

}  // namespace

std::u16string FormatGrouped(std::int64_t value, const NumberSeparators& separators) {
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return (value < 0 ? u"-" : u"") + GroupedMagnitude(magnitude, separators.thousands);
}

std::u16string FormatSize(std::int64_t count, const NumberSeparators& separators) {
    // From 1,024 GB on the count stays in GB: there is no larger unit to show.
    double d = static_cast<double>(count);
    size_t unit = 0;
    while (unit + 1 < kUnits.size() && std::trunc(d / 1024) != 0) {
        d /= 1024;
        ++unit;
    }
    // Hundredths, rounded half away from zero. The extended precision keeps
    // d * 100 exact, so a value such as 1.125 rounds the same on every build.
    const long double hundredths = std::round(static_cast<long double>(d) * 100.0L);
    const bool negative = hundredths < 0;
    const auto magnitude = static_cast<std::uint64_t>(negative ? -hundredths : hundredths);
    std::u16string text = negative ? u"-" : u"";
    text += GroupedMagnitude(magnitude / 100, separators.thousands);
    text += separators.decimal;
    text += Padded(static_cast<std::int64_t>(magnitude % 100), 2);
    text += kUnits[unit];
    return text;
}

std::u16string FormatDuration(std::int32_t seconds) {
    // A negative count cannot come from sound inputs; it is shown as nothing left.
    const std::int64_t s = seconds < 0 ? 0 : seconds;
    const std::u16string tail = Padded(s / 60 % 60, 2) + u" Min " + Padded(s % 60, 2) + u" Sek";
    const std::u16string hours = Padded(s / 3600 % 24, 2) + u" Hodin ";
    if (s >= 604800) {
        return Padded(s / 604800, 2) + u" Týdnů " + Padded(s / 86400 % 7, 1) + u" Dnů " + hours +
               tail;
    }
    if (s >= 86400) {
        return Padded(s / 86400, 1) + u" Dnů " + hours + tail;
    }
    if (s >= 3600) {
        return Padded(s / 3600, 2) + u" Hodin " + tail;
    }
    if (s >= 60) {
        return tail;
    }
    return Padded(s, 2) + u" Sek";
}

std::u16string RemainingTimeText(std::int32_t seconds) {
    if (seconds >= 86400) {
        return FormatDuration(seconds);
    }
    const std::int64_t s = seconds < 0 ? 0 : seconds;
    return Padded(s / 3600, 2) + u":" + Padded(s / 60 % 60, 2) + u":" + Padded(s % 60, 2);
}

}  // namespace vrbolan
