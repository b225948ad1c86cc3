/*
 * Keeps the trim range in microseconds against the opened source's duration. FileOpened clears it,
 * ShowStored loads a range from the row, and the Set and Type methods move one end either from the
 * playback position or from text typed in a box. Store turns the range into what Ok writes.
 * BarPoint and BarTime convert between times and seek bar steps, and TrimTimeFromText reads the
 * boxes' time text.
 */
#include "trim/TrimEditorModel.h"

#include "base/TimeTexts.h"

#include <cstdio>

namespace tessaro {

void TTrimEditorModel::FileOpened(std::int64_t duration) {
    duration_ = duration;
    start_ = 0;
    end_ = 0;
}

void TTrimEditorModel::ShowStored(std::int64_t trimStart, std::int64_t trimLength) {
    if (trimStart >= 0) {
        // A negative stored start leaves start_ as it was, which is 0 when FileOpened ran first.
        start_ = trimStart;
    }
    // For example, a start of 2'000'000 and a length of 5'000'000 give an end of 7'000'000, while
    // a length of 0 puts the end at the duration.
    end_ = trimLength > 0 ? start_ + trimLength : duration_;
}

bool TTrimEditorModel::SetStart(std::int64_t position) {
    if (position <= 0) {
        return false;
    }
    start_ = position;
    return true;
}

bool TTrimEditorModel::SetEnd(std::int64_t position) {
    if (position <= 0) {
        return false;
    }
    end_ = position;
    return true;
}

bool TTrimEditorModel::TypeStart(const std::string& text) {
    const std::optional<std::int64_t> time = TrimTimeFromText(text);
    // The start may equal the end but not pass it, so a start typed beyond the current end is
    // refused.
    if (!time || *time > duration_ || *time > end_) {
        return false;
    }
    start_ = *time;
    return true;
}

bool TTrimEditorModel::TypeEnd(const std::string& text) {
    const std::optional<std::int64_t> time = TrimTimeFromText(text);
    if (!time || *time > duration_ || *time < start_) {
        return false;
    }
    end_ = *time;
    return true;
}

void TTrimEditorModel::Reset() {
    start_ = 0;
    end_ = duration_;
}

TTrimStored TTrimEditorModel::Store() const {
    const bool inside = start_ >= 0 && end_ > 0 && start_ < end_ && end_ <= duration_;
    // For example, with start 2 s, end 7 s and duration 10 s the length is 5'000'000. With end_
    // still 0 the range is not inside, so the whole duration is used.
    const std::int64_t length = inside ? end_ - start_ : duration_;
    TTrimStored stored;
    // This only happens when the duration is 0 or less: all fields stay zero and there is no
    // ListText.
    if (length <= 0) {
        return stored;
    }
    stored.TrimStart = start_ > 0 ? start_ : 0;
    // For example, a 10 s source with no range stores a length equal to its duration, so duration_
    // - length is 0 and TrimLength becomes 0.
    const bool toTheEnd = length < EndTolerance || duration_ - length < EndTolerance;
    stored.TrimLength = toTheEnd ? 0 : length;
    stored.ListText = RoundedLengthText(length);
    return stored;
}

int TTrimEditorModel::BarPoint(std::int64_t time, int maximum) const {
    if (duration_ <= 0) {
        return 0;
    }
    // The multiplication is done in 64 bits so that maximum * time cannot overflow int. For
    // example, maximum 400, time 5'000'000 and duration 10'000'000 give 200.
    return static_cast<int>(static_cast<std::int64_t>(maximum) * time / duration_);
}

std::int64_t TTrimEditorModel::BarTime(int point, int maximum) const {
    if (maximum <= 0) {
        return 0;
    }
    // For example, point 200 of 400 on a 10'000'000 duration gives 5'000'000.
    return static_cast<std::int64_t>(double(point) / double(maximum) * double(duration_));
}

std::optional<std::int64_t> TrimTimeFromText(const std::string& text) {
    // Reading from `at`: digits() takes fewest to most digits as a number, mark() one given
    // character; each fails without them.
    std::size_t at = 0;
    const auto digits = [&](std::size_t fewest, std::size_t most) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        std::size_t count = 0;
        while (at < text.size() && count < most && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++count;
        }
        // Reading stops at the first non-digit or after `most` digits, so the groups cannot run
        // into each other.
        return count >= fewest ? std::optional(value) : std::nullopt;
    };
    const auto mark = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    const std::optional<std::int64_t> hours = digits(1, 6);
    if (!hours || !mark(':')) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> minutes = digits(2, 2);
    if (!minutes || *minutes > 59 || !mark(':')) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> seconds = digits(2, 2);
    if (!seconds || *seconds > 59) {
        return std::nullopt;
    }
    std::int64_t milliseconds = 0;
    if (mark('.')) {
        const std::optional<std::int64_t> fraction = digits(3, 3);
        if (!fraction) {
            return std::nullopt;
        }
        milliseconds = *fraction;
    }
    // Anything left over, such as a trailing blank, rejects the whole text.
    if (at != text.size()) {
        return std::nullopt;
    }
    // For example, "00:01:02.500" gives 62 s × 1'000'000 + 500 × 1000 = 62'500'000 microseconds.
    return ((*hours * 60 + *minutes) * 60 + *seconds) * 1'000'000 + milliseconds * 1000;
}

} // namespace tessaro
