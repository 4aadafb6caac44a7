#pragma once

#include <QGroupBox>

namespace quenmoor {

// A frame with its caption set into its top line, the line running through the caption's
// middle, as group boxes are drawn on Windows. A style's own group box draws the line below the
// caption, which in the window's fixed layout crosses the top edge of the first value box.
class FrameBox : public QGroupBox {
    Q_OBJECT

  public:
    using QGroupBox::QGroupBox;

    // The height the caption takes at the top of the frame, in this font.
    [[nodiscard]] static int captionHeight(const QFont& font);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quenmoor
