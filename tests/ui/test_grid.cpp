/*
 * Drives a DbGrid bound to the fixture's dataset with synthetic mouse and key events, then checks
 * the model's cell data, the dataset's state and record number, and the stored rows. Input goes to
 * the grid's viewport or to an open cell editor. From there it reaches the dataset as a field
 * value, and a move to another row posts it to the database. Movement runs the other way too, so
 * both ends are compared after a step. Sizing and painting tests measure header sections and
 * pixels instead. Queued view work has to be processed before its result is read.
 */
#include "UiFixture.h"

#include "platform/db/DbError.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>

using namespace land;
using land::test::ScriptedMessages;

namespace {

// The hidden ID column comes last, so the visible model columns 0 to 4 have the same numbers as
// the entries configured here. Hiding an earlier one would shift the column numbers used by the
// tests.
class GridTest : public land::test::UiFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: bind() below takes source_, which this class does not
        // create itself.
        UiFixture::SetUp();
        std::vector<ui::GridColumn> columns(6);
        columns[0].field = "NAME";
        columns[0].title = "Фамилия";
        columns[0].editButton = true;
        columns[1].field = "STATUS_NAME";
        columns[1].title = "Статус";
        // The cell shows STATUS_NAME, but the Delete key has to empty STATUS, the field behind the
        // lookup text.
        columns[1].clearFields = {"STATUS"};
        // The value is read by row number, so colouring a row does not depend on which record is
        // current. A null status gives an invalid QColor, which stands for no colour of its own.
        columns[1].textColor = [](db::DataSet& ds, int row) {
            const QVariant s = ds.value(row, ds.field("STATUS").position());
            return s.isNull() ? QColor() : ui::statusColor(s.toInt());
        };
        columns[2].field = "AREA";
        columns[2].decimals = 3;
        columns[3].field = "SECRET";
        columns[3].readOnly = true;
        columns[4].field = "IS_PREPARED";
        columns[4].checkBox = true;
        columns[5].field = "ID";
        columns[5].visible = false;
        grid_.setColumns(columns);
        grid_.bind(source_.get());
        grid_.resize(800, 300);
        showActive(grid_);
    }
    // Reads the display role, so it returns what the user sees: a masked column gives asterisks
    // here, while the edit role gives the full value.
    QString text(int row, int column) { return grid_.gridModel().index(row, column).data().toString(); }
    // visualRect() works in viewport coordinates, which is why the clicks are sent to the viewport
    // and not to the grid widget.
    QPoint cellCenter(int row, int column) { return grid_.visualRect(grid_.gridModel().index(row, column)).center(); }
    void click(int row, int column) { QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, cellCenter(row, column)); }
    // The open cell editor (a closed one lingers until deferred deletion).
    QLineEdit* openEditor()
    {
        for (QLineEdit* e : grid_.findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }

    // As a member of the derived class, the grid is destroyed before the base fixture and so
    // before the source it is bound to.
    ui::DbGrid grid_;
};

} // namespace

TEST_F(GridTest, ShowsRowsLookupTextsStatusColoursMasksAndCheckBoxes)
{
    const ui::DataSetModel& m = grid_.gridModel();
    ASSERT_EQ(m.rowCount(), 4);
    ASSERT_EQ(m.columnCount(), 5); // the hidden ID is not shown
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Фамилия");
    // AREA was configured without a title, so its header falls back to the field name.
    EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "AREA");
    EXPECT_EQ(text(0, 0), "Иванов");
    EXPECT_EQ(text(3, 0), "Ёлкина");
    EXPECT_EQ(text(1, 1), "Активный");
    EXPECT_EQ(text(0, 2), "10.500");
    EXPECT_EQ(text(1, 2), "");
    EXPECT_EQ(text(0, 3), "********");
    EXPECT_EQ(m.index(0, 3).data(Qt::EditRole).toString(), "pw1"); // edited in full
    EXPECT_EQ(m.index(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m.index(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Row 0 expects a real black. Had the model returned no colour, the variant would convert to
    // an invalid QColor, which does not compare equal to Qt::black.
    const QColor expected[] = {Qt::black, Qt::darkGreen, Qt::blue, Qt::red};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(m.index(row, 1).data(Qt::ForegroundRole).value<QColor>(), expected[row]) << row;
}

TEST_F(GridTest, TheCurrentRowFollowsTheDataSetBothWays)
{
    EXPECT_EQ(grid_.currentIndex().row(), 0);
    // Record numbers count from zero, so the person with ID 3 is at row 2.
    ASSERT_TRUE(person_->locate("ID", 3));
    EXPECT_EQ(grid_.currentIndex().row(), 2);

    click(1, 0);
    EXPECT_EQ(person_->recNo(), 1);
    EXPECT_EQ(person_->field("NAME").asString(), "Петров");

    person_->last();
    EXPECT_EQ(grid_.currentIndex().row(), 3);
    // The dataset stands on row 3, so the blank record takes row 3 and the old one moves down to
    // row 4. The cancel below takes the blank out, and the old record returns to row 3.
    person_->insert(); // before the current row
    EXPECT_EQ(grid_.gridModel().rowCount(), 5);
    EXPECT_EQ(grid_.currentIndex().row(), 3);
    EXPECT_EQ(text(3, 0), "");
    EXPECT_EQ(text(4, 0), "Ёлкина");
    person_->cancel();
    EXPECT_EQ(grid_.gridModel().rowCount(), 4);
    EXPECT_EQ(text(3, 0), "Ёлкина");

    person_->reopen();
    EXPECT_EQ(grid_.gridModel().rowCount(), 4);
    // Compared with recNo() and not with a fixed row, since the rule is that the two agree,
    // whatever record the reopen lands on.
    EXPECT_EQ(grid_.currentIndex().row(), person_->recNo());
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(GridTest, RowsBeyondTheBufferComeAsTheViewOrTheDataSetNeedsThem)
{
    person_->setChunkSize(2);
    person_->reopen();
    ui::DataSetModel& m = grid_.gridModel();
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_TRUE(m.canFetchMore({}));
    // Two chunks of two cover the four rows exactly, and the model then knows it has reached the
    // end without another fetch.
    m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_FALSE(m.canFetchMore({}));
    EXPECT_EQ(text(3, 0), "Ёлкина");

    // A move past the buffer brings the rows into the view before the view moves there.
    person_->reopen();
    ASSERT_EQ(m.rowCount(), 2);
    // Created after the reopen so that the spy counts just the insertion caused by next(). Row 1
    // is the last one buffered, and stepping to row 2 brings rows 2 and 3 in a single insertion.
    QSignalSpy added(&m, &QAbstractItemModel::rowsInserted);
    person_->moveTo(1);
    person_->next();
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(grid_.currentIndex().row(), 2);
    EXPECT_EQ(text(2, 0), "Сидоров");
    person_->reopen();
    // ID 4 is at row 3, outside the first chunk of two, so the search itself has to fetch further
    // and the grid has to follow.
    ASSERT_TRUE(person_->locate("ID", 4));
    EXPECT_EQ(grid_.currentIndex().row(), 3);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(GridTest, TypingIntoACellEditsTheRowAndMovingAwayPostsIt)
{
    click(1, 0);
    // No editor is open yet, so the first letter goes to the viewport and opens one. The remaining
    // letters must go to the editor itself.
    typeText(grid_.viewport(), "Н");
    auto* editor = grid_.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit); // the editor opened the row for editing
    typeText(editor, "овиков");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits an editor's data in a queued call
    EXPECT_EQ(person_->field("NAME").asString(), "Новиков");
    // Committing the editor changes the field in the dataset alone; the stored name stays the old
    // one until the row is posted by the click on another row.
    EXPECT_EQ(nameInDb(2), "Петров");

    click(2, 0);
    EXPECT_EQ(person_->state(), db::DataSetState::Browse);
    EXPECT_EQ(nameInDb(2), "Новиков");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(GridTest, ARefusedMoveKeepsTheGridOnTheRecord)
{
    // The handler runs before the dataset moves, and throwing from it refuses the move. Abort does
    // so silently, while a DbError refuses it and also shows its text.
    person_->events.beforeScroll = [](db::DataSet&) { throw db::Abort(); };
    click(2, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(person_->recNo(), 0);
    EXPECT_EQ(grid_.currentIndex().row(), 0);
    EXPECT_TRUE(messages_.empty()); // a cancel is silent

    person_->events.beforeScroll = [](db::DataSet&) { throw db::DbError("нельзя"); };
    click(3, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid_.currentIndex().row(), 0);
    // The whole list is compared, so one refused click must give exactly one message, not one for
    // the press and another for the release.
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"нельзя"});
}

TEST_F(GridTest, CheckBoxEllipsisTitleAndClearKeys)
{
    // A single click does three things: it makes row 1 current, puts it into edit and turns the
    // unchecked 0 into 1.
    click(1, 4);
    EXPECT_EQ(person_->recNo(), 1);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_EQ(person_->field("IS_PREPARED").asInt(), 1);
    // Drops the pending edit, so the next click does not post it while moving to row 2.
    person_->cancel();

    QSignalSpy pick(&grid_, &ui::DbGrid::editButtonClicked);
    const QRect cell = grid_.visualRect(grid_.gridModel().index(2, 0));
    // Three pixels inside the right edge is where the ellipsis button takes the click; the centre
    // of the cell would miss it. The row becomes current as well.
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
    ASSERT_EQ(pick.count(), 1);
    EXPECT_EQ(pick.at(0).at(0).toString(), "NAME");
    EXPECT_EQ(person_->recNo(), 2);

    QSignalSpy title(&grid_, &ui::DbGrid::titleClicked);
    QTest::mouseClick(grid_.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid_.horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title.at(0).at(0).toString(), "NAME");
    EXPECT_EQ(text(0, 0), "Иванов"); // no sorting

    click(2, 1);
    grid_.setFocus();
    // Delete works through clearFields: STATUS becomes null, the lookup text empties with it, and
    // the selected field is still STATUS_NAME.
    QTest::keyClick(&grid_, Qt::Key_Delete);
    EXPECT_EQ(person_->state(), db::DataSetState::Edit);
    EXPECT_TRUE(person_->field("STATUS").isNull());
    EXPECT_EQ(text(2, 1), "");
    EXPECT_EQ(grid_.selectedField(), "STATUS_NAME");
}

TEST_F(GridTest, WhatCannotBeEditedIsNot)
{
    const ui::DataSetModel& m = grid_.gridModel();
    EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, 3)) & Qt::ItemIsEditable); // a read-only column
    EXPECT_TRUE(m.flags(m.index(0, 4)) & Qt::ItemIsUserCheckable);

    // The flags are worked out from the field's current settings, so the change shows at once,
    // with no reopen or new bind.
    person_->fieldInfo("NAME").readOnly = true;
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    person_->fieldInfo("NAME").readOnly = false;

    person_->setModifySql({}); // a list without a modify statement is read-only in place
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, 4)) & Qt::ItemIsUserCheckable);
    person_->edit(); // unless the form put it into edit itself
    EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    person_->cancel();

    // The grid's own read-only setting outranks the dataset's state: even a row being inserted
    // stays closed to editing here, unlike after the edit() above.
    grid_.setReadOnly(true);
    person_->insert();
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    person_->cancel();
}

TEST_F(GridTest, AutomaticColumnsFollowTheFieldsOfEachOpening)
{
    ui::DbGrid plain;
    // Visibility and label are set before bind(), as the automatic columns are built from them.
    // They also outlast the close below, since the reopened grid has eight columns again.
    person_->fieldInfo("SECRET").visible = false;
    person_->fieldInfo("NAME").label = "Фамилия";
    plain.bind(source_.get());
    const ui::DataSetModel& m = plain.gridModel();
    EXPECT_EQ(m.columnCount(), 8); // eight data fields and the lookup, less the hidden one
    EXPECT_EQ(m.columnOf("SECRET"), -1);
    EXPECT_EQ(m.headerData(m.columnOf("NAME"), Qt::Horizontal, Qt::DisplayRole).toString(), "Фамилия");
    person_->close();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
    person_->open();
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.columnCount(), 8);
}

TEST_F(GridTest, NumericCellsTakeOnlyWhatTheirColumnCanHold)
{
    // Replaces the fixture's columns, so for the rest of this test column 0 is AREA and column 3
    // is NAME.
    grid_.setColumns({ui::gridColumn("AREA", "Площадь"), ui::gridColumn("STATUS", "Статус"),
                      ui::gridColumn("PARENT_ID", "Родитель"), ui::gridColumn("NAME", "Фамилия")});
    struct Case {
        int column;
        const char* field;
        const char* typed;
        const char* value; // the field's value afterwards, as shown
    };
    // Refused keys leave the text as it was, so "abc" keeps 10.500. A comma counts as the decimal
    // point; 1.23456 stops at three decimals and is not rounded up. An integer column drops the
    // point, turning 1.5 into 15, and refuses the fifth digit of 99999. The last case is the
    // largest signed 64-bit integer, which a double could not hold exactly.
    const Case cases[] = {
        {0, "AREA", "abc", "10.500"},
        {0, "AREA", "12,5", "12.500"},
        {0, "AREA", "1.23456", "1.234"},
        {1, "STATUS", "x", "0"},
        {1, "STATUS", "7", "7"},
        {1, "STATUS", "1.5", "15"},
        {1, "STATUS", "99999", "9999"},
        {2, "PARENT_ID", "y", ""},
        {2, "PARENT_ID", "9223372036854775807", "9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Throws away the previous case's edit, so each case begins with the stored values of the
        // first row.
        person_->cancel();
        person_->first();
        click(0, c.column);
        // The first key opens the editor over the selected old text, as a user's would.
        QTest::keyClick(grid_.viewport(), c.typed[0]);
        // Earlier rounds may have left closed editors behind as children, so a plain findChild()
        // could return the wrong one.
        auto* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        // Skips the character already typed into the viewport. For one-character cases such as "x"
        // this is an empty string and types nothing.
        QTest::keyClicks(editor, c.typed + 1);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(ui::fieldText(person_->field(c.field).value()), c.value);
        EXPECT_EQ(text(0, c.column), c.value);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();

    // A text cell takes no more characters than its column.
    person_->cancel();
    click(0, 3);
    QTest::keyClick(grid_.viewport(), 'a');
    auto* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // With the opening 'a' this makes 71 characters. The editor keeps 60 of them, the 'a' and 59
    // times 'b', so the post that follows fits the column.
    QTest::keyClicks(editor, QByteArray(70, 'b').constData());
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(person_->field("NAME").asString(), "a" + QString(59, QLatin1Char('b')));
    person_->post();
    EXPECT_EQ(nameInDb(1).size(), 60);
}

namespace {

// A grid over the persons with its own columns, shown at a given width.
struct SizedGrid {
    // The order of these members matters: destruction runs backwards, so the grid goes first, then
    // the source it is bound to, then the dataset under the source.
    std::unique_ptr<db::DataSet> list;
    std::unique_ptr<ui::DataSource> source;
    ui::DbGrid grid;

    SizedGrid(test::TestDatabase& db, std::vector<ui::GridColumn> columns, int width)
    {
        list = std::make_unique<db::DataSet>(db.tx(), "dstSized");
        list->setSelectSql("select ID, NAME, SECRET from PERSON order by ID");
        list->open();
        source = std::make_unique<ui::DataSource>(list.get());
        grid.setColumns(std::move(columns));
        grid.bind(source.get());
        grid.resize(width, 300);
        grid.show();
        // Lets the show and resize events run, so the section sizes read afterwards are those of
        // the finished layout.
        QApplication::processEvents();
    }
    int section(int c) const { return grid.horizontalHeader()->sectionSize(c); }
    int total() const
    {
        int sum = 0;
        for (int c = 0; c < grid.horizontalHeader()->count(); ++c) sum += section(c);
        return sum;
    }
    // The bare width of a text in the grid's font, without cell margins, hence a lower bound for a
    // section that must show it whole.
    int text(const QString& t) const { return grid.fontMetrics().horizontalAdvance(t); }
};

// A width of 0 leaves the column to be measured from its title and values; another value is the
// form's own choice.
ui::GridColumn column(const char* field, const char* title, int width = 0)
{
    ui::GridColumn c = ui::gridColumn(field, title);
    c.width = width;
    return c;
}

} // namespace

TEST_F(GridTest, ColumnsTakeWhatTheirTitleAndValuesNeedAndShareTheSpareWidth)
{
    const QString longName = "ООО «Северные земли» Ромашкино";
    db_->exec("update PERSON set NAME = '" + longName + "' where ID = 3");
    const char* longTitle = "Номер документа, удостоверяющего личность";
    struct Case { int width; bool fills; };
    // At 300 pixels the columns need more than there is and keep their needed widths. At 1600
    // there is space left over, which is shared out until the sections fill the viewport exactly,
    // and even the column set to 150 grows.
    for (const Case c : {Case{300, false}, Case{1600, true}}) {
        SizedGrid g(*db_, {column("ID", longTitle), column("NAME", "Ф"), column("SECRET", "Пароль", 150)}, c.width);
        SCOPED_TRACE(c.width);
        EXPECT_GE(g.section(0), g.text(longTitle));   // the title is not cut
        EXPECT_GE(g.section(1), g.text(longName));    // nor the value
        EXPECT_LT(g.section(1), g.section(0) + g.text(longName)); // measured, not a fixed guess
        if (c.fills) {
            EXPECT_EQ(g.total(), g.grid.viewport()->width());
            EXPECT_GT(g.section(2), 150);
        } else {
            EXPECT_EQ(g.section(2), 150); // the form's own width
            for (int i = 0; i < 3; ++i) EXPECT_EQ(g.section(i), g.grid.neededWidth(i)) << i;
        }
    }
}

TEST_F(GridTest, AColumnIsMeasuredOnTheFirstRowsOnly)
{
    // The fixture's four persons have lower IDs and come first. The long name at offset
    // kMeasuredRows + 5 is thus at row kMeasuredRows + 9, past the measured ones.
    for (int id = 100; id < 100 + ui::DbGrid::kMeasuredRows + 10; ++id)
        db_->exec(QString("insert into PERSON (ID, NAME) values (%1, 'Ким')").arg(id));
    const QString far = QString(60, QChar(0x0416)); // far below the measured rows
    db_->exec("update PERSON set NAME = '" + far + "' where ID = " + QString::number(100 + ui::DbGrid::kMeasuredRows + 5));
    // The grid is kept narrow because shared spare width could widen the name column and hide
    // whether the long name was measured.
    SizedGrid g(*db_, {column("ID", "Код"), column("NAME", "Фамилия")}, 200);
    EXPECT_LT(g.section(1), g.text(far));
    EXPECT_GE(g.section(1), g.text("Фамилия"));
    EXPECT_LE(g.section(1), ui::DbGrid::kMaxMeasuredWidth);
}

// Cells are drawn by the grid itself away from the current cell, and by the style on it: both
// must show the row's and the column's colours, the grid lines and the current cell.
TEST_F(GridTest, PaintedCellsShowTheirColoursLinesAndTheCurrentCell)
{
    grid_.gridModel().setRowBackground([](db::DataSet&, int row) { return row == 2 ? QColor(Qt::yellow) : QColor(); });
    grid_.gridModel().setColumns(grid_.gridModel().columns()); // repaints with the rule
    // Makes a cell outside the yellow row current, so the row colour and the highlight are checked
    // on different cells.
    click(3, 2);
    const QImage image = grid_.viewport()->grab().toImage();
    auto cell = [&](int row, int column) { return grid_.visualRect(grid_.gridModel().index(row, column)); };
    auto colourCount = [&](const QRect& r, const QColor& c) {
        int n = 0;
        // QRect's bottom() and right() are the last pixels inside the rectangle, so both loops
        // include them.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += image.pixelColor(x, y) == c;
        return n;
    };

    // One pixel in from the corner is clear of the text, so it shows the background.
    EXPECT_EQ(image.pixelColor(cell(2, 2).topLeft() + QPoint(1, 1)), QColor(Qt::yellow));
    // Smoothed glyph edges blend with the background, so the test asks for some pixels of the pure
    // text colour and not for a number of them.
    EXPECT_GT(colourCount(cell(2, 2), grid_.palette().color(QPalette::Active, QPalette::Text)), 0); // "3.250"
    EXPECT_GT(colourCount(cell(1, 1), QColor(Qt::darkGreen)), 0);                                   // "Активный"
    EXPECT_GT(colourCount(cell(3, 1), QColor(Qt::red)), 0);                                         // "Архивный"
    // The style shades its highlight a little.
    const QColor current = image.pixelColor(cell(3, 2).topLeft() + QPoint(1, 1));
    const QColor highlight = grid_.palette().color(QPalette::Active, QPalette::Highlight);
    // The differences of the three channels are added up: 8 in each, 24 in all, still passes.
    EXPECT_LE(std::abs(current.red() - highlight.red()) + std::abs(current.green() - highlight.green())
                  + std::abs(current.blue() - highlight.blue()), 24) << current.name().toStdString();

    QStyleOptionViewItem o;
    o.initFrom(&grid_);
    // The style hint returns the colour packed in an int, so it is cast to QRgb before being
    // unpacked.
    const QColor line = QColor::fromRgba(static_cast<QRgb>(grid_.style()->styleHint(QStyle::SH_Table_GridLineColor, &o, &grid_)));
    // A plain cell, one with a row colour and the current one. The line is looked for one pixel
    // outside the cell's rectangle, to its right and below it.
    for (const QRect& r : {cell(0, 0), cell(2, 2), cell(3, 2)}) {
        EXPECT_EQ(image.pixelColor(r.right() + 1, r.center().y()), line);
        EXPECT_EQ(image.pixelColor(r.center().x(), r.bottom() + 1), line);
    }
}
