#include "platform/excel/Workbook.h"
#include "support/XlsReadBack.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace land::excel;
using land::test::cellOf;
using land::test::readBack;
using land::test::XlBlank;
using land::test::XlDate;
using land::test::XlNumber;
using land::test::XlText;

namespace {

// A fresh fixture is built for each test, so tests cannot see each other's files, and the folder
// goes away with the fixture.
class XlsFile : public ::testing::Test {
protected:
    // Returns the path only once saveAs has come back; a failed save throws Error instead. Saving
    // twice under the default name in one test writes over the same file.
    QString save(Workbook& book, const QString& name = QStringLiteral("book.xls")) {
        const QString path = dir.filePath(name);
        book.saveAs(path);
        return path;
    }
    // The index counts from 0 here, so index 0 is the sheet that book.sheet(1) filled.
    QJsonObject sheetOf(const QJsonObject& book, int index = 0) {
        return book[QStringLiteral("sheets")].toArray()[index].toObject();
    }
    QTemporaryDir dir;
};

// Each value type picks its own default number format. A QDate gets the day format, a QDateTime
// the one with the time, and everything else here General.
TEST_F(XlsFile, ValuesKeepTheirTypesAndNumberFormats) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.cells(1, 1).setValue(QStringLiteral("Ёлкина \"Щ\" — правообладатель"));
    ws.cells(1, 2).setValue(12345.67);
    ws.cells(1, 3).setValue(-5);
    ws.cells(1, 4).setValue(QDate(2024, 2, 29));
    ws.cells(1, 5).setValue(QDateTime(QDate(2012, 3, 1), QTime(18, 30)));
    // setValue puts the date format on the cell first; the explicit format set after it must
    // replace that default.
    ws.cells(1, 6).setValue(QDate(2010, 3, 1)).setNumberFormat(QStringLiteral("yyyy\\-mm\\-dd"));
    ws.cells(1, 7).setValue(2.5).setNumberFormat(QStringLiteral("0.00"));
    ws.cells(1, 8).setValue(QString());   // the reports write a null text so: an empty cell
    ws.cells(1, 9).setFontBold(true);    // formatted, no value
    // An invalid QVariant, as a database null would give, must end as a blank cell, not as zero or
    // as text.
    ws.cells(2, 1).setValue(Value::fromVariant(QVariant()));
    // Too large for 32 bits but below 2^53, so a double holds it exactly and the comparison can be
    // exact.
    ws.cells(2, 2).setValue(Value::fromVariant(QVariant(qint64{9007199254740})));
    // The earliest date used here: its serial is 1, and a day before it is refused.
    ws.cells(2, 3).setValue(Value::fromVariant(QVariant(QDate(1900, 1, 1))));
    // A string of digits stays text; turning it into a number would lose leading zeros in codes.
    ws.cells(2, 4).setValue(Value::fromVariant(QVariant(QStringLiteral("12"))));

    const QJsonObject file = readBack(save(book));
    // Mode 0 means that dates count from 1900, the same base dateSerial uses.
    EXPECT_EQ(file[QStringLiteral("datemode")].toInt(), 0);
    const QJsonObject s = sheetOf(file);
    EXPECT_EQ(s[QStringLiteral("name")].toString(), QStringLiteral("Лист1"));

    // An empty value or date means "not checked": date cells are mostly compared by their decoded
    // date, since the raw serial says little to a reader of the table.
    struct Expect {
        int row, column, type;
        QJsonValue value;
        QString format;
        QString date;
    };
    const Expect table[] = {
        {1, 1, XlText, QStringLiteral("Ёлкина \"Щ\" — правообладатель"), QStringLiteral("General"), {}},
        {1, 2, XlNumber, 12345.67, QStringLiteral("General"), {}},
        {1, 3, XlNumber, -5.0, QStringLiteral("General"), {}},
        {1, 4, XlDate, {}, QStringLiteral("DD.MM.YYYY"), QStringLiteral("2024-02-29T00:00:00")},
        {1, 5, XlDate, {}, QStringLiteral("DD.MM.YYYY hh:mm:ss"), QStringLiteral("2012-03-01T18:30:00")},
        {1, 6, XlDate, {}, QStringLiteral("yyyy\\-mm\\-dd"), QStringLiteral("2010-03-01T00:00:00")},
        {1, 7, XlNumber, 2.5, QStringLiteral("0.00"), {}},
        {1, 8, XlBlank, QString(), QStringLiteral("General"), {}},
        {1, 9, XlBlank, QString(), QStringLiteral("General"), {}},
        {2, 1, XlBlank, QString(), QStringLiteral("General"), {}},
        {2, 2, XlNumber, 9007199254740.0, QStringLiteral("General"), {}},
        {2, 3, XlDate, 1.0, QStringLiteral("DD.MM.YYYY"), QStringLiteral("1900-01-01T00:00:00")},
        {2, 4, XlText, QStringLiteral("12"), QStringLiteral("General"), {}},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(testing::Message() << "cell " << e.row << "," << e.column);
        const QJsonObject c = cellOf(s, e.row, e.column);
        EXPECT_EQ(c[QStringLiteral("t")].toInt(), e.type);
        // The {} in the table becomes a null QJsonValue, so those rows skip the raw comparison.
        // Cell 2,3 gives both and is checked by serial 1.0 and by date.
        if (!e.value.isUndefined() && !e.value.isNull()) {
            EXPECT_EQ(c[QStringLiteral("v")], e.value);
        }
        EXPECT_EQ(c[QStringLiteral("fmt")].toString(), e.format);
        if (!e.date.isEmpty()) {
            EXPECT_EQ(c[QStringLiteral("date")].toString(), e.date);
        }
    }
    // A cell with a format but no value must still be written, or the bold would be lost with it.
    EXPECT_TRUE(cellOf(s, 1, 9)[QStringLiteral("bold")].toBool());
}

// A report writes cells out of order and writes some again (a total over a data cell, a merge
// over written cells): the last value of each cell counts, in the model and in the file.
TEST_F(XlsFile, CellsWrittenAgainOrOutOfOrderKeepTheirLastValue) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.cells(10, 5).setValue(QStringLiteral("позже"));
    ws.cells(10, 2).setValue(1.0);
    ws.cells(3, 7).setValue(QStringLiteral("первый"));
    ws.cells(3, 7).setValue(QStringLiteral("второй"));     // text over text
    ws.cells(3, 8).setValue(QStringLiteral("текст"));
    ws.cells(3, 8).setValue(7.0);                           // number over text
    ws.cells(3, 9).setValue(8.0);
    ws.cells(3, 9).setValue(QStringLiteral("снова текст")); // text over number
    ws.cells(3, 10).setValue(QDateTime(QDate(2020, 5, 1), QTime(8, 0)));
    ws.cells(3, 10).setValue(QDateTime(QDate(2021, 6, 2), QTime(9, 15)));
    ws.cells(4, 2).setValue(QStringLiteral("под объединением"));
    ws.cells(4, 1).setValue(QStringLiteral("шапка"));
    ws.range(u"A4:C4").setMergeCells(true);                 // the covered cells lose their values
    ws.cells(10, 3).setValue(QStringLiteral("второй"));     // the same text again: one table entry

    EXPECT_EQ(ws.value(3, 7), Value(QStringLiteral("второй")));
    EXPECT_EQ(ws.value(3, 8), Value(7.0));
    EXPECT_EQ(ws.value(3, 9), Value(QStringLiteral("снова текст")));
    EXPECT_EQ(ws.value(3, 10), Value(QDateTime(QDate(2021, 6, 2), QTime(9, 15))));
    EXPECT_TRUE(ws.value(4, 2).isEmpty());
    EXPECT_EQ(ws.lastCellRow(), 10);

    const QJsonObject s = sheetOf(readBack(save(book)));
    struct Expect {
        int row, column, type;
        QJsonValue value;
    };
    const Expect table[] = {
        {3, 7, XlText, QStringLiteral("второй")},  {3, 8, XlNumber, 7.0},
        {3, 9, XlText, QStringLiteral("снова текст")}, {4, 1, XlText, QStringLiteral("шапка")},
        {4, 2, XlBlank, QString()},                {10, 2, XlNumber, 1.0},
        {10, 3, XlText, QStringLiteral("второй")}, {10, 5, XlText, QStringLiteral("позже")},
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(testing::Message() << "cell " << e.row << "," << e.column);
        const QJsonObject c = cellOf(s, e.row, e.column);
        EXPECT_EQ(c[QStringLiteral("t")].toInt(), e.type);
        EXPECT_EQ(c[QStringLiteral("v")], e.value);
    }
    EXPECT_EQ(cellOf(s, 3, 10)[QStringLiteral("date")].toString(), QStringLiteral("2021-06-02T09:15:00"));
}

// Whole days are the integer part and the time is the fraction. 31 January days and 28 February
// days make 59 for 28 February 1900; the next real day is 61, and noon on 29 February 2024 is
// 45351 plus 0.5.
TEST(ExcelDateSerial, CountsAsSpreadsheetsDo) {
    struct Case {
        QDateTime at;
        double serial;
    };
    const Case cases[] = {
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 1},
        {QDateTime(QDate(1900, 2, 28), QTime(0, 0)), 59},
        {QDateTime(QDate(1900, 3, 1), QTime(0, 0)), 61}, // 60 is the 29 February 1900 that never was
        {QDateTime(QDate(2024, 2, 29), QTime(12, 0)), 45351.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(dateSerial(c.at), c.serial) << c.at.toString(Qt::ISODate).toStdString();
    // One day before serial 1 would be serial 0, which dateSerial refuses with Error.
    EXPECT_THROW(dateSerial(QDateTime(QDate(1899, 12, 31), QTime(0, 0))), Error);
}

// The operations the report sheets perform, read back as a spreadsheet would see them.
TEST_F(XlsFile, ReportLayoutReadsBack) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    // Cells joined by colons collapse into one bounding area, so this is the single merge B4:G4
    // and not a chain of small ones.
    ws.range(u"B4:C4:D4:E4:F4:G4").setMergeCells(true);
    ws.range(u"B17:C17:D17:E17:F17:G17").setMergeCells(true).setHorizontalAlignment(HAlign::Center).setWrapText(true).setFontBold(true);
    ws.cells(17, 2).setValue(QStringLiteral("Информация о землях с/х населения"));
    // Semicolons keep the areas apart, and each setter in the chain runs over all three cells.
    // Code 4 stands for right alignment, checked below on G5.
    ws.range(u"G4;G5;G6").setFontBold(true).setHorizontalAlignment(hAlignFromCode(4));
    // Two areas in one address give two separate merges, A2:A3 and K2:L2.
    ws.range(u"A2:A3;K2:L2").setMergeCells(true);
    ws.columns(1).setColumnWidth(1);
    // A width set through a single cell applies to its whole column, which is why the check below
    // looks at the column and not at the cell.
    ws.cells(20, 2).setValue(QStringLiteral("Вид права")).setColumnWidth(20);
    ws.cells(20, 3).setValue(QStringLiteral("Площадь пашни, га")).setColumnWidth(2 * 8);
    ws.rows(2, 3).setRowHeight(54.75);
    // The numeric codes must map as the checks below expect: weight 3 is medium and vertical code
    // 2 is centred. 12632256 is 0xC0C0C0, so each colour channel comes out as 192.
    ws.range(u"B20;C20")
        .setBorderLineStyle(lineStyleFromCode(1))
        .setBorderWeight(borderWeightFromCode(3))
        .setHorizontalAlignment(HAlign::Center)
        .setVerticalAlignment(vAlignFromCode(2))
        .setFontName(QStringLiteral("Times New Roman"))
        .setFontSize(12)
        .setInteriorColor(Color::fromBgr(12632256));
    // B20 was formatted before this line and B21 is written after it. Both must end up wrapped, so
    // a column format has to reach existing cells as well as later ones.
    ws.range(u"B:B").setHorizontalAlignment(HAlign::Center).setWrapText(true);
    ws.cells(21, 2).setValue(QStringLiteral("Собственность")); // written after: takes the column's format
    ws.cells(21, 3).setValue(10.5).setBorderWeight(BorderWeight::Thin);
    // These cells have no values. B22 must add bold to the wrap it already takes from column B,
    // not replace it.
    ws.range(u"A22:L22").setFontBold(true);

    const QJsonObject s = sheetOf(readBack(save(book)));

    QJsonArray merges = s[QStringLiteral("merges")].toArray();
    // Copied to a list so that contains can be used: the order of merges in the file does not
    // matter. The size check afterwards catches any extra ones.
    QList<QJsonValue> got(merges.begin(), merges.end());
    // [first row, last row, first column, last column], 1-based
    for (const QJsonArray& m : {QJsonArray{4, 4, 2, 7}, QJsonArray{17, 17, 2, 7}, QJsonArray{2, 3, 1, 1}, QJsonArray{2, 2, 11, 12}})
        EXPECT_TRUE(got.contains(m)) << QJsonDocument(m).toJson().toStdString();
    EXPECT_EQ(got.size(), 4);

    const QJsonObject title = cellOf(s, 17, 2);
    EXPECT_EQ(title[QStringLiteral("v")].toString(), QStringLiteral("Информация о землях с/х населения"));
    EXPECT_TRUE(title[QStringLiteral("bold")].toBool());
    EXPECT_TRUE(title[QStringLiteral("wrap")].toBool());
    EXPECT_EQ(title[QStringLiteral("h")].toInt(), 2); // centred
    // G17 lies under the merge of row 17 and holds no value of its own, so it must read back as
    // blank.
    EXPECT_EQ(cellOf(s, 17, 7)[QStringLiteral("t")].toInt(), XlBlank);
    EXPECT_EQ(cellOf(s, 5, 7)[QStringLiteral("h")].toInt(), 3); // right
    EXPECT_TRUE(cellOf(s, 6, 7)[QStringLiteral("bold")].toBool());

    const QJsonObject cols = s[QStringLiteral("cols")].toObject();
    // Widths are stored in 1/256 of a character. For column 2 the accepted range is 5120 up to,
    // but not including, 5376: at least the 20 characters asked for and less than one more.
    for (auto [column, characters] : {std::pair{1, 1.0}, {2, 20.0}, {3, 16.0}}) {
        const double units = cols[QString::number(column)].toObject()[QStringLiteral("width")].toDouble();
        EXPECT_GE(units / 256, characters) << column; // the stored width includes the cell padding
        EXPECT_LT(units / 256, characters + 1) << column;
    }
    // The format must be on the column itself, so that cells nobody wrote also show it.
    EXPECT_EQ(cols[QStringLiteral("2")].toObject()[QStringLiteral("h")].toInt(), 2);
    EXPECT_TRUE(cols[QStringLiteral("2")].toObject()[QStringLiteral("wrap")].toBool());

    const QJsonObject rows = s[QStringLiteral("rows")].toObject();
    for (const char* r : {"2", "3"}) {
        EXPECT_EQ(rows[QLatin1String(r)].toObject()[QStringLiteral("height")].toInt(), 1095); // 54.75 pt in twips
        EXPECT_TRUE(rows[QLatin1String(r)].toObject()[QStringLiteral("custom")].toBool());
    }

    // Each cell of the range carries the full set of settings, including all four border sides,
    // even where B20 and C20 touch.
    for (int column : {2, 3}) {
        SCOPED_TRACE(column);
        const QJsonObject head = cellOf(s, 20, column);
        EXPECT_EQ(head[QStringLiteral("font")].toString(), QStringLiteral("Times New Roman"));
        EXPECT_DOUBLE_EQ(head[QStringLiteral("size")].toDouble(), 12);
        EXPECT_FALSE(head[QStringLiteral("bold")].toBool());
        EXPECT_EQ(head[QStringLiteral("vert")].toInt(), 1); // centred
        EXPECT_EQ(head[QStringLiteral("border")].toArray(), (QJsonArray{2, 2, 2, 2}));    // medium
        EXPECT_EQ(head[QStringLiteral("fill")].toArray(), (QJsonArray{192, 192, 192}));
    }
    // Formatting the whole column later reaches the title cell too, as in a spreadsheet.
    EXPECT_TRUE(cellOf(s, 20, 2)[QStringLiteral("wrap")].toBool());
    EXPECT_FALSE(cellOf(s, 20, 3)[QStringLiteral("wrap")].toBool());

    const QJsonObject data = cellOf(s, 21, 2);
    EXPECT_EQ(data[QStringLiteral("h")].toInt(), 2);
    EXPECT_TRUE(data[QStringLiteral("wrap")].toBool());
    // B21 takes alignment and wrap from the column but keeps the default font: the Times New Roman
    // set on B20 must not leak into the column.
    EXPECT_EQ(data[QStringLiteral("font")].toString(), QStringLiteral("Arial"));
    EXPECT_EQ(cellOf(s, 21, 3)[QStringLiteral("border")].toArray(), (QJsonArray{1, 1, 1, 1})); // thin
    EXPECT_TRUE(cellOf(s, 22, 12)[QStringLiteral("bold")].toBool());
    EXPECT_TRUE(cellOf(s, 22, 2)[QStringLiteral("wrap")].toBool()); // a formatted column's cell keeps it
}

// One line in the default font takes 12.75 pt, two take 25.5 and three 38.25. The checks use these
// steps to count the lines a row was given room for.
TEST_F(XlsFile, RowsOfWrappedTextsGetTheHeightTheirLinesNeed) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.columns(2).setColumnWidth(12);
    ws.columns(3).setColumnWidth(60);
    ws.columns(2, 3).setWrapText(true);
    // The text has 17 characters and the column holds 12, so it breaks into two lines, and the
    // height must lie from 25.5 up to below 38.25.
    ws.cells(1, 2).setValue(QStringLiteral("Общая площадь, га"));                   // two lines
    ws.cells(2, 3).setValue(QStringLiteral("Общая площадь, га"));                   // fits its width
    ws.cells(3, 2).setValue(QStringLiteral("Общая площадь земель сельхоз назначения, га")); // more lines
    ws.cells(4, 2).setValue(QStringLiteral("Общая площадь, га"));
    // A height set by hand wins over the computed one, although this text would need two lines.
    ws.rows(4).setRowHeight(20);                                                    // the report's own
    // The merged cell is 12 + 60 = 72 characters wide, so the same text fits on one line.
    // Measuring against column B alone would make the row too tall.
    ws.range(QStringLiteral("B5:C5")).setMergeCells(true);
    ws.cells(5, 2).setValue(QStringLiteral("Общая площадь, га"));                   // over 72 characters
    ws.cells(6, 3).setValue(QStringLiteral("Итого"));
    // The font grows after the text is written, so the height has to follow the final font and not
    // the one in force at setValue.
    ws.cells(6, 3).setFontName(QStringLiteral("Times New Roman")).setFontSize(12);  // a bigger font
    const QJsonObject rows = readBack(save(book))[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("rows")].toObject();
    // Heights are stored in twips, 20 to the point. A row missing from the file gives 0 and so
    // fails the checks.
    auto height = [&](int r) { return rows[QString::number(r)].toObject()[QStringLiteral("height")].toInt() / 20.0; };
    EXPECT_GE(height(1), 25.5);
    EXPECT_LT(height(1), 38.25);
    EXPECT_EQ(height(2), 12.75);
    EXPECT_GT(height(3), height(1));
    EXPECT_EQ(height(4), 20);
    EXPECT_EQ(height(5), 12.75);
    EXPECT_GE(height(6), 15);
    // A computed height is marked custom just like one set with setRowHeight.
    EXPECT_TRUE(rows[QStringLiteral("1")].toObject()[QStringLiteral("custom")].toBool());
}

// Covers both orders: A5 is written before its row is made bold, B5 after. C5 lies where a
// formatted row and a formatted column cross.
TEST_F(XlsFile, RowAndColumnFormatsReachCellsWrittenLater) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.cells(5, 1).setValue(1);
    ws.rows(5).setFontBold(true);
    ws.columns(3, 4).setHorizontalAlignment(HAlign::Right);
    ws.cells(5, 2).setValue(2);
    ws.cells(6, 3).setValue(3);
    ws.cells(5, 3).setValue(4); // the row's format wins over the column's

    // The model is asked first and the file afterwards, so a failure shows whether the format was
    // lost in memory or in writing.
    EXPECT_TRUE(ws.format(5, 1).bold);
    EXPECT_TRUE(ws.format(5, 2).bold);
    EXPECT_EQ(ws.format(6, 3).hAlign, HAlign::Right);
    EXPECT_FALSE(ws.format(6, 3).bold);
    EXPECT_TRUE(ws.format(5, 3).bold);

    const QJsonObject s = sheetOf(readBack(save(book)));
    EXPECT_TRUE(cellOf(s, 5, 2)[QStringLiteral("bold")].toBool());
    EXPECT_EQ(cellOf(s, 6, 3)[QStringLiteral("h")].toInt(), 3);
    // The row record carries the bold as well, so cells never written in row 5 would show it.
    EXPECT_TRUE(s[QStringLiteral("rows")].toObject()[QStringLiteral("5")].toObject()[QStringLiteral("bold")].toBool());
}

// The format stores a colour as an index into a small palette, so a free colour needs an entry of
// its own. The first two differ by one in blue: rounding to the nearest entry would make them
// equal.
TEST_F(XlsFile, ColoursOutsideThePaletteKeepTheirValue) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.cells(1, 1).setInteriorColor(Color{0x12, 0x34, 0x56});
    ws.cells(1, 2).setInteriorColor(Color{0x12, 0x34, 0x57});
    ws.cells(1, 3).setInteriorColor(Color{255, 255, 0});
    const QJsonObject s = sheetOf(readBack(save(book)));
    EXPECT_EQ(cellOf(s, 1, 1)[QStringLiteral("fill")].toArray(), (QJsonArray{0x12, 0x34, 0x56}));
    EXPECT_EQ(cellOf(s, 1, 2)[QStringLiteral("fill")].toArray(), (QJsonArray{0x12, 0x34, 0x57}));
    EXPECT_EQ(cellOf(s, 1, 3)[QStringLiteral("fill")].toArray(), (QJsonArray{255, 255, 0}));
    // A neighbour that was never touched must not be stored at all; cellOf then gives an empty
    // object.
    EXPECT_TRUE(cellOf(s, 1, 4).isEmpty());
}

// Strings beyond one record's 8224 bytes go on in CONTINUE records; a string may be cut in
// the middle, and its header must never be. Lengths vary so that the cuts fall everywhere.
TEST_F(XlsFile, LongStringTablesAndLargeFilesReadBack) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    std::vector<QString> expected;
    // Cyrillic letters need two bytes each in the file, so the text is stored in its wide form.
    const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    for (int i = 0; i < 900; ++i) {
        QString s = QStringLiteral("%1 ").arg(i);
        // 37 and 61 have no common factor, so the lengths run through all values from 0 to 60
        // before they repeat. The leading number keeps each string different.
        const int length = (i * 37) % 61;
        for (int k = 0; k < length; ++k) s += alphabet[(i + k) % alphabet.size()];
        expected.push_back(s);
    }
    // 5005 characters at two bytes each make 10010 bytes, so this string must be cut whatever
    // position it starts at.
    expected[450] = QString(5000, QChar(0x0416)) + QStringLiteral("конец"); // longer than a record
    // The longest text a cell accepts; one character more is refused.
    expected[451] = QString(MaxTextLength, QChar(u'я'));
    for (std::size_t i = 0; i < expected.size(); ++i) ws.cells(static_cast<int>(i) + 1, 1).setValue(expected[i]);
    for (int i = 0; i < 3000; ++i) ws.cells(i + 1, 2).setValue(i * 0.25);
    // Repeats a text already in column 1, so many cells refer to one entry of the string table.
    for (int i = 0; i < 100; ++i) ws.cells(i + 1, 3).setValue(expected[5]); // shared entries

    const QString path = save(book);
    EXPECT_GT(QFile(path).size(), 65535 * 2);
    const QJsonObject s = sheetOf(readBack(path));
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), 3000);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject c = cellOf(s, static_cast<int>(i) + 1, 1);
        // Stops at the first wrong string: one bad cut shifts everything read after it, and the
        // rest would only be noise.
        ASSERT_EQ(c[QStringLiteral("v")].toString(), expected[i]) << "row " << i + 1;
    }
    EXPECT_DOUBLE_EQ(cellOf(s, 3000, 2)[QStringLiteral("v")].toDouble(), 2999 * 0.25);
    EXPECT_EQ(cellOf(s, 100, 3)[QStringLiteral("v")].toString(), expected[5]);
}

// A first string that leaves 5, 3 or 1 bytes in the first SST record: the next string's
// header and first character must go to the CONTINUE record whole.
TEST_F(XlsFile, StringHeadersNeverSplitAcrossRecords) {
    // The table header takes 8 bytes, the string header 3 and each character 2. For 4104 that is 8
    // + 3 + 8208 = 8219 of 8224 bytes, which leaves 5; each further character takes 2 more.
    for (int length : {4104, 4105, 4106}) {
        SCOPED_TRACE(length);
        Workbook book;
        Worksheet& ws = book.sheet(1);
        const QString first(length, QChar(u'ж'));
        ws.cells(1, 1).setValue(first);
        ws.cells(2, 1).setValue(QStringLiteral("второй"));
        ws.cells(3, 1).setValue(QStringLiteral("третий"));
        const QJsonObject s = sheetOf(readBack(save(book)));
        EXPECT_EQ(cellOf(s, 1, 1)[QStringLiteral("v")].toString(), first);
        EXPECT_EQ(cellOf(s, 2, 1)[QStringLiteral("v")].toString(), QStringLiteral("второй"));
        EXPECT_EQ(cellOf(s, 3, 1)[QStringLiteral("v")].toString(), QStringLiteral("третий"));
    }
}

// Beyond 109 FAT sectors (about 7 MB) the compound document needs DIFAT sectors.
TEST_F(XlsFile, VeryLargeFileNeedsExtraFatSectors) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    const int rows = 42000, columns = 10;
    // The column number stays below 100, so r * 100 + c differs for each cell and a misplaced
    // sector shows up as a wrong number.
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) ws.cells(r, c).setValue(r * 100 + c);
    ws.cells(rows, columns + 1).setValue(QStringLiteral("последняя"));
    const QString path = save(book);
    // 109 FAT sectors hold 128 entries each, and an entry stands for one 512-byte sector: 7143424
    // bytes. A smaller file would pass without touching the case under test.
    EXPECT_GT(QFile(path).size(), 109LL * 128 * 512);
    // Only the first, middle and last rows are asked for, to keep the JSON small, so the checks
    // below may look at no others. nrows still counts the whole sheet.
    const QJsonObject s = sheetOf(readBack(path, {1, rows / 2, rows}));
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), rows);
    EXPECT_DOUBLE_EQ(cellOf(s, 1, 1)[QStringLiteral("v")].toDouble(), 101);
    EXPECT_DOUBLE_EQ(cellOf(s, rows / 2, 7)[QStringLiteral("v")].toDouble(), rows / 2 * 100.0 + 7);
    EXPECT_DOUBLE_EQ(cellOf(s, rows, columns)[QStringLiteral("v")].toDouble(), rows * 100.0 + columns);
    EXPECT_EQ(cellOf(s, rows, columns + 1)[QStringLiteral("v")].toString(), QStringLiteral("последняя"));
}

TEST_F(XlsFile, SheetsAreFoundByTheirOffsets) {
    Workbook book;
    book.sheet(1).setName(QStringLiteral("Отчёт"));
    // This reference is used again after another sheet is added, so adding sheets must not move
    // the existing ones.
    Worksheet& second = book.addSheet();
    Worksheet& third = book.addSheet(QStringLiteral("Итоги по району"));
    EXPECT_EQ(second.name(), QStringLiteral("Лист2"));
    // The first sheet is made long so that the later ones start far into the file; a wrong offset
    // would land in the middle of its cells.
    for (int i = 0; i < 2000; ++i) book.sheet(1).cells(i + 1, 1).setValue(QStringLiteral("строка %1").arg(i));
    second.cells(3, 3).setValue(7);
    second.range(u"A1:B2").setMergeCells(true);
    third.cells(1, 1).setValue(QStringLiteral("Итого по району")).setFontBold(true);

    const QJsonObject file = readBack(save(book));
    const QJsonArray sheets = file[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Отчёт"));
    EXPECT_EQ(cellOf(sheets[0].toObject(), 2000, 1)[QStringLiteral("v")].toString(), QStringLiteral("строка 1999"));
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Лист2"));
    EXPECT_DOUBLE_EQ(cellOf(sheets[1].toObject(), 3, 3)[QStringLiteral("v")].toDouble(), 7);
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("merges")].toArray(), (QJsonArray{QJsonArray{1, 2, 1, 2}}));
    // Merges belong to their own sheet and must not show up on the first one.
    EXPECT_TRUE(sheets[0].toObject()[QStringLiteral("merges")].toArray().isEmpty());
    EXPECT_EQ(sheets[2].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Итоги по району"));
    EXPECT_TRUE(cellOf(sheets[2].toObject(), 1, 1)[QStringLiteral("bold")].toBool());
}

// A new workbook already has one sheet with the default name, and it must be written even with no
// cells.
TEST_F(XlsFile, EmptyWorkbookOpens) {
    Workbook book;
    const QJsonObject s = sheetOf(readBack(save(book)));
    EXPECT_EQ(s[QStringLiteral("nrows")].toInt(), 0);
    EXPECT_EQ(s[QStringLiteral("name")].toString(), QStringLiteral("Лист1"));
}

// A colon chain becomes the box around all its parts, swapped corners are put in order, dollar
// signs and letter case are ignored, and both semicolon and comma start a new area. Whole columns
// and rows become rectangles up to MaxRows or MaxColumns and differ from cells by their kind.
TEST(ExcelAddresses, ResolveToAreas) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    using K = Range::Kind;
    struct Case {
        const char16_t* address;
        std::vector<std::pair<K, CellRect>> areas;
    };
    const Case cases[] = {
        {u"B4", {{K::Cells, {4, 2, 4, 2}}}},
        {u"$b$4:g4", {{K::Cells, {4, 2, 4, 7}}}},
        {u"B21:C21:D21:E21:F21:G21:H21:I21:J21:K21", {{K::Cells, {21, 2, 21, 11}}}},
        {u"G3:B2", {{K::Cells, {2, 2, 3, 7}}}},
        {u"B4;B5,B7", {{K::Cells, {4, 2, 4, 2}}, {K::Cells, {5, 2, 5, 2}}, {K::Cells, {7, 2, 7, 2}}}},
        {u"A2:A3;K2:K3", {{K::Cells, {2, 1, 3, 1}}, {K::Cells, {2, 11, 3, 11}}}},
        {u"K:L", {{K::Columns, {1, 11, MaxRows, 12}}}},
        {u"IV:IV", {{K::Columns, {1, 256, MaxRows, 256}}}},
        {u"5:5", {{K::Rows, {5, 1, 5, MaxColumns}}}},
        {u"IV65536", {{K::Cells, {MaxRows, 256, MaxRows, 256}}}},
    };
    for (const Case& c : cases) {
        const Range r = ws.range(QStringView(c.address));
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(r.areas().size(), c.areas.size()) << QString::fromUtf16(c.address).toStdString();
        for (std::size_t i = 0; i < c.areas.size(); ++i) {
            EXPECT_EQ(r.areas()[i].kind, c.areas[i].first) << QString::fromUtf16(c.address).toStdString();
            EXPECT_EQ(r.areas()[i].rect, c.areas[i].second) << QString::fromUtf16(c.address).toStdString();
        }
    }
    // Just past the limits are IW, column 257 where IV is 256, and row 65537. The others are
    // incomplete, mix kinds, or use a Cyrillic letter that looks foreign to a column name.
    for (const char16_t* bad : {u"", u"B", u"4", u"B4:C", u"IW1", u"A65537", u"A0", u"B4;", u"Б4", u"B4:5:5", u"A1-B2"})
        EXPECT_THROW(ws.range(QStringView(bad)), Error) << QString::fromUtf16(bad).toStdString();
}

TEST(ExcelModel, RefusesWhatTheFormatCannotHold) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    EXPECT_THROW(ws.cells(0, 1), Error);
    EXPECT_THROW(ws.cells(1, MaxColumns + 1), Error);
    EXPECT_THROW(ws.cells(MaxRows + 1, 1), Error);
    EXPECT_THROW(ws.cells(1, 1).setValue(QString(MaxTextLength + 1, QLatin1Char('x'))), Error);
    EXPECT_THROW(ws.cells(1, 1).setValue(std::numeric_limits<double>::quiet_NaN()), Error);
    EXPECT_THROW(ws.cells(1, 1).setValue(std::numeric_limits<double>::infinity()), Error);
    EXPECT_THROW(ws.cells(1, 1).setValue(QDate(1899, 1, 1)), Error);
    // A value goes into cells; a whole column takes formats and sizes only.
    EXPECT_THROW(ws.columns(2).setValue(1), Error);
    EXPECT_THROW(ws.cells(1, 1).setColumnWidth(256), Error);
    EXPECT_THROW(ws.cells(1, 1).setRowHeight(-1), Error);
    EXPECT_THROW(ws.cells(1, 1).setFontSize(0), Error);
    EXPECT_TRUE(ws.value(1, 1).isEmpty()); // nothing refused was half applied
    // The last name has 32 characters, one more than the 31 a sheet name may have; the others
    // contain forbidden characters.
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("[x]"), QString(32, QLatin1Char('x'))})
        EXPECT_THROW(book.addSheet(bad), Error) << bad.toStdString();
    EXPECT_THROW(book.addSheet(QStringLiteral("лист1")), Error); // names compare without case
    // Sheets count from 1 and a new book has one, so 0 and 2 are the nearest wrong numbers on
    // either side. The refused addSheet calls above must not have added any.
    EXPECT_THROW(book.sheet(0), Error);
    EXPECT_THROW(book.sheet(2), Error);
    EXPECT_THROW(hAlignFromCode(9), Error);
    EXPECT_THROW(vAlignFromCode(0), Error);
    EXPECT_THROW(borderWeightFromCode(5), Error);
    // The negative codes are the constants spreadsheet automation uses; they are accepted beside
    // the small ones and give the same enum values.
    EXPECT_EQ(hAlignFromCode(-4108), HAlign::Center);
    EXPECT_EQ(vAlignFromCode(-4108), VAlign::Center);
    EXPECT_EQ(borderWeightFromCode(-4138), BorderWeight::Medium);
    EXPECT_EQ(lineStyleFromCode(-4142), LineStyle::None);
}

// A new merge removes any older one it touches: D2:E4 shares only D2 with B2:D2, yet the whole of
// B2:D2 goes. Merging keeps the top-left value, clears the others and spreads the top-left format
// over the area.
TEST(ExcelModel, MergesReplaceThoseTheyOverlap) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.range(u"B2:D2").setMergeCells(true);
    ws.range(u"F2:G3").setMergeCells(true);
    ws.range(u"D2:E4").setMergeCells(true);
    ws.range(u"A1").setMergeCells(true); // one cell is no merge
    ws.cells(6, 1).setValue(QStringLiteral("видно")).setFontBold(true);
    ws.cells(6, 2).setValue(QStringLiteral("пропадёт")).setFontItalic(true);
    ws.range(u"A6:B7").setMergeCells(true);
    EXPECT_EQ(ws.value(6, 1).text(), QStringLiteral("видно"));
    EXPECT_TRUE(ws.value(6, 2).isEmpty());
    EXPECT_TRUE(ws.format(7, 2).bold);
    EXPECT_FALSE(ws.format(6, 2).italic);
    ws.range(u"A6:B7").setMergeCells(false);
    ASSERT_EQ(ws.merges().size(), 2u);
    // The remaining merges keep the order in which they were made.
    EXPECT_EQ(ws.merges()[0], (CellRect{2, 6, 3, 7}));
    EXPECT_EQ(ws.merges()[1], (CellRect{2, 4, 4, 5}));
    // Unmerging through one cell, here G3, removes the whole merge F2:G3 that contains it.
    ws.cells(3, 7).setMergeCells(false);
    ASSERT_EQ(ws.merges().size(), 1u);
    EXPECT_EQ(ws.merges()[0], (CellRect{2, 4, 4, 5}));
}

// The order of the setters matters. A weight turns a missing line into a continuous one but leaves
// a dash as it is, while style None set after a weight still removes the line.
TEST(ExcelModel, BorderWeightAloneDrawsAContinuousLine) {
    Workbook book;
    Worksheet& ws = book.sheet(1);
    ws.cells(1, 1).setBorderWeight(BorderWeight::Medium);
    ws.cells(1, 2).setBorderLineStyle(LineStyle::Dash).setBorderWeight(BorderWeight::Thick);
    ws.cells(1, 3).setBorderWeight(BorderWeight::Thick).setBorderLineStyle(LineStyle::None);
    EXPECT_EQ(ws.format(1, 1).top, (Border{LineStyle::Continuous, BorderWeight::Medium}));
    EXPECT_EQ(ws.format(1, 2).left, (Border{LineStyle::Dash, BorderWeight::Thick}));
    EXPECT_EQ(ws.format(1, 3).bottom.style, LineStyle::None);
}

// Stands in for the system's file opener: it notes each path and reports success, so no program is
// started by the test.
class RecordingOpener : public FileOpener {
public:
    bool open(const QString& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<QString> opened;
};

TEST_F(XlsFile, VisibleOpensTheSavedFile) {
    Workbook book;
    RecordingOpener opener;
    // Nothing has been saved yet, so there is no file to show; the call must throw before it
    // reaches the opener.
    EXPECT_THROW(book.show(opener), Error);
    EXPECT_TRUE(opener.opened.empty());
    // A name with a space and Cyrillic letters must reach the opener unchanged.
    const QString path = save(book, QStringLiteral("Общий отчет.xls"));
    EXPECT_TRUE(book.show(opener));
    EXPECT_EQ(opener.opened, std::vector<QString>{path});
}

TEST_F(XlsFile, FailedSaveLeavesNoFileAndKeepsThePreviousPath) {
    Workbook book;
    const QString good = save(book);
    // The folder does not exist, and saveAs must fail rather than create it. The book then still
    // points to the last file that was really written.
    const QString bad = dir.filePath(QStringLiteral("нет такой папки/book.xls"));
    EXPECT_THROW(book.saveAs(bad), Error);
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_EQ(book.savedPath(), good);
}

} // namespace
