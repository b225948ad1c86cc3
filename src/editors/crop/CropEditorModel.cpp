/*
 * Keeps the crop editor's geometry without widgets. Each call that changes the picture or the
 * margins ends with rect_ derived from margins_ (preview pixels) and the picture. shares_ holds
 * the same margins as fractions of the picture, so a resized picture gets margins scaled from
 * fractions rather than from already rounded pixels. storedPicture_ is the picture as first placed
 * and is the unit of the record's preview margins. PlacePicture has to run first: until then the
 * frame size is 0 and FitToImage returns false.
 */
#include "crop/CropEditorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessaro {
namespace {

// The margin of side in margins (const or not).
template <typename Margins> auto& MarginAt(Margins& margins, TCropSide side) {
    // Right leaves the switch, so the return after it covers that case and every path returns.
    switch (side) {
    case TCropSide::Up:
        return margins.Up;
    case TCropSide::Down:
        return margins.Down;
    case TCropSide::Left:
        return margins.Left;
    case TCropSide::Right:
        break;
    }
    return margins.Right;
}

TCropSide Opposite(TCropSide side) {
    switch (side) {
    case TCropSide::Up:
        return TCropSide::Down;
    case TCropSide::Down:
        return TCropSide::Up;
    case TCropSide::Left:
        return TCropSide::Right;
    case TCropSide::Right:
        break;
    }
    return TCropSide::Left;
}

bool IsVertical(TCropSide side) {
    return side == TCropSide::Up || side == TCropSide::Down;
}

} // namespace

int NearestEven(double x) {
    // The default floating-point rounding mode rounds halves to even.
    return int(std::nearbyint(x));
}

std::optional<TCropRect> FitPicture(int width, int height, const TCropRect& target) {
    if (width <= 0 || height <= 0 || target.Width <= 0 || target.Height <= 0) {
        return std::nullopt;
    }
    // a and b are frame pixels per target pixel across and down; the larger one decides which axis
    // the picture fills.
    const double a = double(width) / target.Width;
    const double b = double(height) / target.Height;
    if (a >= b) {
        const int inset = NearestEven((target.Height - height / a) / 2);
        return TCropRect{target.Left, target.Top + inset, target.Width, target.Height - 2 * inset};
    }
    // For a 720x576 frame in a 400x300 target, a is 1.8 and b is 1.92, so the height fills: the
    // inset is (400 - 375) / 2 = 12.5, rounded to 12, giving {12, 0, 376, 300}.
    const int inset = NearestEven((target.Width - width / b) / 2);
    return TCropRect{target.Left + inset, target.Top, target.Width - 2 * inset, target.Height};
}

std::optional<TCropRect> TCropEditorModel::PictureIn(const TCropRect& image) const {
    const std::optional<TCropRect> fitted =
        FitPicture(frameWidth_, frameHeight_, {0, 0, image.Width, image.Height});
    if (!fitted) {
        return std::nullopt;
    }
    // One pixel comes off every side: the 376x300 fit above, in an image at (0, 0), becomes {13,
    // 1, 374, 298}.
    return TCropRect{image.Left + fitted->Left + 1, image.Top + fitted->Top + 1, fitted->Width - 2,
                     fitted->Height - 2};
}

bool TCropEditorModel::PlacePicture(int frameWidth, int frameHeight, const TCropRect& image) {
    // The check runs before any member is set, so a refused frame changes nothing, and the
    // dereference below cannot fail after it.
    if (!FitPicture(frameWidth, frameHeight, {0, 0, image.Width, image.Height})) {
        return false;
    }
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    picture_ = *PictureIn(image);
    storedPicture_ = picture_;
    rect_ = RectFromMargins();
    RememberShares();
    return true;
}

bool TCropEditorModel::FitToImage(const TCropRect& image) {
    const std::optional<TCropRect> picture = PictureIn(image);
    if (!picture) {
        return false;
    }
    picture_ = *picture;
    // Margins come from the shares, not the old pixels: a share of 0.1 on a picture 298 high gives
    // 29.8, rounded to 30.
    margins_ = MarginsOf(shares_, picture_);
    KeepOnPicture();
    savedLeft_ = rect_.Left;
    savedTop_ = rect_.Top;
    return true;
}

TViewMargins TCropEditorModel::MarginsOf(const TMarginShares& shares,
                                         const TCropRect& picture) const {
    return {NearestEven(shares.Up * picture.Height), NearestEven(shares.Down * picture.Height),
            NearestEven(shares.Left * picture.Width), NearestEven(shares.Right * picture.Width)};
}

// What the user has set, as fractions of the picture: a later change of the picture's size
// scales from these, so many small changes do not add up rounding errors.
void TCropEditorModel::RememberShares() {
    // Using at least 1 keeps an empty picture from dividing by zero.
    const double height = std::max(picture_.Height, 1);
    const double width = std::max(picture_.Width, 1);
    shares_ = {margins_.Up / height, margins_.Down / height, margins_.Left / width,
               margins_.Right / width};
}

void TCropEditorModel::SetSourceSize(int width, int height) {
    sourceWidth_ = width;
    sourceHeight_ = height;
}

void TCropEditorModel::LoadMargins(const TlvFilesRecord& record) {
    const double height = std::max(storedPicture_.Height, 1);
    const double width = std::max(storedPicture_.Width, 1);
    // A top of 30 stored against a picture 298 high becomes 15 on a picture 149 high.
    margins_ = MarginsOf({record.ViewCropTop / height, record.ViewCropBottom / height,
                          record.ViewCropLeft / width, record.ViewCropRight / width},
                         picture_);
    KeepOnPicture();
    RememberShares();
}

TCropRect TCropEditorModel::RectFromMargins() const {
    return {picture_.Left + margins_.Left, picture_.Top + margins_.Up,
            picture_.Width - margins_.Right - margins_.Left,
            picture_.Height - margins_.Down - margins_.Up};
}

void TCropEditorModel::Pressed(const TCropRect& bounds) {
    savedTop_ = bounds.Top;
    savedLeft_ = bounds.Left;
}

void TCropEditorModel::Moved(const TCropRect& bounds, int mouseX, int mouseY) {
    const int x0 = picture_.Left;
    const int y0 = picture_.Top;
    const int w = picture_.Width;
    const int h = picture_.Height;
    // The tracking rectangle as the control reported it, before any correction.
    const int innerLeft = bounds.Left + 2;
    const int innerTop = bounds.Top + 2;
    const int innerRight = bounds.Left + bounds.Width - 2;
    const int innerBottom = bounds.Top + bounds.Height - 2;
    int left = bounds.Left;
    int top = bounds.Top;
    int width = bounds.Width;
    int height = bounds.Height;

    // A left edge within 3 pixels of the picture's left (measured 2 pixels inside bounds) keeps
    // the old left margin; a top edge that close snaps to the picture's top.
    if (innerLeft < x0 + 3) {
        left = x0 + margins_.Left;
    }
    if (innerTop < y0 + 3) {
        top = y0;
    }
    // mouseX is relative to the control; once it reaches the room between the left edge and the
    // picture's right, the width is cut back to keep the old right margin.
    if (mouseX >= w - (left - x0)) {
        width = w - (left - x0) - margins_.Right;
    }
    if (width > w) {
        width = w - (left - x0);
    }
    if (mouseY >= h - (top - y0)) {
        height = h - (top - y0);
    }
    if (height > h) {
        height = h - (top - y0);
    }
    // A rectangle reaching past the picture's right or bottom goes back to the corner saved at the
    // press and runs to that edge.
    const bool pastRight = innerRight - x0 > w;
    const bool pastBottom = innerBottom - y0 > h;
    if (pastRight) {
        left = savedLeft_;
        width = w - (left - x0);
    }
    if (pastBottom) {
        top = savedTop_;
        height = h - (top - y0);
    }
    // With the picture at x0 = 13, w = 374 and a rectangle at left 50, width 200, Left is 37 and
    // Right is 374 + 13 - 200 - 50 = 137.
    margins_ = {top - y0, h + y0 - height - top, left - x0, w + x0 - width - left};
    KeepOnPicture();
    RememberShares();
}

// Margins are never negative and leave at least MinCropExtent pixels of the picture, so the
// rectangle, the spinners and what Ok stores always describe the same area of the picture.
void TCropEditorModel::KeepOnPicture() {
    // The first margin of each pair wins: on a height of 298, Up 200 and Down 100 give a room of
    // 288, so Down drops to 88 and the rectangle is 10 high.
    const auto keep = [](int& first, int& second, int extent) {
        const int room = std::max(extent - MinCropExtent, 0);
        first = std::clamp(first, 0, room);
        second = std::clamp(second, 0, room - first);
    };
    keep(margins_.Up, margins_.Down, picture_.Height);
    keep(margins_.Left, margins_.Right, picture_.Width);
    rect_ = RectFromMargins();
}

TMarginRange TCropEditorModel::MarginRange(TCropSide side) const {
    const int extent = IsVertical(side) ? picture_.Height : picture_.Width;
    const int other = MarginAt(margins_, Opposite(side));
    // The upper end never falls below the current value, so the spinner can keep it: on a width of
    // 374 with Right at 100, Left may reach 264.
    return {0, std::max(extent - other - MinCropExtent, MarginAt(margins_, side))};
}

void TCropEditorModel::SpinnerChanged(TCropSide side, int value) {
    const bool vertical = IsVertical(side);
    int& margin = MarginAt(margins_, side);
    const int shown = vertical ? rect_.Height : rect_.Width;
    // A larger value shrinks the rectangle, so at the minimum extent it is refused, and so is an
    // unchanged value; a smaller one still goes through.
    if (shown <= MinCropExtent && value >= margin) {
        return;
    }
    // A step of several pixels at once stops where the rectangle reaches its minimum.
    const TMarginRange range = MarginRange(side);
    margin = std::clamp(value, range.Min, range.Max);
    rect_ = RectFromMargins();
    RememberShares();
    // The drag-back corner follows the rectangle's new top or left.
    if (vertical) {
        savedTop_ = picture_.Top + margins_.Up;
    } else {
        savedLeft_ = picture_.Left + margins_.Left;
    }
}

void TCropEditorModel::Reset() {
    margins_ = {};
    shares_ = {};
    rect_ = picture_;
    savedTop_ = picture_.Top;
    savedLeft_ = picture_.Left;
}

void TCropEditorModel::Store(TlvFilesRecord& record) const {
    // Preview margins come from shares_ on storedPicture_, so they stay in the first placed
    // picture's pixels however the image was resized since.
    const TViewMargins stored = MarginsOf(shares_, storedPicture_);
    record.ViewCropTop = stored.Up;
    record.ViewCropLeft = stored.Left;
    record.ViewCropBottom = stored.Down;
    record.ViewCropRight = stored.Right;
    const auto scaled = [](int margin, int source, int preview) {
        if (preview <= 0) {
            return 0;
        }
        // Halving and doubling drops the lowest bit: a margin of 15 on a preview 374 wide with a
        // source 720 wide gives 28.88, rounded to 29, stored as 28.
        return 2 * (NearestEven(double(margin) * source / preview) / 2);
    };
    record.CropTop = scaled(margins_.Up, sourceHeight_, picture_.Height);
    record.CropBottom = scaled(margins_.Down, sourceHeight_, picture_.Height);
    record.CropLeft = scaled(margins_.Left, sourceWidth_, picture_.Width);
    record.CropRight = scaled(margins_.Right, sourceWidth_, picture_.Width);
}

} // namespace tessaro
