/*
 * Compares the fast text drawing of ui::CellText with what the widget style paints for the same
 * cell. Two helpers draw one text into equal blank images, one through the style and one through
 * the glyph table, and the tests expect identical pixels or a refusal. Font, size and text margin
 * have to agree on both sides, or the comparison would fail for reasons unrelated to the text.
 */
#include "platform/ui/CellText.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <gtest/gtest.h>

using namespace land;

namespace {

class CellTextTest : public ::testing::Test {
protected:
    QImage blank() const
    {
        QImage image(size_, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    }
    // The cell as the style's own item painting draws it.
    QImage styleCell(const QString& text, Qt::Alignment alignment)
    {
        QImage image = blank();
        QPainter p(&image);
        QStyleOptionViewItem o;
        o.initFrom(&view_);
        // Set after initFrom, which fills in the view's own rectangle and state; the plain values
        // here keep focus or selection out of the picture.
        o.rect = QRect(QPoint(0, 0), size_);
        o.font = view_.font();
        o.text = text;
        o.features |= QStyleOptionViewItem::HasDisplay;
        o.displayAlignment = alignment | Qt::AlignVCenter;
        o.textElideMode = Qt::ElideRight;
        o.state = QStyle::State_Enabled | QStyle::State_Active;
        o.widget = &view_;
        view_.style()->drawControl(QStyle::CE_ItemViewItem, &o, &p, &view_);
        return image;
    }
    QRect textRect() const
    {
        // Mirrors the margin the style leaves beside item text. With a metric of 2 the margin is
        // 3, and the 220 pixel cell leaves 214 for text.
        const int margin = view_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view_) + 1;
        return QRect(QPoint(0, 0), size_).adjusted(margin, 0, -margin, 0);
    }
    // The same cell drawn from the glyph table; nullopt when it declines.
    std::optional<QImage> fastCell(const QString& text, Qt::Alignment alignment)
    {
        QImage image = blank();
        QPainter p(&image);
        // The Active colour group matches the State_Active given to the style.
        p.setPen(view_.palette().color(QPalette::Active, QPalette::Text));
        if (!cell_.draw(p, textRect(), alignment, text)) return std::nullopt;
        return image;
    }

    // Order matters: size_ and cell_ are initialised from view_, so it must be declared before
    // them.
    QTableView view_;
    QSize size_{220, view_.fontMetrics().height() + 6};
    ui::CellText cell_{view_.font()};
};

} // namespace

// Kerned pairs ("AV", "Ту") included: a cell must not shift when the style takes over its drawing.
TEST_F(CellTextTest, DrawsPixelForPixelWhatTheStyleDraws)
{
    // The empty string must be accepted too, and drawn as an untouched cell.
    for (const char* t : {"Иванов", "Тарасова Юлия Петровна", "10.500", "№ 12-АБ «Лес» — 2024…", "AVAWAY To",
                          "Ту Го ТА Ёлкина", "с. Николаевка, ул. Ленина, д. 5", ""}) {
        const QString text = QString::fromUtf8(t);
        for (Qt::Alignment a : {Qt::AlignLeft, Qt::AlignRight}) {
            const std::optional<QImage> fast = fastCell(text, a);
            ASSERT_TRUE(fast) << t;
            EXPECT_TRUE(*fast == styleCell(text, a)) << t << (a == Qt::AlignLeft ? " left" : " right");
        }
        // The width may differ by half a pixel, while the images above allow no difference.
        EXPECT_NEAR(cell_.width(text), QFontMetricsF(view_.font()).horizontalAdvance(text), 0.5) << t;
    }
}

// What needs shaping, a fallback font or elision is left to the style, and nothing is drawn.
TEST_F(CellTextTest, DeclinesWhatItCannotDrawAsTheStyleWould)
{
    const QString declined[] = {QString::fromUtf8("Место 中"), QString::fromUtf8("е\u0301"),
                                QString::fromUtf8("пере\u00ADнос"), QString::fromUtf8("\u200Fabc")};
    for (const QString& text : declined) {
        // A negative width means that the text cannot be handled, as opposed to 0 for an empty
        // one.
        EXPECT_LT(cell_.width(text), 0) << text.toStdString();
        EXPECT_FALSE(fastCell(text, Qt::AlignLeft)) << text.toStdString();
    }
    // This text can be measured but does not fit, so the width is positive and just the drawing is
    // refused.
    const QString wide(200, QLatin1Char('W'));
    EXPECT_GT(cell_.width(wide), textRect().width());
    EXPECT_FALSE(fastCell(wide, Qt::AlignLeft));
}
