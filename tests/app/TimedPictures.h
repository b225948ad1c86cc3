// The fixture one_key.mp4 tells the time of each of its pictures by their grey: 40 uniformly
// grey pictures at 10 per second, picture n (at n / 10 s) with luma 20 + 5 n, and a single key
// picture (the first). These helpers say which picture a shown one is and which one a time
// shows.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cmath>
#include <cstdint>

namespace tessaro::test {

inline constexpr const char* TimedClip = "one_key.mp4";
inline constexpr int TimedClipPictures = 40;
inline constexpr std::int64_t TimedClipPictureTime = 100000; // microseconds per picture
inline constexpr std::int64_t TimedClipDuration = TimedClipPictures * TimedClipPictureTime;

// The picture shown at time (microseconds from the start): the last one starting at or
// before it.
inline int TimedPictureAt(std::int64_t time) {
    const std::int64_t index = time / TimedClipPictureTime;
    return int(index < 0 ? 0 : (index >= TimedClipPictures ? TimedClipPictures - 1 : index));
}

// Which picture of the clip a luma value (16..235) is; -1 when it is none of them. A picture
// converted to RGB and back (as a frame hook does) may be 2 levels off; pictures lie 5 apart.
inline int TimedPictureOfLuma(double luma) {
    const double index = (luma - 20) / 5;
    const double nearest = std::round(index);
    if (std::fabs(index - nearest) > 0.45 || nearest < 0 || nearest >= TimedClipPictures) {
        return -1;
    }
    return int(nearest);
}

// Which picture of the clip the middle of area in an RGB image shows (its grey converted back
// to luma); -1 when the image shows none of them there.
inline int TimedPictureOf(const QImage& image, QRect area = QRect()) {
    if (image.isNull()) {
        return -1;
    }
    if (area.isEmpty()) {
        area = image.rect();
    }
    const QRect middle(area.center() - QPoint(4, 4), QSize(8, 8));
    double sum = 0;
    int count = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            ++count;
        }
    }
    return TimedPictureOfLuma(16 + sum / count * 219 / 255);
}

} // namespace tessaro::test
