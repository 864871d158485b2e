#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStringView>
#include <array>
#include <memory>

class QPainter;
class QRect;

namespace land::ui {

// One line of cell text drawn from a table of the font's glyphs and advances, with no text
// layout: a grid draws every visible cell on each scroll, and the texts of this register
// (Cyrillic, Latin, digits and the punctuation of its code page) need no shaping. A text with
// any other character, or one the font has no glyph for, is declined and drawn the usual way.
class CellText {
public:
    explicit CellText(const QFont& font);

    const QFont& font() const { return font_; }
    // The text's advance in pixels; negative when the text is declined.
    qreal width(QStringView text);
    // Draws the text on the painter's pen, centred vertically in the rect and aligned left or
    // right; false (nothing drawn) when the text is declined or wider than the rect.
    bool draw(QPainter& painter, const QRect& rect, Qt::Alignment alignment, QStringView text);

    // The two steps of draw, for a caller that paints beneath the text only once it knows the
    // text will be drawn: false when declined.
    bool layOut(QStringView text);
    qreal laidOutWidth() const { return laidOutWidth_; }
    void drawLaidOut(QPainter& painter, const QRect& rect, Qt::Alignment alignment) const;

private:
    quint32 glyph(char16_t c); // 0: declined

    QFont font_;
    QRawFont raw_;
    qreal ascent_ = 0;
    qreal descent_ = 0;
    using Page = std::array<quint32, 256>;
    std::array<std::unique_ptr<Page>, 0x22> pages_; // glyph index by character, page by page
    // Reused from cell to cell; a glyph run shares the lists while it draws.
    QList<quint32> indexes_;
    QList<QPointF> advances_;
    QList<QPointF> positions_;
    qreal laidOutWidth_ = 0;
};

} // namespace land::ui
