// The general and form-2 sheets read back from the workbook model: texts, numbers, merges,
// widths, heights, fonts, fills, borders and the group and total rows with their sums.
#include "reports/Form2ReportSheet.h"
#include "reports/GeneralReportSheet.h"

#include "platform/excel/Workbook.h"

#include <gtest/gtest.h>
#include <optional>

using namespace land;
using namespace land::excel;
using namespace land::reports;

namespace {

QString text(const Worksheet& s, int row, int column) { return s.value(row, column).text(); }

// The five numbers of a row from its first area column on; empty cells read as "-".
QString numbers(const Worksheet& s, int row, int firstColumn)
{
    // Keeps a written zero apart from an empty cell: 6, nothing, 0, 0, 0 reads as "6|-|0|0|0". A
    // text in an area column appears as it is and so fails the comparison. The first area column
    // is 3 on the general sheet and 4 on form 2.
    QStringList out;
    for (int c = firstColumn; c < firstColumn + 5; ++c) {
        const Value v = s.value(row, c);
        out << (v.isNumber() ? QString::number(v.number()) : v.isEmpty() ? QStringLiteral("-") : v.text());
    }
    return out.join(QLatin1Char('|'));
}

bool merged(const Worksheet& s, CellRect rect)
{
    // The rectangle must match exactly, as first row, first column, last row, last column; a
    // larger merge that covers it does not count.
    for (const CellRect& m : s.merges())
        if (m == rect) return true;
    return false;
}

bool boldAcross(const Worksheet& s, int row, int first, int last)
{
    // Both ends are included, so a range that goes one column too far fails when the formatting
    // stops earlier.
    for (int c = first; c <= last; ++c)
        if (!s.format(row, c).bold) return false;
    return true;
}

Border medium() { return Border{LineStyle::Continuous, BorderWeight::Medium}; }

bool boxed(const Format& f) { return f.left == medium() && f.right == medium() && f.top == medium() && f.bottom == medium(); }

// std::nullopt makes a cell that is left empty, which is not the same as 0 on the sheet although
// both add nothing to a total.
AreaValues areas(std::optional<double> a, std::optional<double> b, std::optional<double> c, std::optional<double> d,
                 std::optional<double> e)
{
    return {a, b, c, d, e};
}

GeneralReportContext generalContext(bool settlement)
{
    GeneralReportContext c;
    // The blanks around the number are deliberate input: the title in row 17 must show it trimmed,
    // with single spaces on both sides.
    c.boundaryPlotText = QStringLiteral("  99:01 ");
    c.settlementText = settlement ? QStringLiteral("Луговое") : QString();
    c.settlementChosen = settlement;
    c.rightColumnWidth = 30;
    // Five different widths, so that two swapped columns would be noticed. 255 is the widest
    // column Excel allows.
    c.areaWidths = {10, 12, 14, 16, 255};
    c.year = 2026;
    return c;
}

} // namespace

TEST(GeneralReportSheetLayout, WritesTheApprovalBlockTitleAndColumnTitles)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    GeneralReportSheet sheet(s, generalContext(true));
    sheet.writeHeader();

    // The approval texts stand in the first cell of their merged rows, right-aligned and bold.
    const std::pair<int, QString> approval[] = {
        {4, QStringLiteral("УТВЕРЖДАЮ:")},
        {5, QStringLiteral("Глава администрации")},
        {6, QString(25, u'_') + QStringLiteral("муниципального района (городского округа)")},
        {7, QStringLiteral("Тальмирской области")},
        {9, QString(66, u'_')},
        {10, QStringLiteral("(подпись)") + QString(42, u' ') + QStringLiteral("(Ф.И.О)") + QString(13, u' ')},
        {12, QString(33, u' ') + QStringLiteral("М.П.") + QString(34, u' ')},
        {14, QStringLiteral("\"_______\"_____________________2026 г.")},
    };
    for (const auto& [row, expected] : approval) {
        EXPECT_EQ(text(s, row, 2), expected) << row;
        EXPECT_TRUE(merged(s, {row, 2, row, 7})) << row;
        EXPECT_EQ(s.format(row, 2).hAlign, HAlign::Right) << row;
        EXPECT_TRUE(s.format(row, 2).bold) << row;
        // Column 7 is the last cell of the merged row. It must be empty, since the text belongs to
        // the first cell alone.
        EXPECT_TRUE(s.value(row, 7).isEmpty()) << row;
    }
    EXPECT_TRUE(s.format(15, 2).bold);

    EXPECT_EQ(text(s, 17, 2), QStringLiteral("Информация о землях с/х населения 99:01 муниципального района (городского округа)"));
    EXPECT_TRUE(merged(s, {17, 2, 17, 7}));
    const Format title = s.format(17, 2);
    EXPECT_TRUE(title.bold && title.wrap);
    EXPECT_EQ(title.hAlign, HAlign::Center);
    EXPECT_EQ(text(s, 19, 2), QStringLiteral("Луговое"));

    const QString titles[] = {"Вид права", "Общая площадь земель сельхоз назначения, га", "Площадь с/х угодий, га",
                              "Площадь пашни, га", "Прошедшие гос кадастровый учет, га", "Прошедшие регистрацию в УФРС, га"};
    // The first width is the context's rightColumnWidth and the other five are its areaWidths,
    // which fall on columns B to G. Column A is a narrow margin.
    const double widths[] = {30, 10, 12, 14, 16, 255};
    EXPECT_EQ(s.columnWidth(1), 1.0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(text(s, 20, 2 + i), titles[i]) << i;
        EXPECT_EQ(s.columnWidth(2 + i), widths[i]) << i;
        const Format f = s.format(20, 2 + i);
        EXPECT_TRUE(boxed(f)) << i;
        EXPECT_EQ(f.fontName, QStringLiteral("Times New Roman"));
        EXPECT_EQ(f.fontSize, 12);
        EXPECT_EQ(f.hAlign, HAlign::Center);
        EXPECT_EQ(f.vAlign, VAlign::Center);
        // 12632256 is 192 * 65536 + 192 * 256 + 192, a grey with 192 in each channel, so the order
        // of blue and red makes no difference here. The saved file shows the same colour as 192,
        // 192, 192.
        EXPECT_EQ(f.fill, Color::fromBgr(12632256));
        // Cells written later in the report's columns are centred and wrapped.
        EXPECT_EQ(s.format(40, 2 + i).hAlign, HAlign::Center);
        EXPECT_TRUE(s.format(40, 2 + i).wrap);
    }
    // Column H lies just outside the table, so the grey must stop at G.
    EXPECT_FALSE(s.format(20, 8).fill.has_value());
}

TEST(GeneralReportSheetLayout, WithoutASettlementEndsWithTheLastKind)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    GeneralReportSheet sheet(s, generalContext(false));
    sheet.writeHeader();
    sheet.addRow({QStringLiteral("Собственность"), QString(), areas(6, 2, 1, 0, 2)});
    sheet.addRow({QStringLiteral("Аренда"), QString(), areas(1.5, 0, 0, 1.5, 0)});
    // Without a settlement finish() has nothing to add: the kinds stand directly under the titles,
    // with no farm headings and no totals.
    sheet.finish();

    EXPECT_EQ(text(s, 21, 2), QStringLiteral("Собственность"));
    EXPECT_EQ(numbers(s, 21, 3), QStringLiteral("6|2|1|0|2"));
    EXPECT_EQ(numbers(s, 22, 3), QStringLiteral("1.5|0|0|1.5|0"));
    for (int c = 2; c <= 7; ++c) EXPECT_TRUE(boxed(s.format(22, c))) << c;
    EXPECT_FALSE(boxed(s.format(22, 8)));
    EXPECT_FALSE(s.format(21, 2).bold);
    EXPECT_LE(s.lastCellRow(), 22) << "nothing below the last row";
    // Counts the data rows handed to addRow(). The farm test below also gets 3 although nine rows
    // of the sheet are taken up.
    EXPECT_EQ(sheet.rowsWritten(), 2);
}

TEST(GeneralReportSheetLayout, WithASettlementWritesFarmHeadersAndTotals)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    GeneralReportSheet sheet(s, generalContext(true));
    sheet.writeHeader();
    sheet.addRow({QStringLiteral("Общая долевая собственность"), QStringLiteral("Колхоз Альфа"), areas(8.5, 8.5, 8, 8.5, 0)});
    sheet.addRow({QStringLiteral("Собственность"), QStringLiteral("Колхоз Альфа"), areas(1, 0, 0, 0, 0)});
    sheet.addRow({QStringLiteral("Собственность"), QStringLiteral("Колхоз Бета"), areas(0, 2, 1, 0, 2)});
    sheet.finish();

    struct Line {
        int row;
        const char* b;
        const char* numbers; // nullptr: none
    };
    // The farm total in row 24 is the sum of rows 22 and 23, 8.5 + 1 = 9.5 in the first column.
    // The settlement total in row 29 adds the farms, for example 8.5 + 2 = 10.5 in the second. The
    // last farm's total comes after a blank row 27, while a farm that is followed by another is
    // closed without a gap.
    const Line lines[] = {
        {21, "Колхоз Альфа", nullptr},
        {22, "Общая долевая собственность", "8.5|8.5|8|8.5|0"},
        {23, "Собственность", "1|0|0|0|0"},
        {24, "Итого по хозяйству", "9.5|8.5|8|8.5|0"},
        {25, "Колхоз Бета", nullptr},
        {26, "Собственность", "0|2|1|0|2"},
        {27, "", nullptr},
        {28, "Итого по хозяйству", "0|2|1|0|2"},
        {29, "Итого по сельскому поселению", "9.5|10.5|9|8.5|2"},
    };
    for (const Line& l : lines) {
        EXPECT_EQ(text(s, l.row, 2), QString::fromUtf8(l.b)) << l.row;
        if (l.numbers) {
            EXPECT_EQ(numbers(s, l.row, 3), QString::fromUtf8(l.numbers)) << l.row;
        }
    }
    // The farm heading is merged and bold up to column K, four columns beyond the table's last
    // one, G.
    for (int row : {21, 25}) {
        EXPECT_TRUE(merged(s, {row, 2, row, 11})) << row;
        EXPECT_TRUE(boldAcross(s, row, 2, 11)) << row;
        EXPECT_EQ(s.format(row, 2).hAlign, HAlign::Center);
    }
    // The farm total within the run is bold over B to K, the last farm's and the settlement's over B to G.
    EXPECT_TRUE(boldAcross(s, 24, 2, 11));
    EXPECT_TRUE(boldAcross(s, 28, 2, 7));
    // Column H is the first one past the narrower bold range, so this tells the last farm's total
    // from the one in row 24.
    EXPECT_FALSE(s.format(28, 8).bold);
    EXPECT_TRUE(boldAcross(s, 29, 2, 7));
    EXPECT_FALSE(boxed(s.format(24, 2)));
    EXPECT_EQ(sheet.rowsWritten(), 3);
}

TEST(GeneralReportSheetLayout, TheZeroRowWithASettlementStillGetsTheSettlementTotal)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    GeneralReportSheet sheet(s, generalContext(true));
    sheet.writeHeader();
    // A row of zeros without a kind or a farm makes no farm heading and no farm total. It stands
    // in row 21, row 22 stays blank and the settlement total follows in row 23.
    sheet.addRow({QString(), QString(), areas(0, 0, 0, 0, 0)});
    sheet.finish();
    EXPECT_EQ(numbers(s, 21, 3), QStringLiteral("0|0|0|0|0"));
    EXPECT_TRUE(s.value(22, 2).isEmpty());
    EXPECT_EQ(text(s, 23, 2), QStringLiteral("Итого по сельскому поселению"));
    EXPECT_EQ(numbers(s, 23, 3), QStringLiteral("0|0|0|0|0"));
}

namespace {

Form2ReportRow form2Row(const char* settle, const char* kind, const char* owner, AreaValues a)
{
    Form2ReportRow r;
    r.settleName = QString::fromUtf8(settle);
    r.rightName = QString::fromUtf8(kind);
    r.ownerName = QString::fromUtf8(owner);
    r.leaseOwner = QStringLiteral("ЗАО \"Арендатор\"");
    // areas is what the row shows and counted is what the totals add. They start out equal; a test
    // that needs a holder's part to differ changes counted afterwards.
    r.areas = a;
    r.counted = a;
    r.cadNum = QStringLiteral("99:01:1");
    r.docRight = QStringLiteral("№С-7, 2019-05-20");
    r.leaseDate = QStringLiteral("2015-03-01");
    r.leaseTerm = QStringLiteral("30 дней");
    return r;
}

struct SheetLine {
    int row;
    const char* a;
    const char* numbers; // D to H; nullptr: not looked at
};

void expectLines(const Worksheet& s, std::initializer_list<SheetLine> lines)
{
    for (const SheetLine& l : lines) {
        EXPECT_EQ(text(s, l.row, 1), QString::fromUtf8(l.a)) << l.row;
        if (l.numbers) {
            EXPECT_EQ(numbers(s, l.row, 4), QString::fromUtf8(l.numbers)) << l.row;
        }
    }
}

} // namespace

TEST(Form2ReportSheetLayout, WritesTheTwoRowTitleBlock)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    Form2ReportSheet sheet(book);
    sheet.writeHeader();

    const char* titles[] = {"Вид права", "Наименование собственника", "Наименование арендатора, пользователя",
                            "Общая площадь земель сельхоз назначения, га", "Площадь с/х угодий, га", "Площадь пашни, га",
                            "Прошедшие гос кадастровый учет, га", "Прошедшие регистрацию в УФРС, га",
                            "Кадастровый номер земельного участка", "Правоустанавливающий документ(свидетельство)№,дата",
                            "Правоустанавливающий документ (договор аренды)"};
    const double widths[] = {20, 15, 15, 10, 8, 8, 8, 8, 10, 10, 10, 10};
    for (int c = 1; c <= 12; ++c) {
        // Row 2 has eleven titles for twelve columns, because the last title spans columns 11 and
        // 12 and has its two subtitles in row 3. The condition keeps the index inside the array.
        if (c <= 11) {
            EXPECT_EQ(text(s, 2, c), QString::fromUtf8(titles[c - 1])) << c;
        }
        // The first ten titles cover both rows of the block; columns 11 and 12 are split by their
        // subtitles and are merged across instead.
        if (c <= 10) {
            EXPECT_TRUE(merged(s, {2, c, 3, c})) << c;
        }
        EXPECT_EQ(s.columnWidth(c), widths[c - 1]) << c;
        for (int row : {2, 3}) {
            const Format f = s.format(row, c);
            EXPECT_TRUE(boxed(f)) << row << "," << c;
            EXPECT_EQ(f.fontName, QStringLiteral("Times New Roman"));
            EXPECT_EQ(f.fontSize, 12);
            EXPECT_EQ(f.hAlign, HAlign::Center);
            EXPECT_EQ(f.vAlign, VAlign::Center);
            EXPECT_EQ(f.fill, Color::fromBgr(12632256));
        }
        EXPECT_EQ(s.format(40, c).hAlign, HAlign::Center) << c;
        EXPECT_TRUE(s.format(40, c).wrap) << c;
    }
    EXPECT_TRUE(merged(s, {2, 11, 2, 12}));
    EXPECT_EQ(text(s, 3, 11), QStringLiteral("Дата"));
    EXPECT_EQ(text(s, 3, 12), QStringLiteral("Срок аренды"));
    EXPECT_EQ(s.rowHeight(2), 54.75);
    EXPECT_EQ(s.rowHeight(3), 54.75);
    // An empty height means that none was set, so the fixed height must apply to the two title
    // rows and not to the data below.
    EXPECT_FALSE(s.rowHeight(4).has_value());
}

TEST(Form2ReportSheetLayout, NoRowsGiveTheDistrictTotalInRowFive)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    Form2ReportSheet sheet(book);
    sheet.writeHeader();
    sheet.finish();
    // With no settlement opened, row 4 is left blank and the district total still comes out, with
    // zeros instead of empty cells. After real groups the same total follows the last settlement's
    // total directly.
    EXPECT_TRUE(s.value(4, 1).isEmpty());
    expectLines(s, {{5, "Итого по району", "0|0|0|0|0"}});
    EXPECT_TRUE(boldAcross(s, 5, 1, 12));
}

TEST(Form2ReportSheetLayout, GroupsBySettlementAndKindWithTheirTotals)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    Form2ReportSheet sheet(book);
    sheet.writeHeader();
    // A change of settlement whose first kind is the previous row's still closes that kind.
    sheet.addRow(form2Row("Заречное", "Сервитут", "Борисова Анна Петровна", areas(0, 0, 0, 0, 0)));
    // The missing second area shows as "-" in row 7 but counts as 0, so the total in row 8 reads
    // "6|0|0|0|0".
    sheet.addRow(form2Row("Заречное", "Собственность", "Антонов Иван Ильич", areas(6, std::nullopt, 0, 0, 0)));
    // The kind is the same as in the row before, so the settlement alone has to trigger the
    // closing totals in rows 8 and 9. If only a change of kind did that, the sums of the two
    // settlements would run together.
    sheet.addRow(form2Row("Луговое", "Собственность", "Борисова Анна Петровна", areas(0, 2, 1, 0, 2)));
    // The row shows its plot's whole arable land; the totals add the holder's part of it.
    Form2ReportRow shared = form2Row("Луговое", "Собственность", "Антонов Иван Ильич", areas(1, 1, 1, 1, 1));
    // Index 2 is the arable land. Row 12 shows the full 1, while the total in row 13 is 1 + 0.5 =
    // 1.5, and the totals of the settlement and the district take over that 1.5.
    shared.counted[2] = 0.5;
    sheet.addRow(shared);
    sheet.finish();

    expectLines(s, {{4, "Заречное", nullptr},
                    {5, "Сервитут", "0|0|0|0|0"},
                    {6, "Итого", "0|0|0|0|0"},
                    {7, "Собственность", "6|-|0|0|0"},
                    {8, "Итого", "6|0|0|0|0"},
                    {9, "Итого по сельскому поселению", "6|0|0|0|0"},
                    {10, "Луговое", nullptr},
                    {11, "Собственность", "0|2|1|0|2"},
                    {12, "Собственность", "1|1|1|1|1"},
                    {13, "Итого", "1|3|1.5|1|3"},
                    {14, "Итого по сельскому поселению", "1|3|1.5|1|3"},
                    {15, "Итого по району", "7|3|1.5|1|3"}});
    EXPECT_TRUE(s.value(16, 1).isEmpty());

    for (int row : {4, 10}) {
        EXPECT_TRUE(merged(s, {row, 1, row, 12})) << row;
        EXPECT_TRUE(boldAcross(s, row, 1, 12)) << row;
        EXPECT_EQ(s.format(row, 1).hAlign, HAlign::Center);
        EXPECT_TRUE(s.format(row, 1).wrap);
    }
    for (int row : {6, 8, 9, 13, 14, 15}) {
        EXPECT_TRUE(boldAcross(s, row, 1, 12)) << row;
        EXPECT_FALSE(boxed(s.format(row, 1))) << row;
    }
    // A data row: its twelve values, boxed, not bold.
    const QString expected[] = {"Собственность", "Антонов Иван Ильич", "ЗАО \"Арендатор\"", "", "", "", "", "",
                                "99:01:1", "№С-7, 2019-05-20", "2015-03-01", "30 дней"};
    for (int c = 1; c <= 12; ++c) {
        // Columns 4 to 8 hold numbers, which expectLines() has already compared for this row, so
        // their places in expected are left blank and skipped.
        if (c < 4 || c > 8) {
            EXPECT_EQ(text(s, 12, c), expected[c - 1]) << c;
        }
        EXPECT_TRUE(boxed(s.format(12, c))) << c;
        EXPECT_FALSE(s.format(12, c).bold) << c;
    }
}

TEST(Form2ReportSheetLayout, RowsWithoutASettlementMakeAGroupOfTheirOwn)
{
    Workbook book;
    Worksheet& s = book.sheet(1);
    Form2ReportSheet sheet(book);
    sheet.writeHeader();
    // An empty settlement name is a group like any other: it gets a heading with a text of its own
    // and its own total, and it enters the district total, 5 + 1 = 6 in the first column.
    sheet.addRow(form2Row("", "Постоянное пользование", "ООО \"Нива\"", areas(5, 5, 0, 0, 0)));
    sheet.addRow(form2Row("Луговое", "Собственность", "Антонов Иван Ильич", areas(1, 0, 0, 0, 0)));
    sheet.finish();

    expectLines(s, {{4, "(без сельского поселения)", nullptr},
                    {5, "Постоянное пользование", "5|5|0|0|0"},
                    {6, "Итого", "5|5|0|0|0"},
                    {7, "Итого по сельскому поселению", "5|5|0|0|0"},
                    {8, "Луговое", nullptr},
                    {9, "Собственность", "1|0|0|0|0"},
                    {10, "Итого", "1|0|0|0|0"},
                    {11, "Итого по сельскому поселению", "1|0|0|0|0"},
                    {12, "Итого по району", "6|5|0|0|0"}});
}
