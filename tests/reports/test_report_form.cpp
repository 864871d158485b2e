// The reports form offscreen: its reset, its guards and messages, the holder edits' rule.
#include "ReportsFixture.h"
#include "core/Uni_DM.h"
#include "core/ProgramHelp.h"
#include "reference/Uni_Simple_Guide_Form.h"
#include "reference/Uni_Tree_Guide_Form.h"
#include "reports/Uni_Report.h"
#include "reports/Uni_ReportOptions.h"
#include "support/ScriptedMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

using namespace land;
using land::test::ScriptedMessages;

namespace {

// Fixture around the form that reports::fReport() returns by reference. The tests set inputs on
// that object directly, so what one test leaves in the edits, ticks and ids can reach the next
// one; most therefore call reset() before filling in their own values.
class ReportForm : public test::ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        core::createDM(core::session().transaction());
        form().opener = &opener;
    }
    void TearDown() override
    {
        // The opener is a member of this fixture and dies with it, so the form must let go of the
        // pointer before the test object is destroyed.
        form().opener = nullptr;
        ReportsFixture::TearDown();
    }
    static reports::TfReport& form() { return reports::fReport(); }
    void pickBoundary(double id, const QString& cad)
    {
        // Text first, identifier second: editing the text can drop the identifier, so this order
        // keeps the pick.
        form().edReportLand->setText(cad);
        form().ids.land = id;
    }
    test::RecordingOpener opener;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportForm, ShowReportResetsTheFiltersAndKeepsTheHolderTicks)
{
    reports::TfReport& f = form();
    f.edReportPerson->setText(QStringLiteral("Иванов"));
    f.ids.person = 5;
    f.cbReportLand_Free->setChecked(true);
    f.cbReportIs_Person->setChecked(true);
    f.cbReportArea->setCurrentIndex(2);
    // ShowReport() returns only after the form is closed, so the checks are queued to run inside
    // its event loop. The Cancel click at the end is what closes the form and makes the call
    // return false; without it the test would hang.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.edReportPerson->text().isEmpty());
        EXPECT_EQ(f.ids.person, 0);
        EXPECT_FALSE(f.cbReportLand_Free->isChecked());
        EXPECT_TRUE(f.cbReportIs_Person->isChecked());
        EXPECT_EQ(f.cbReportArea->currentText(), QStringLiteral(">="));
        EXPECT_EQ(QDir(f.edDir->text()), QDir::current());
        f.bCancel->click();
    });
    EXPECT_FALSE(reports::ShowReport());
    EXPECT_FALSE(f.isVisible());
}

TEST_F(ReportForm, GuardsStopTheRunWithTheirMessages)
{
    ScriptedMessages messages;
    reports::TfReport& f = form();
    f.reset();
    // Text without an identifier does not count as a chosen boundary, so the first click stops
    // here.
    f.edReportLand->setText(QStringLiteral("typed"));
    f.bReport->click();
    pickBoundary(9100, QStringLiteral("01:01"));
    f.edDir->setText(dir.filePath(QStringLiteral("missing")));
    f.bReport->click();
    f.edDir->setText(dir.path());
    f.edReportArea->setText(QStringLiteral("много"));
    f.bReport->click();
    // Three clicks give exactly three messages: each run stops at its first failed guard and
    // reports nothing further.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
              (QStringList{"Задайте Земельный участок (границу отбора)!", "Задайте директорию для отчетов!",
                           "Площадь земельных участков задайте числом гектаров!"}));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(ReportForm, TypingOverAPickClearsItsIdentifier)
{
    reports::TfReport& f = form();
    f.reset();
    f.edReportSettle->setText(QStringLiteral("Луговое сельское поселение"));
    f.ids.settle = 1;
    // A real key press is needed, because QLineEdit treats setText() as a programmatic change and
    // does not emit textEdited for it. One Backspace leaves most of the name in place, so
    // settleChosen() turns false through the lost identifier, not through empty text.
    QTest::keyClick(f.edReportSettle, Qt::Key_Backspace);
    EXPECT_EQ(f.ids.settle, 0);
    EXPECT_FALSE(f.inputs().settleChosen());
}

TEST_F(ReportForm, AHolderEditIsReadOnlyWhileTheOtherHoldsText)
{
    reports::TfReport& f = form();
    f.reset();
    f.show();
    f.edReportPerson->setText(QStringLiteral("Иванов Иван"));
    f.edReportEnterprise->setFocus();
    QApplication::processEvents();
    f.activateWindow();
    // The read-only rule is applied when an edit gains focus. Sending the event by hand keeps the
    // test independent of whether an offscreen window gets real focus.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(f.edReportEnterprise, &in);
    EXPECT_TRUE(f.edReportEnterprise->isReadOnly());
    f.edReportPerson->clear();
    // The enterprise edit gets no event of its own here, yet it must become writable again once
    // the person edit is empty.
    QApplication::sendEvent(f.edReportPerson, &in);
    EXPECT_FALSE(f.edReportPerson->isReadOnly());
    EXPECT_FALSE(f.edReportEnterprise->isReadOnly());
    f.hide();
}

TEST_F(ReportForm, AMissingRightStopsTheRunBeforeAnyFile)
{
    ScriptedMessages messages;
    actAs(QStringLiteral("NOBODY"), QStringLiteral("DB_NOBODY"));
    reports::TfReport& f = form();
    f.reset();
    pickBoundary(9100, QStringLiteral("01:01"));
    f.edDir->setText(dir.path());
    f.bReport->click();
    // An assertion, because front() below needs a non-empty list.
    ASSERT_EQ(messages.texts(ScriptedMessages::Kind::Error).size(), 1);
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).front().contains(QStringLiteral("PR_REPORT")));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ReportForm, AMainReportIsSavedInTheFolderAndOpened)
{
    ScriptedMessages messages;
    insertPlots({{9100, {}, "01:01"}});
    reports::TfReport& f = form();
    f.reset();
    pickBoundary(9100, QStringLiteral("01:01"));
    f.edDir->setText(dir.path());
    f.bReport->click();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(QFileInfo(opener.opened.front()).dir(), QDir(dir.path()));
    EXPECT_TRUE(opener.opened.front().endsWith(QStringLiteral(".xls")));
    // The form must be usable again once the run has ended.
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.countText(), QStringLiteral("0"));
}

TEST_F(ReportForm, TickingTheMapBoxOpensOrRaisesTheMap)
{
    ScriptedMessages messages;
    reports::TfReport& f = form();
    const reports::ReportMapLink kept = f.mapLink;
    QStringList calls;
    bool started = false, opens = true, connects = true;
    // The stubs capture the flags by reference, so the steps below change the map's behaviour by
    // flipping a flag, without installing new stubs.
    f.mapLink.started = [&] { return started; };
    f.mapLink.raise = [&] { calls << "raise"; };
    f.mapLink.open = [&] { calls << "open"; return opens; };
    f.mapLink.connectEvents = [&] {
        // Logged before the throw, so a failed connection still shows in the list of calls.
        calls << "connect";
        if (!connects) throw std::runtime_error("no connection point");
    };
    f.reset();
    f.Karta_Land->click(); // ticked: the map opens and is connected
    f.Karta_Land->click(); // unticked: nothing
    started = true;
    f.Karta_Land->click(); // ticked again with the map up: only raised
    EXPECT_EQ(calls, (QStringList{"open", "connect", "raise"}));
    EXPECT_TRUE(messages.empty());

    started = false;
    calls.clear();
    opens = false; // the map said why itself
    // setChecked() does not emit clicked, so this only unticks the box; the click that follows is
    // then a tick.
    f.Karta_Land->setChecked(false);
    f.Karta_Land->click();
    opens = true;
    connects = false;
    f.Karta_Land->setChecked(false);
    f.Karta_Land->click();
    // The first tick stops after open returns false, so there is no connect. The second opens, and
    // its connect throws. Only that exception produces the form's message, hence one record.
    EXPECT_EQ(calls, (QStringList{"open", "open", "connect"}));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().text, QStringLiteral("Ошибка при вызове карты!"));
    EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка!"));
    f.mapLink = kept;
}
