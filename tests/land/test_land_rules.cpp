// The land card keeps every part of a plot within the plot (a holder's share, the holders'
// shares together, a kind of land's share, the plot's own area), and deletes a plot that only
// history names. Run as the demo operator.
#include "LandFixture.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "land/Uni_Land.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace land;
using land::plots::TfLand;
using land::test::ScriptedMessages;

namespace {

// The plot whose shares are tested, its T_LAND_RIGHT row that holders hang on, and its
// T_LAND_LAND_TYPE row. The other four plots serve the deletion test.
constexpr qint64 kPlot = 2000780001;
constexpr qint64 kLink = 2000780011;
constexpr qint64 kKind = 2000780021;
constexpr qint64 kWithArchivedChar = 2000780002, kQuarter = 2000780003, kMergedAway = 2000780004,
                 kWithLiveChar = 2000780005;
// Ends with a line break because the reason for the refusal follows at once; the test compares the
// joined text whole.
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!\n");

// Seeds one plot with a holder and a kind of land for the share rules, and four plots for the
// deletion rules. Both tests work through the card that withCard opens.
class LandRulesTest : public land::test::LandFixture {
protected:
    // The rows go in first and are committed, and only then does the session change to the
    // operator, so the card under test runs with the operator's connection and finds them in
    // place.
    void SetUp() override
    {
        LandFixture::SetUp();
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::PendingAction() = 0;
        insertPlots({{kPlot, {}, "61:78:0001"}});
        // Holders reach a plot through two rows: T_RIGHT, then T_LAND_RIGHT, which joins the right
        // to the plot. T_RIGHT_OWNER names the second by LAND_RIGHT_ID.
        run("insert into T_RIGHT (ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (2000780031, 2, date '2020-01-01', 0, 0)");
        run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, 2000780031, :L, 2, date '2020-01-01', 0, 0)",
            {{"ID", kLink}, {"L", kPlot}});
        // A holder of three quarters already, and an archived copy of a half that holds nothing.
        for (const auto& [id, n, d, status] : {std::tuple{2000780041LL, 3, 4, 0}, std::tuple{2000780042LL, 1, 2, 3}})
            run("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, PERSON_ID, OWNER_TYPE, SHARE_NUMERATOR, SHARE_DENOMINATOR, "
                "LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) values (:ID, :LR, (select min(ID) from T_PERSON), "
                "'Физическое лицо', :N, :D, 2, date '2020-01-01', :S, 0)",
                {{"ID", id}, {"LR", kLink}, {"N", n}, {"D", d}, {"S", status}});
        // Inserted without an area or a share, so whatever the test reads there later was saved
        // through the card.
        run("insert into T_LAND_LAND_TYPE (ID, LAND_ID, LAND_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, :L, (select min(ID) from T_LAND_TYPE), 2, date '2020-01-01', 0, 0)",
            {{"ID", kKind}, {"L", kPlot}});
        // Plots whose satellites are history only, and one with a live characteristic.
        insertPlots({{kWithArchivedChar, {}, "61:78:0002", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 1},
                     {kQuarter, {}, "61:78:0003", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 1},
                     {kMergedAway, kQuarter, "61:78:0003:1", {}, {}, 2, QDate(2020, 1, 1), QDate(2021, 1, 1), 1, 3},
                     {kWithLiveChar, {}, "61:78:0004", {}, {}, 2, QDate(2020, 1, 1), {}, 1, 1}});
        // The two characteristics differ in STATUS alone: 3 on the plot that may be deleted, 1 on
        // the plot that must stay.
        for (const auto& [id, plot, status] : {std::tuple{2000780061LL, kWithArchivedChar, 3}, std::tuple{2000780062LL, kWithLiveChar, 1}})
            run("insert into T_LAND_CHARACTERISTIC (ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, :L, 2, date '2020-01-01', :S, 1)",
                {{"ID", id}, {"L", plot}, {"S", status}});
        // Without this commit the seeded rows would still hang on the transaction that wrote them
        // when the session is reconnected below.
        core::session().transaction().commitRetaining();
        connectAs(QStringLiteral("operator"));
        // Handed the session's transaction, so it comes after connectAs and not before.
        core::createDM(core::session().transaction());
    }
    // Runs the body against the card opened on one plot. The card takes its id as a double, which
    // holds ten-digit ids exactly; the id is a local copy, so a change the card makes to it is
    // lost.
    void withCard(const std::function<void(TfLand&)>& body, qint64 plot = kPlot)
    {
        double id = static_cast<double>(plot);
        land::test::showLandCard(id, body);
    }
    // The page comes to the front before the control is focused, since a widget on a hidden tab
    // page cannot take the focus. The events are then processed so that the focus change has been
    // handled before the caller triggers an action.
    static void focus(TfLand& card, QWidget* page, QWidget* control)
    {
        if (card.pc->currentWidget() != page) card.pc->setCurrentWidget(page);
        control->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

// Each case types values into one of three places, posts, and compares both the result of Post and
// the complete list of errors. The cases share one database, so an accepted row stays for those
// after it; the closing queries check that the refused ones left no trace.
TEST_F(LandRulesTest, NoPartOfAPlotIsMoreThanTheWholeOrLessThanNothing)
{
    enum Where { NewHolder, KindOfLand, Plot };
    // An empty refusal means that Post must succeed. An empty QVariant puts null in the field, so
    // a case sets just the values it is about.
    struct Case { Where where; QVariant area, numerator, denominator; QString refusal; };
    // The seeded holder has 3/4. Adding 3/4 makes 6/4 and is refused, while adding 1/4 makes
    // exactly 1 and is saved; had the archived 1/2 counted, that sum would be 5/4. The accepted
    // holder comes last of its group because it uses up the rest of the plot.
    const Case cases[] = {
        {NewHolder, {}, 3, 2, "Числитель доли не может быть больше знаменателя."},
        {NewHolder, {}, 0, 2, "Числитель доли должен быть больше нуля."},
        {NewHolder, -1, {}, {}, "Площадь не может быть отрицательной."},
        {NewHolder, {}, 3, 4, "Доли правообладателей участка в сумме больше единицы: у других правообладателей 3/4."},
        {NewHolder, {}, 1, 4, {}}, // the whole, the archived copy aside
        {KindOfLand, {}, 5, 3, "Числитель доли не может быть больше знаменателя."},
        {KindOfLand, {}, 1, -3, "Знаменатель доли должен быть больше нуля."},
        {KindOfLand, -0.5, {}, {}, "Площадь не может быть отрицательной."},
        {KindOfLand, {}, 2, 3, {}},
        {Plot, -2, {}, {}, "Площадь не может быть отрицательной."},
        {Plot, 0, {}, {}, {}},
    };
    // The messages and the card are fresh for each case, so an error belongs to the case that
    // raised it and a refused row is not carried on to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString() + " " + std::to_string(c.where));
        ScriptedMessages said;
        withCard([&](TfLand& card) {
            db::DataSet* ds = nullptr;
            switch (c.where) {
            case NewHolder:
                // The inner tab is chosen before the outer page is shown, so that the holders'
                // grid is the visible one when focus is called.
                card.pcOwner->setCurrentWidget(card.grLand_Right_Owner);
                focus(card, card.tshLand_Right, card.grLand_Right_Owner);
                ASSERT_TRUE(card.actions().trigger(ui::DataSetAction::Insert));
                ds = &card.list("dstLand_Right_Owner").dataSet();
                // A new holder needs its type and person filled in, so that the area or the share
                // is the one thing left to refuse.
                ds->field("OWNER_TYPE").setValue("Физическое лицо");
                ds->field("PERSON_ID").setValue(scalar("select min(ID) from T_PERSON"));
                break;
            case KindOfLand:
                focus(card, card.tshLand_Char, card.grLand_Land_Type);
                ds = &card.list("dstLand_Land_Type").dataSet();
                // Edits the seeded row instead of adding one, so its refusals and its final 2/3
                // all concern the same ID.
                ASSERT_TRUE(ds->locate("ID", kKind));
                ASSERT_TRUE(card.actions().trigger(ui::DataSetAction::Edit));
                break;
            case Plot:
                focus(card, card.tshLand_Common, card.edLandAREA);
                ds = &card.dstLand();
                ASSERT_EQ(card.mainList().currentId(), kPlot);
                ASSERT_TRUE(card.actions().trigger(ui::DataSetAction::Edit));
                break;
            }
            ds->field("AREA").setValue(c.area);
            // The plot's own row is given an area but no share.
            if (c.where != Plot) {
                ds->field("SHARE_NUMERATOR").setValue(c.numerator);
                ds->field("SHARE_DENOMINATOR").setValue(c.denominator);
            }
            EXPECT_EQ(card.actions().trigger(ui::DataSetAction::Post), c.refusal.isEmpty());
            if (!c.refusal.isEmpty()) {
                EXPECT_TRUE(ds->editing()); // kept as typed, to be mended
            }
        });
        // Comparing the whole list also proves that an accepted case raised no error and that a
        // refused one raised a single error.
        EXPECT_EQ(said.texts(ScriptedMessages::Kind::Error),
                  c.refusal.isEmpty() ? QStringList{} : QStringList{kCannotSave + c.refusal});
    }
    // The two are the seeded 3/4 and the accepted 1/4. STATUS < 3 leaves out the archived half,
    // and a refused holder that had been stored would raise the count.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_RIGHT_OWNER where LAND_RIGHT_ID = %1 and STATUS < 3").arg(kLink)).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("select SHARE_NUMERATOR || '/' || SHARE_DENOMINATOR from T_LAND_LAND_TYPE where ID = %1").arg(kKind)).toString(), "2/3");
    // Zero is the lowest area accepted: the case before it tried -2 and was refused.
    EXPECT_EQ(scalar(QStringLiteral("select AREA from T_LAND where ID = %1").arg(kPlot)).toDouble(), 0.0);
}

// The first plot has an archived characteristic, and the second is named by kMergedAway, a plot
// with STATUS 3 and an end date. Neither holds the deletion back, but the characteristic with
// STATUS 1 does.
TEST_F(LandRulesTest, APlotThatOnlyHistoryNamesIsDeletedAndOneWithALiveSatelliteStays)
{
    struct Case { qint64 plot; bool deleted; };
    for (const Case& c : {Case{kWithArchivedChar, true}, Case{kQuarter, true}, Case{kWithLiveChar, false}}) {
        SCOPED_TRACE(c.plot);
        ScriptedMessages said;
        said.answerYes();
        withCard([&](TfLand& card) {
            ASSERT_EQ(card.mainList().currentId(), c.plot);
            card.deletePlot();
        }, c.plot);
        // Deletion keeps the row and sets IDENTIFY to 3. The plots start with 1, so 1 afterwards
        // means that nothing was marked.
        EXPECT_EQ(scalar(QStringLiteral("select IDENTIFY from T_LAND where ID = %1").arg(c.plot)).toInt(), c.deleted ? 3 : 1);
        const QStringList errors = said.texts(ScriptedMessages::Kind::Error);
        if (c.deleted) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
        } else {
            // Asserted, not just expected, because front() on an empty list is undefined.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.front().contains("есть связанные записи")) << errors.front().toStdString();
        }
    }
    // History stays as it was.
    EXPECT_EQ(scalar(QStringLiteral("select STATUS from T_LAND where ID = %1").arg(kMergedAway)).toInt(), 3);
    // The deletion marks the plot alone: its archived characteristic keeps the IDENTIFY of 1 it
    // was inserted with.
    EXPECT_EQ(scalar("select IDENTIFY from T_LAND_CHARACTERISTIC where ID = 2000780061").toInt(), 1);
}
