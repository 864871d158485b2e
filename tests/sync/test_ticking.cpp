#include "SyncFixture.h"

#include "core_forms/Uni_Options.h"

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace land;
using namespace land::test;

namespace {

constexpr qint64 kFirst = 9400001;
constexpr qint64 kSecond = 9400002;

// Two records changed on both sides wait for the review in the settings dialog's grids.
class TickingTest : public SyncFixture {
protected:
    void SetUp() override
    {
        qputenv("LAND_CONFIG_DIR", config_.path().toUtf8());
        for (const qint64 id : {kFirst, kSecond}) {
            putObject(main, id, 2, QStringLiteral("main"));
            putObject(district, id, 2, QStringLiteral("district"));
        }
        ASSERT_EQ(options().syncRun().run(settings(true)), sync::SyncOutcome::Completed);
        ASSERT_EQ(options().syncRun().conflicts().size(), 2u);
        options().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&options()));
        options().tabs->setCurrentWidget(options().tsSynchronization);
    }
    void TearDown() override
    {
        options().hide();
        // A review left open is settled here, so that no later test meets it.
        if (options().syncRun().waitingForConfirmation()) options().bYesClick();
    }
    static core::TfOptions& options() { return core::fOptions(); }

    // What grid `grid` shows ticked in row `row`.
    static bool shownTicked(QTableWidget* grid, int row) { return grid->item(row, 0)->checkState() == Qt::Checked; }
    static QPoint tickOf(QTableWidget* grid, int row) { return grid->visualRect(grid->model()->index(row, 0)).center(); }
    static QPoint textOf(QTableWidget* grid, int row) { return grid->visualRect(grid->model()->index(row, 3)).center(); }

    // Each grid shows exactly the run's choice, and the two grids show opposite ticks.
    void expectShownIsChosen()
    {
        const auto& conflicts = options().syncRun().conflicts();
        for (int row = 0; row < static_cast<int>(conflicts.size()); ++row) {
            const bool mainChosen = conflicts[static_cast<std::size_t>(row)].chosen == sync::Side::Main;
            EXPECT_EQ(shownTicked(options().sg1, row), mainChosen) << "row " << row;
            EXPECT_EQ(shownTicked(options().sg2, row), !mainChosen) << "row " << row;
        }
    }

    QTemporaryDir config_;
};

struct Input {
    const char* what;
    std::function<void(QTableWidget* grid, int row)> act;
    bool ticks; // the row's choice moves to the other version
};

void press(QTableWidget* grid, QPoint at, Qt::KeyboardModifiers held = {}, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(grid->viewport(), button, held, at);
}

// Space on a cell of the focused grid.
void space(QTableWidget* grid, int row, int column)
{
    grid->setFocus();
    grid->setCurrentCell(row, column);
    QTest::keyClick(grid, Qt::Key_Space);
}

// What the window system delivers for a double click: a press and a release, then a double
// click in place of the second press, and its release.
void doubleClick(QTableWidget* grid, QPoint at)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Every input on a tick either moves the choice and shows it, or changes neither.
TEST_F(TickingTest, WhatTheGridsShowIsWhatTheRunChose)
{
    const std::vector<Input> inputs = {
        {"a click on sg1's tick", [](QTableWidget* g, int r) { press(g, tickOf(g, r)); }, true},
        {"Space on the current tick", [](QTableWidget* g, int r) { space(g, r, 0); }, true},
        {"a double click", [](QTableWidget* g, int r) { doubleClick(g, tickOf(g, r)); }, true},
        {"Ctrl+click", [](QTableWidget* g, int r) { press(g, tickOf(g, r), Qt::ControlModifier); }, false},
        {"Shift+click", [](QTableWidget* g, int r) { press(g, tickOf(g, r), Qt::ShiftModifier); }, false},
        {"Alt+click", [](QTableWidget* g, int r) { press(g, tickOf(g, r), Qt::AltModifier); }, false},
        {"a right click", [](QTableWidget* g, int r) { press(g, tickOf(g, r), {}, Qt::RightButton); }, false},
        {"a click on the record text", [](QTableWidget* g, int r) { press(g, textOf(g, r)); }, false},
        {"Space on the record text", [](QTableWidget* g, int r) { space(g, r, 3); }, false},
    };
    for (QTableWidget* grid : {options().sg1, options().sg2}) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(testing::Message() << grid->objectName().toStdString() << ": " << input.what);
            const sync::Side before = options().syncRun().conflicts()[1].chosen;
            input.act(grid, 1);
            QApplication::processEvents();
            const sync::Side after = options().syncRun().conflicts()[1].chosen;
            EXPECT_EQ(after != before, input.ticks);
            EXPECT_EQ(options().syncRun().conflicts()[0].chosen, sync::Side::Main) << "the other record keeps its choice";
            expectShownIsChosen();
        }
    }
}

// The choice shown after Space and a click is the one "Подтвердить" writes to both databases.
TEST_F(TickingTest, ConfirmationAppliesWhatTheGridsShow)
{
    QTableWidget* sg2 = options().sg2;
    space(sg2, 0, 0); // the district's version of the first record
    press(options().sg1, tickOf(options().sg1, 1));
    press(options().sg1, tickOf(options().sg1, 1)); // and back to main's for the second
    QApplication::processEvents();
    ASSERT_TRUE(shownTicked(sg2, 0));
    ASSERT_TRUE(shownTicked(options().sg1, 1));
    options().bYesClick();
    EXPECT_FALSE(options().syncRun().waitingForConfirmation());
    EXPECT_EQ(nameOf(main, kFirst), QStringLiteral("district"));
    EXPECT_EQ(nameOf(district, kFirst), QStringLiteral("district"));
    EXPECT_EQ(nameOf(main, kSecond), QStringLiteral("main"));
    EXPECT_EQ(nameOf(district, kSecond), QStringLiteral("main"));
}
