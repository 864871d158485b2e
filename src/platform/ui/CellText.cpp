#include "CellText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRect>

namespace land::ui {
namespace {

constexpr char16_t kTableEnd = 0x2150;
static_assert(kTableEnd <= 0x2200, "the table's pages cover the characters drawn");
constexpr quint32 kUnknown = 0xFFFFFFFF; // not looked up yet

// Letters, digits and punctuation drawn glyph by glyph, with nothing to shape: Latin,
// Cyrillic, general punctuation and the letter-like signs (the code page's "№" among them).
// Combining marks and format characters (the soft hyphen) are left to the text layout.
bool plain(char16_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x24F && c != 0xAD) || (c >= 0x400 && c <= 0x482)
        || (c >= 0x48A && c <= 0x52F) || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E)
        || (c >= 0x20A0 && c <= 0x20BF) || (c >= 0x2100 && c < kTableEnd);
}

} // namespace

CellText::CellText(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font))
{
    const QFontMetricsF metrics(font);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
}

quint32 CellText::glyph(char16_t c)
{
    if (!plain(c) || !raw_.isValid()) return 0;
    // A page of the table for each block of 256 characters met: a grid's texts touch few.
    std::unique_ptr<Page>& page = pages_[c >> 8];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(kUnknown);
    }
    quint32& index = (*page)[c & 0xFF];
    if (index == kUnknown) {
        const QChar ch(c);
        int count = 1;
        quint32 found = 0;
        // 0: the font lacks it, and a fallback font would draw it
        index = raw_.glyphIndexesForChars(&ch, 1, &found, &count) && count == 1 ? found : 0;
    }
    return index;
}

bool CellText::layOut(QStringView text)
{
    indexes_.clear();
    for (QChar ch : text) {
        const quint32 g = glyph(ch.unicode());
        if (g == 0) return false;
        indexes_.push_back(g);
    }
    // Kerned as the text layout kerns, so a cell looks the same drawn either way.
    const int n = static_cast<int>(indexes_.size());
    advances_.resize(n);
    positions_.resize(n);
    if (n > 0 && !raw_.advancesForGlyphIndexes(indexes_.data(), advances_.data(), n, QRawFont::KernedAdvances))
        return false;
    qreal x = 0;
    for (int i = 0; i < n; ++i) {
        positions_[i] = QPointF(x, 0);
        x += advances_[i].x();
    }
    laidOutWidth_ = x;
    return true;
}

qreal CellText::width(QStringView text) { return layOut(text) ? laidOutWidth_ : -1; }

bool CellText::draw(QPainter& painter, const QRect& rect, Qt::Alignment alignment, QStringView text)
{
    if (!layOut(text) || laidOutWidth_ > rect.width()) return false;
    drawLaidOut(painter, rect, alignment);
    return true;
}

void CellText::drawLaidOut(QPainter& painter, const QRect& rect, Qt::Alignment alignment) const
{
    if (indexes_.empty()) return;
    const qreal x = alignment & Qt::AlignRight ? rect.x() + rect.width() - laidOutWidth_ : rect.x();
    const qreal baseline = rect.y() + (rect.height() - (ascent_ + descent_)) / 2 + ascent_;
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes_);
    run.setPositions(positions_);
    painter.drawGlyphRun(QPointF(x, baseline), run);
}

} // namespace land::ui
