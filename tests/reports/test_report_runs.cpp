// The general and form-2 runs from the reports form's buttons and through the run itself: the
// execute right each needs, the form-2 guard on the boundary plot, the general report's file
// name and its run without message pumping, and the saved sheets as an independent reader
// reads them.
#include "ReportsFixture.h"
#include "Schema.h"
#include "core/Uni_DM.h"
#include "platform/db/DbError.h"
#include "reports/MainReport.h"
#include "reports/ReportRun.h"
#include "reports/Uni_Report.h"
#include "support/ScriptedMessages.h"
#include "support/XlsReadBack.h"

#include <QJsonArray>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace land;
using land::test::ScriptedMessages;

namespace {

// The values of cells "row,column" of the first sheet as an independent reader reads them:
// "row,column=value" with numbers in their shortest form, "" for a cell it has not.
QStringList readBack(const QString& path, const QStringList& cells)
{
    // One entry is added per cell, so a row can occur several times, as 21 does in the general
    // report's list.
    QList<int> rows;
    for (const QString& c : cells) rows << c.section(QLatin1Char(','), 0, 0).toInt();
    const QJsonObject sheet = test::readBack(path, rows)[QStringLiteral("sheets")].toArray()[0].toObject();
    QStringList out;
    for (const QString& c : cells) {
        const QJsonValue v = test::cellOf(sheet, c.section(QLatin1Char(','), 0, 0).toInt(), c.section(QLatin1Char(','), 1).toInt())[QStringLiteral("v")];
        // QString::number() gives at most six significant digits, so 0.75 comes out as "0.75" and
        // 0 as "0". A missing cell is an undefined value whose toString() is empty, which yields
        // "22,2=" and lets a test state that a cell holds nothing.
        out << c + QLatin1Char('=') + (v.isDouble() ? QString::number(v.toDouble()) : v.toString());
    }
    return out;
}

// The tests work on the form that fReport() hands out, not on one they own. SetUp therefore puts
// its fields into a known state for each test, and TearDown takes back the pointer to the
// recording opener. Buttons are clicked as a user would, and the results are judged by the
// messages shown, the paths opened and the files left in dir.
class ReportRuns : public test::ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // The district 9100 has this root as its parent, and the form-2 guard accepts a boundary
        // plot on exactly that condition. A different root here would make the form-2 tests end in
        // a refusal.
        core::session().installation.regionRootLandId = 9000;
        // A region 9000, its district 9100 and a plot of 1.5 ha of the farm "Рассвет" (settlement 1)
        // in shared ownership of a person, half of it.
        insertPlots({{9000, {}, "99"}, {9100, 9000, "99:01"}, {9101, 9100, "99:01:1", 1}});
        run(QStringLiteral("insert into T_RIGHT (ID, RIGHT_TYPE_ID, BEGIN_DATE) values (9101, 4, DATE '2020-01-01')"));
        run(QStringLiteral("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, BEGIN_DATE) values (9101, 9101, 9101, DATE '2020-01-01')"));
        // The share of 1/2 in the plot's 1.5 ha gives 1.5 * 1 / 2 = 0.75, the figure both reports
        // are expected to show.
        run(QStringLiteral("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, PERSON_ID, OWNER_TYPE, SHARE_NUMERATOR, "
                           "SHARE_DENOMINATOR, BEGIN_DATE) values (9101, 9101, 2000000001, 'Физическое лицо', 1, 2, DATE '2020-01-01')"));
        run(QStringLiteral("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LAND_CATEGORY_ID, LAND_GROUP_ID, BEGIN_DATE) "
                           "values (9101, 9101, 1, 1, DATE '2020-01-01')"));
        core::session().transaction().commitRetaining();
        core::createDM(core::session().transaction());
        form().opener = &opener;
        // The form may still hold what an earlier test entered, so reset() comes before the fields
        // are filled and not after.
        form().reset();
        form().edReportLand->setText(QStringLiteral("99:01"));
        form().ids.land = 9100;
        // The guard looks at this number and not at the text or the id: the refusal cases below
        // change it alone and get another outcome.
        form().landParentId = 9000;
        form().edDir->setText(dir.path());
    }
    void TearDown() override
    {
        // The opener is a member of the fixture and dies with it, while the form is reached
        // through a global function. Clearing the pointer keeps a later click from using a
        // destroyed object.
        form().opener = nullptr;
        ReportsFixture::TearDown();
    }
    static reports::TfReport& form() { return reports::fReport(); }
    QStringList saved() const { return QDir(dir.path()).entryList(QDir::Files); }

    test::RecordingOpener opener;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportRuns, TheGeneralReportIsSavedWithItsSuffixAndItsSums)
{
    ScriptedMessages messages;
    // click() runs the connected handler before it returns, so the messages and the opened file
    // can be checked on the next lines. The ScriptedMessages object has to exist before the click
    // to receive what the run says.
    form().bReport1->click();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened.front().endsWith(QStringLiteral("_Общий отчет.xls")));
    // Cell (21, 5) is the arable land: the plot has no land type rows, so it is a written 0 and
    // not a blank. The empty (22, 2) shows that no total follows the single kind of right.
    EXPECT_EQ(readBack(opener.opened.front(), QStringLiteral("17,2;20,3;21,2;21,3;21,5;22,2").split(QLatin1Char(';'))),
              (QStringList{QStringLiteral("17,2=Информация о землях с/х населения 99:01 муниципального района (городского округа)"),
                           QStringLiteral("20,3=Общая площадь земель сельхоз назначения, га"),
                           QStringLiteral("21,2=Общая долевая собственность"), QStringLiteral("21,3=0.75"),
                           QStringLiteral("21,5=0"), QStringLiteral("22,2=")}));
}

TEST_F(ReportRuns, TheFormTwoReportIsSavedWithItsGroupsAndTotals)
{
    ScriptedMessages messages;
    form().bReport2->click();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_FALSE(opener.opened.front().contains(QStringLiteral("Общий")));
    // One holder gives one data row in row 5, followed by the totals of the kind, the settlement
    // and the district in rows 6 to 8. Column 4 is the total area, so the district's figure equals
    // the holder's 0.75.
    EXPECT_EQ(readBack(opener.opened.front(), QStringLiteral("4,1;5,2;5,4;6,1;7,1;8,1;8,4").split(QLatin1Char(';'))),
              (QStringList{QStringLiteral("4,1=Луговое сельское поселение"), QStringLiteral("5,2=Иванов Пётр Алексеевич"),
                           QStringLiteral("5,4=0.75"), QStringLiteral("6,1=Итого"),
                           QStringLiteral("7,1=Итого по сельскому поселению"), QStringLiteral("8,1=Итого по району"),
                           QStringLiteral("8,4=0.75")}));
}

TEST_F(ReportRuns, EachRunNeedsTheExecuteRightOnItsProcedure)
{
    actAs(QStringLiteral("NOBODY"), QStringLiteral("DB_NOBODY"));
    const std::pair<QPushButton*, const char*> buttons[] = {{form().bReport1, "PR_REPORT1"}, {form().bReport2, "PR_REPORT2"}};
    for (const auto& [button, procedure] : buttons) {
        // A new object for each button keeps the count at one message per click; a shared one
        // would add up both.
        ScriptedMessages messages;
        button->click();
        // An ASSERT, because the next line calls front(), which is undefined on an empty list.
        ASSERT_EQ(messages.texts(ScriptedMessages::Kind::Error).size(), 1) << procedure;
        EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).front().contains(QString::fromLatin1(procedure))) << procedure;
    }
    EXPECT_TRUE(saved().isEmpty());
}

TEST_F(ReportRuns, FormTwoTakesOnlyADistrictAsTheBoundary)
{
    struct Case {
        const char* name;
        double parent;
        bool freePlots;
    };
    // The accepted parent is 9000, the region's root from SetUp. A parent of 0 is the root itself
    // and 9100 is one level too deep. The third case shows that ticking the free plots does not
    // lift the guard.
    const Case refused[] = {{"the region's root itself", 0, false},
                            {"a plot below a district", 9100, false},
                            {"free plots below a district", 9100, true}};
    for (const Case& c : refused) {
        ScriptedMessages messages;
        form().landParentId = c.parent;
        form().cbReportLand_Free->setChecked(c.freePlots);
        form().bReport2->click();
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{QStringLiteral("Задайте Земельный участок (границу отбора)!")})
            << c.name;
    }
    // The boundary is judged before the folder.
    {
        ScriptedMessages messages;
        form().landParentId = 9100;
        form().cbReportLand_Free->setChecked(false);
        // Both conditions are broken for the first click, and it must report the boundary alone.
        // The second click has a valid parent, so it gets as far as the missing folder. The list
        // of exactly two messages proves that each click stops at its first refusal.
        form().edDir->setText(dir.filePath(QStringLiteral("missing")));
        form().bReport2->click();
        form().landParentId = 9000;
        form().bReport2->click();
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
                  (QStringList{QStringLiteral("Задайте Земельный участок (границу отбора)!"), QStringLiteral("Задайте директорию для отчетов!")}));
        // The valid folder is put back because the general report below has to save into it.
        form().edDir->setText(dir.path());
    }
    EXPECT_TRUE(saved().isEmpty());
    // The general report takes any boundary plot.
    ScriptedMessages messages;
    form().cbReportLand_Free->setChecked(false);
    form().bReport1->click();
    EXPECT_TRUE(messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(saved().size(), 1);
}

TEST_F(ReportRuns, OnlyTheGeneralRunLetsNoMessageThrough)
{
    const std::pair<reports::ReportKind, int> kinds[] = {{reports::ReportKind::General, 0}, {reports::ReportKind::Form2, 3}};
    for (const auto& [kind, expectedTurns] : kinds) {
        int turns = 0;
        reports::ReportEnvironment env;
        env.database = &core::session().database();
        env.transaction = &core::session().transaction();
        // SYSDBA is Firebird's administrator, so the execute right on the procedures does not get
        // in the way of counting.
        env.dbUser = QStringLiteral("SYSDBA");
        env.workingDate = workDate();
        // turns is captured by reference and is declared before the run in the same pass, so it
        // outlives the callback. The general run must leave it at 0, which means it does not call
        // showCount at all.
        env.showCount = [&turns](int) { ++turns; };
        env.opener = &opener;
        reports::ReportRun run(kind, kind, form().inputs(), std::move(env));
        run.check();
        run.execute();
        // Form 2: "0" before the rows, the count after its one row, "0" at the end.
        EXPECT_EQ(turns, expectedTurns) << static_cast<int>(kind);
    }
}

TEST_F(ReportRuns, TheMainReportsTermLineShowsWhatTheTermFilterUses)
{
    // The line stands once an encumbrance and a unit are chosen, the period as typed; the
    // filter itself needs a period and its unit.
    struct Case {
        const char* charge;
        const char* period;
        const char* unit;
        const char* line;
        int pPeriod;
    };
    // The line is the typed period, a blank and the unit, so an empty period with a unit leaves "
    // год". It needs the encumbrance and the unit, whereas pPeriod needs the period and the unit:
    // the third case has no line and still filters by 5, the first has a line and filters by
    // nothing.
    const Case cases[] = {
        {"Аренда", "", "год", " год", 0},
        {"Аренда", "5", "", "", 0},
        {"", "5", "год", "", 5},
        {"Аренда", "5", "год", "5 год", 5},
    };
    for (const Case& c : cases) {
        reports::ReportInputs in = form().inputs();
        in.chargeType = QString::fromUtf8(c.charge);
        in.period = QString::fromUtf8(c.period);
        in.periodUnitType = QString::fromUtf8(c.unit);
        const reports::ReportParams params = reports::buildReportParams(in, workDate());
        const reports::ReportWidths widths;
        excel::Workbook book;
        reports::RowProgress progress(core::session().transaction(), {});
        reports::ReportContext context{core::session().transaction(), in, params, widths, book, progress, nullptr};
        // The sheet is written straight into a workbook in memory, with neither the guards nor a
        // saved file, so the cells can be read from the model at once.
        reports::writeMainReport(context, nullptr);
        EXPECT_EQ(book.sheet(1).value(12, 2).text(), QStringLiteral("Срок обременения:"));
        EXPECT_EQ(book.sheet(1).value(12, 3).text(), QString::fromUtf8(c.line)) << c.charge << "|" << c.period << "|" << c.unit;
        EXPECT_EQ(params.pPeriod, c.pPeriod);
    }
}

// After the connection is gone (ended from a second attachment, as a server stop or a dropped
// network ends it), every report button says so in the words the cards use, each time, and
// leaves no file.
TEST_F(ReportRuns, ALostConnectionIsSaidAsTheCardsSayIt)
{
    connectAs(QStringLiteral("analyst"));
    // The id has to be asked for while the session's connection still works, and through that
    // connection, since current_connection names the one that runs the query.
    const qint64 mine = scalar(QStringLiteral("select current_connection from RDB$DATABASE")).toLongLong();
    core::session().transaction().commitRetaining();
    // In Firebird, deleting an attachment's row from MON$ATTACHMENTS ends that attachment. The
    // fixture's own connection, db_, does it and stays usable.
    db::Query kill(db_->tx(), QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ID"));
    kill.setParam(QStringLiteral("ID"), mine);
    kill.execute();
    db_->tx().commit();

    ScriptedMessages messages;
    // The first button is clicked twice, so the second click starts from whatever the first
    // failure left behind and must give the same message again.
    for (QPushButton* button : {form().bReport, form().bReport, form().bReport2, form().bReport1}) button->click();
    // Four copies for four clicks: one error each, with no second message following from the
    // first.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList(4, db::connectionLostText()));
    EXPECT_TRUE(saved().isEmpty());
}
