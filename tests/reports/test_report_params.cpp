// The reports' parameters from the form's inputs, and the report file's name.
#include "reports/ReportParams.h"
#include "reports/ReportRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace land::reports;

namespace {

// The least that passes checkReportInputs(): an existing folder and a boundary with both text and
// identifier. Tests change single fields from here, so a refusal or a changed parameter comes from
// that field.
ReportInputs picked()
{
    ReportInputs in;
    in.dir = QDir::tempPath();
    in.land = QStringLiteral("01:01");
    in.ids.land = 7;
    return in;
}

const QDate kDate(2024, 6, 1);

} // namespace

TEST(ReportParams, HolderSwitchFollowsWhichSubjectIsFilledIn)
{
    struct Case { const char* person; const char* enterprise; int p; double personId; double enterpriseId; };
    const Case cases[] = {
        {"", "", 0, 0, 0},
        {"Иванов", "", 1, 11, 0},
        {"", "ООО Нива", 2, 0, 22},
        {"   ", "ООО Нива", 2, 0, 22}, // blanks hold no text
    };
    for (const Case& c : cases) {
        ReportInputs in = picked();
        in.person = QString::fromUtf8(c.person);
        in.enterprise = QString::fromUtf8(c.enterprise);
        // Both identifiers are set in each case, so a zero in the result comes from the empty
        // text. With only the person filled in, p is 1 and the person is 11, while the
        // enterprise's 22 is dropped.
        in.ids.person = 11;
        in.ids.enterprise = 22;
        const ReportParams r = buildReportParams(in, kDate);
        EXPECT_EQ(r.p, c.p) << c.person << "/" << c.enterprise;
        EXPECT_EQ(r.pPerson_ID, c.personId);
        EXPECT_EQ(r.pEnterprise_ID, c.enterpriseId);
    }
    ReportInputs both = picked();
    both.person = QStringLiteral("Иванов");
    both.enterprise = QStringLiteral("ООО Нива");
    // With both holders filled in, the builder refuses instead of preferring one.
    EXPECT_THROW(buildReportParams(both, kDate), ReportRefused);
}

TEST(ReportParams, FiltersNeedTextAndAPick)
{
    ReportInputs in = picked();
    // An identifier left without text must not filter: right type 5 becomes 0, while settlement 3
    // passes because its edit has text too.
    in.ids.rightType = 5;
    in.ids.settle = 3;
    in.settle = QStringLiteral("Заречное");
    ReportParams r = buildReportParams(in, kDate);
    EXPECT_EQ(r.pRight_Type_ID, 0); // the edit is empty
    EXPECT_EQ(r.pSettle_ID, 3);
    EXPECT_EQ(r.pLand_ID, 7);
    EXPECT_EQ(r.pDate, kDate);
    in.ids.settle = 0; // typed, never picked
    EXPECT_EQ(buildReportParams(in, kDate).pSettle_ID, 0);
    EXPECT_FALSE(in.settleChosen());
}

TEST(ReportParams, AreaAndPeriodAreReadOnlyWhenGivenAndRefusedWhenNotNumbers)
{
    ReportInputs in = picked();
    // A comparison sign alone is no filter: without an area the condition stays null.
    in.areaCond = QStringLiteral(">=");
    ReportParams r = buildReportParams(in, kDate);
    EXPECT_EQ(r.pArea, 0);
    EXPECT_TRUE(r.pArea_Cond.isNull());
    // The decimal comma is accepted, so "2,5" is read as 2.5.
    in.area = QStringLiteral("2,5");
    r = buildReportParams(in, kDate);
    EXPECT_DOUBLE_EQ(r.pArea, 2.5);
    EXPECT_EQ(r.pArea_Cond.toString(), QStringLiteral(">="));

    in.period = QStringLiteral("3"); // a period without a unit sends nothing
    in.ids.periodUnitType = 9;
    // The unit's identifier 9 is already set, but its text is empty, so the period of 3 is sent as
    // 0. Once the unit has text, both 3 and 9 go through.
    EXPECT_EQ(buildReportParams(in, kDate).pPeriod, 0);
    in.periodUnitType = QStringLiteral("лет");
    r = buildReportParams(in, kDate);
    EXPECT_EQ(r.pPeriod, 3);
    EXPECT_EQ(r.pUnit_Type_ID, 9);

    // A word, an unfinished exponent and a negative number are each refused as an area.
    for (const char* bad : {"два", "1e", "-3"}) {
        ReportInputs a = picked();
        a.area = QString::fromUtf8(bad);
        EXPECT_THROW(checkReportInputs(a, true), ReportRefused) << bad;
    }
    // A period has to be a whole number: "2.5" is refused here, though a fraction is valid for an
    // area.
    for (const char* bad : {"2.5", "три"}) {
        ReportInputs p = picked();
        p.period = QString::fromUtf8(bad);
        EXPECT_THROW(checkReportInputs(p, true), ReportRefused) << bad;
    }
}

TEST(ReportParams, GuardsSayWhatIsMissingInOrder)
{
    // Turns the outcome into text for comparison; an empty string means that the inputs passed.
    auto message = [](const ReportInputs& in) {
        try {
            checkReportInputs(in, true);
        } catch (const ReportRefused& e) {
            return e.message();
        }
        return QString();
    };
    ReportInputs in = picked();
    EXPECT_EQ(message(in), QString());
    in.ids.land = 0; // typed, never picked
    // Two faults at once: the boundary's message must win, which fixes the order of the checks.
    in.dir = QStringLiteral("/nonexistent/folder");
    EXPECT_EQ(message(in), QStringLiteral("Задайте Земельный участок (границу отбора)!"));
    in.ids.land = 7;
    EXPECT_EQ(message(in), QStringLiteral("Задайте директорию для отчетов!"));
    in.dir = QString();
    EXPECT_EQ(message(in), QStringLiteral("Задайте директорию для отчетов!"));
}

TEST(ReportParams, MapSwitchOfTheGeneralReport)
{
    ReportInputs in = picked();
    ReportParams r = buildReportParams(in, kDate, QStringLiteral("T_X"));
    // The switch runs opposite to the tick: 1 without the map, 0 with it. The table name passed in
    // is dropped unless the map is ticked.
    EXPECT_EQ(r.pBoolKarta, 1);
    EXPECT_EQ(r.PNAME_TABLE, QString());
    in.karta = true;
    r = buildReportParams(in, kDate, QStringLiteral("T_X"));
    EXPECT_EQ(r.pBoolKarta, 0);
    EXPECT_EQ(r.PNAME_TABLE, QStringLiteral("T_X"));
}

TEST(ReportFileName, DateAndTimeWithDotsAndANumberWhenTaken)
{
    QTemporaryDir dir;
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 4, 7));
    const QString first = ReportRun::reportFileName(dir.path(), when, QStringLiteral(".xls"));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("05.03.2026 09.04.07.xls"));
    QFile f(first);
    // The file has to exist on disk, since a name counts as taken only when such a file is there;
    // the next call then adds " (2)".
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(QFileInfo(ReportRun::reportFileName(dir.path(), when, QStringLiteral(".xls"))).fileName(),
              QStringLiteral("05.03.2026 09.04.07 (2).xls"));
    // The suffix is part of the name compared, so the existing .xls does not make this one taken
    // and no number is added.
    EXPECT_EQ(QFileInfo(ReportRun::reportFileName(dir.path(), when, QStringLiteral("_Общий отчет.xls"))).fileName(),
              QStringLiteral("05.03.2026 09.04.07_Общий отчет.xls"));
}

TEST(ReportWidths, KeptWithinWhatASheetHolds)
{
    ReportWidths w;
    w.values[2] = 200;
    // Column 0 was given no value and falls back to 30.
    EXPECT_EQ(w.width(0), 30);
    EXPECT_EQ(w.width(2), 200);
    // Doubling 200 gives 400, which is held at 255, the widest column a sheet allows.
    EXPECT_EQ(w.width(2, 2), 255);
}
