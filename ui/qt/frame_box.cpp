#include "ui/qt/frame_box.h"

#include <QFontMetrics>
#include <QStylePainter>
#include <qdrawutil.h>

namespace quenmoor {
namespace {

constexpr int kCaptionIndent = 8; // from the frame's left edge to the caption's first letter
constexpr int kCaptionGap = 2;    // the line stops this far either side of the caption

} // namespace

int FrameBox::captionHeight(const QFont& font) {
    return QFontMetrics(font).height();
}

void FrameBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const QFontMetrics metrics(font());
    const int lineY = captionHeight(font()) / 2;

    // An etched line; a style's own group-box frame would be placed below the caption again.
    qDrawShadeRect(&painter, rect().adjusted(0, lineY, 0, 0), palette(), true, 1, 0);

    const QString caption = title();
    const QRect captionRect(kCaptionIndent, 0, metrics.horizontalAdvance(caption),
                            captionHeight(font()));
    painter.fillRect(captionRect.adjusted(-kCaptionGap, 0, kCaptionGap, 0),
                     palette().brush(backgroundRole()));
    painter.drawItemText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         palette(), isEnabled(), caption, QPalette::WindowText);
}

} // namespace quenmoor
