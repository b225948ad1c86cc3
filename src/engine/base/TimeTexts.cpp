/*
 * Formats signed microsecond times as text through FormatText. The signed forms split off the sign
 * first so the magnitude prints unsigned; the display forms treat negatives as zero.
 */
#include "base/TimeTexts.h"

#include "base/EngineException.h"

#include <cmath>

namespace tessaro {
namespace {

// The sign and the magnitude of a time; the magnitude of the smallest value fits unsigned.
struct TSignedMagnitude {
    const char* sign;
    unsigned long long magnitude;
};

TSignedMagnitude SplitSign(std::int64_t value) {
    if (value < 0) {
        // Negating in unsigned arithmetic gives 2^63 for the smallest int64, where negating the
        // signed value would overflow.
        return {"-", 0ull - static_cast<unsigned long long>(value)};
    }
    return {"", static_cast<unsigned long long>(value)};
}

} // namespace

std::string TimeText(std::int64_t microseconds) {
    // Checked first, since kNoTimeValue would otherwise print as a huge negative time.
    if (microseconds == kNoTimeValue) {
        return "N/A";
    }
    const auto [sign, magnitude] = SplitSign(microseconds);
    const unsigned long long milliseconds = magnitude / 1000;
    return FormatText("%s%.2llu:%.2d:%.2d.%.3d", sign, milliseconds / 3600000,
                      int(milliseconds / 60000 % 60), int(milliseconds / 1000 % 60),
                      int(milliseconds % 1000));
}

std::string HoursMinutesSecondsText(std::int64_t seconds) {
    const long long whole = seconds < 0 ? 0 : seconds;
    return FormatText("%lld:%.2d:%.2d", whole / 3600, int(whole / 60 % 60), int(whole % 60));
}

// Ties go to even: 2 500 000 us gives 2 seconds and 3 500 000 us gives 4.
std::int64_t RoundedSeconds(std::int64_t microseconds) {
    // nearbyint rounds in the default mode: to the nearest, halves to even.
    return microseconds < 0 ? 0
                            : static_cast<std::int64_t>(std::nearbyint(double(microseconds) / 1e6));
}

std::string RoundedLengthText(std::int64_t microseconds) {
    return HoursMinutesSecondsText(RoundedSeconds(microseconds));
}

std::string PositionText(std::int64_t microseconds) {
    // Negative times, kNoTimeValue among them, become 0 before dividing, so the text never has a
    // sign.
    const long long milliseconds = microseconds < 0 ? 0 : microseconds / 1000;
    return FormatText("%lld:%.2d:%.2d.%.3d", milliseconds / 3600000, int(milliseconds / 60000 % 60),
                      int(milliseconds / 1000 % 60), int(milliseconds % 1000));
}

std::string SecondsText(std::int64_t microseconds) {
    const auto [sign, magnitude] = SplitSign(microseconds);
    // -1 500 000 us splits into "-" and 1 500 000, printed as "-1.500000".
    return FormatText("%s%llu.%06llu", sign, magnitude / 1000000, magnitude % 1000000);
}

} // namespace tessaro
