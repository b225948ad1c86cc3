/*
 * Paints combo-box list items and sizes group-box margins. DrawItemBackground fills an item
 * plainly or with a framed highlight. TParameterItemDelegate draws that background on white and
 * then one line of black text, cut with "..." to fit. UseParameterItemDrawing installs the
 * delegate on a combo box, and GroupTopMargin works out a group box's top layout margin from its
 * font height.
 */
#include "formatpanel/ParameterBoxDrawing.h"

#include <QComboBox>
#include <QPainter>

#include <algorithm>

namespace tessaro {

void DrawItemBackground(QPainter* painter, const QRect& rect, bool highlighted,
                        const QColor& plain) {
    // A plain item gets only the fill colour: no frame and no inset.
    if (!highlighted) {
        painter->fillRect(rect, plain);
        return;
    }
    // The white base stays visible as a 2-pixel ring around the highlight fill.
    painter->fillRect(rect, Qt::white);
    const QRect fill = rect.adjusted(2, 2, -2, -2);
    painter->fillRect(fill, QColor(185, 204, 236));
    painter->setPen(QColor(122, 160, 218));
    painter->setBrush(Qt::NoBrush);
    // The frame starts one pixel above and left of the fill, so for a 20x20 rect the fill covers
    // (2,2) to (17,17) and the frame is drawn from (1,1).
    painter->drawRect(fill.adjusted(-1, -1, 0, 0));
}

void TParameterItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // save and restore keep the pen and brush set here and in DrawItemBackground from leaking into
    // the caller's painter.
    painter->save();
    // A selected, focused or hovered item is highlighted.
    const bool highlighted =
        option.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    DrawItemBackground(painter, option.rect, highlighted, Qt::white);
    // The 3-pixel inset on each side is also the width passed to elidedText, so the "..." always
    // ends inside it.
    const QRect textRect = option.rect.adjusted(3, 0, -3, 0);
    painter->setPen(Qt::black);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideRight, textRect.width()));
    painter->restore();
}

void UseParameterItemDrawing(QComboBox* box) {
    // Parenting the delegate to box lets Qt delete it with the box.
    box->setItemDelegate(new TParameterItemDelegate(box));
}

int GroupTopMargin(const QWidget* group) {
    constexpr int SkinTitleMargin = 9; // the skins' margin-top and border
    // A font height of 16 gives 7; a height of 12 would give 3 and is raised to the floor of 4.
    return std::max(4, group->fontMetrics().height() - SkinTitleMargin);
}

} // namespace tessaro
