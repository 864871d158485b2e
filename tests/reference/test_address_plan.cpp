/*
 * Drives the address plan form and the search for addresses against the demo database. The plan is
 * shown modally, so a test queues its steps first and they run inside the form's own event loop,
 * ending with a click that closes it. What the user would see is checked inside the steps, while
 * the returned identifier, the stored rows, the log rows and the messages are checked after the
 * form has closed. Answers to questions must be scripted before the click or move that raises
 * them.
 */
#include "GuideFixture.h"
#include "core/Uni_IN_LOG.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbGrid.h"
#include "reference/Uni_Address_Plan.h"
#include "reference/Uni_Find_Address_Plan.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <set>

using namespace land;
using namespace land::reference;
using land::test::ScriptedMessages;

namespace {

// The demo plan: region 1 "Демонстрационная" > district 2 "Северный" > settlement 3 "Луговое" >
// street 4 "Центральная" > house 5; settlement 6 "Заречный" directly under region 1.
class AddressPlanTest : public test::GuideFixture {
protected:
    void SetUp() override
    {
        GuideFixture::SetUp();
        // Lives outside the fixture, so a value left by one test would otherwise reach the next.
        core::PendingAction() = 0;
    }
    // Writes straight to the table, past the form. A parent of 0 is stored as null, which is where
    // the walk up through the ancestors ends, so such a row is a region.
    void addRow(qint64 id, int level, qint64 parent, const char* name, const char* type = "ул")
    {
        db::Query q(core::session().transaction(),
                    "insert into T_ADDRESS_PLAN (ID, LEVEL, PARENT_ID, NAME, ADDRESS_TYPE) values (:ID, :L, :P, :N, :T)");
        q.setParam("ID", id);
        q.setParam("L", level);
        q.setParam("P", parent == 0 ? QVariant() : QVariant(parent));
        q.setParam("N", QString::fromUtf8(name));
        q.setParam("T", QString::fromUtf8(type));
        q.execute();
        core::session().transaction().commitRetaining();
    }
    // A city-region without districts, a region without districts that is none of them, and
    // streets lying directly under regions and region-direct settlements.
    void addMoscow()
    {
        // Region 50 has its own street 51 and a settlement 52 with street 53, but no district;
        // region 60 has only a settlement. Rows 51, 53 and demo street 4 share the name
        // "Центральная", so a search can tell them apart only by their ancestors.
        addRow(50, 1, 0, "Москва", "г");
        addRow(51, 4, 50, "Центральная");
        addRow(52, 3, 50, "Зеленоград", "г");
        addRow(53, 4, 52, "Центральная");
        addRow(54, 4, 6, "Лесная");
        addRow(55, 4, 6, "Центральный проезд");
        addRow(60, 1, 0, "Пустая", "обл");
        addRow(61, 3, 60, "Одинокое", "с");
    }
    // The current ID of a list: -1 empty, -2 closed.
    static qint64 cur(TfAddress_Plan& f, int level)
    {
        db::DataSet& ds = f.list(level);
        if (!ds.active()) return -2;
        return ds.isEmpty() ? -1 : ds.field("ID").asInt64();
    }
    // Grid focus is what the form takes as entering a list, and lastEntered() follows it. Focus
    // needs an active window, and the events are run so that the form has noticed before the
    // caller goes on. A failed activation is ignored here.
    static void focus(TfAddress_Plan& f, int level)
    {
        QApplication::setActiveWindow(&f);
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f);
        f.grid(level)->setFocus();
        QApplication::processEvents();
    }
    static bool trigger(TfAddress_Plan& f, int level, ui::DataSetAction a)
    {
        // trigger() takes no list, so the focused grid decides which list the action works on.
        focus(f, level);
        return f.actions().trigger(a);
    }
    // Shows the plan through its entry function; the steps end by closing it (or the fixture does).
    bool show(double& id, bool ok, std::function<void(TfAddress_Plan&)> steps)
    {
        TfAddress_Plan& f = fAddress_Plan();
        // Must be queued before ShowAddressPlan, which returns only after the form closes. f is
        // the shared form that the entry function shows, so the steps work on the same object.
        whenShown([&f, steps] { steps(f); });
        return ShowAddressPlan(id, ok);
    }
    // Counts log rows of one record and action; the tests use 2 for an insert, 3 for an edit and 4
    // for a delete. A row whose ERROR is null is counted in neither mode, since null compares as
    // unknown with both = and <>.
    int logRows(qint64 record, int action, bool withError)
    {
        return scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = %2 and MODE = "
                                     "'Адресный план' and trim(ERROR) %3 ''")
                          .arg(record).arg(action).arg(withError ? "<>" : "="))
            .toInt();
    }
    QVariant column(qint64 id, const char* name)
    {
        return scalar(QStringLiteral("select %1 from T_ADDRESS_PLAN where ID = %2").arg(QLatin1String(name)).arg(id));
    }
    ScriptedMessages messages_;
};

} // namespace

// A row's parent may skip levels, so the walk asks whether that parent has a parent itself. Street
// 54 lies under 6, which has parent 1, so 6 goes into the settlement slot. Street 51 lies under
// 50, which has none, so 50 goes into the region slot and slots 2 and 3 stay 0.
TEST_F(AddressPlanTest, TheWalkUpClassifiesAncestorsByWhetherAParentHasAParent)
{
    addMoscow();
    addRow(70, 5, 51, "1", "д"); // a house of a street directly under a region
    // path is indexed by level: slot 0 stays 0, slots 1 to 5 run from region to house, and 0 there
    // means the path has no row on that level.
    struct Case { const char* name; qint64 id; int level; std::array<qint64, 6> path; };
    const Case cases[] = {
        {"house on the full path", 5, 5, {0, 1, 2, 3, 4, 5}},
        {"district", 2, 2, {0, 1, 2, 0, 0, 0}},
        {"settlement under a district", 3, 3, {0, 1, 2, 3, 0, 0}},
        {"settlement directly under its region", 6, 3, {0, 1, 0, 6, 0, 0}},
        {"street of a region-direct settlement", 54, 4, {0, 1, 0, 6, 54, 0}},
        {"street directly under a region", 51, 4, {0, 50, 0, 0, 51, 0}},
        {"house of a street directly under a region", 70, 5, {0, 50, 0, 0, 51, 70}},
        {"no such row", 999, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AddressPath p = addressPathOf(c.id);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.ids, c.path);
    }
}

TEST_F(AddressPlanTest, OpeningWithAnIdPositionsEveryListOnThePath)
{
    addMoscow();
    addRow(20, 4, 1, "Прямая"); // a street directly under region 1, which has districts
    struct Case { const char* name; double id; std::array<qint64, 6> expected; };
    // -3: the list's first row, whatever it is
    const Case cases[] = {
        {"house", 5, {0, 1, 2, 3, 4, 5}},
        {"street directly under a region with districts", 20, {0, 1, -3, -3, 20, -3}},
        {"street of a city-region", 51, {0, 50, -1, 52, 51, -1}},
        {"no such row", 12345, {0, -3, -3, -3, -3, -3}},
        {"none", 0, {0, -3, -3, -3, -3, -3}},
    };
    // For street 20 the district and settlement lists stay on their first row, as its path names
    // neither, while the street list still stands on 20. Street 51 leaves the district list empty,
    // but settlement 52 is current although 51 does not lie under it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double id = c.id;
        EXPECT_FALSE(show(id, true, [&](TfAddress_Plan& f) {
            for (int level = LevelRegion; level <= LevelHouse; ++level) {
                SCOPED_TRACE(level);
                const qint64 want = c.expected[static_cast<size_t>(level)];
                if (want == -3) {
                    ASSERT_TRUE(f.list(level).active());
                    EXPECT_EQ(f.list(level).recNo(), f.list(level).isEmpty() ? -1 : 0);
                } else {
                    EXPECT_EQ(cur(f, level), want);
                }
            }
            f.bCancel->click();
        }));
        EXPECT_EQ(id, c.id); // Cancel hands nothing back
    }
    EXPECT_FALSE(fAddress_Plan().dstRegion().active()); // the lists close on leaving
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(AddressPlanTest, ListsFollowTheCurrentRowAndRegionsWithoutDistrictsShowTheirOwn)
{
    addMoscow();
    double id = 0;
    show(id, false, [&](TfAddress_Plan& f) {
        EXPECT_FALSE(f.bOK->isVisibleTo(&f));
        // Moving the region is enough: the lists below already follow the new row when locate()
        // returns, so the checks can come at once.
        ASSERT_TRUE(f.dstRegion().locate("ID", 50));
        EXPECT_EQ(cur(f, LevelRaion), -1);
        EXPECT_EQ(cur(f, LevelSettle), 52);
        std::set<qint64> streets;
        for (int r = 0; r < f.dstStreet().recordCount(); ++r) streets.insert(f.dstStreet().value(r, 0).toLongLong());
        EXPECT_EQ(streets, (std::set<qint64>{51, 53}));
        ASSERT_TRUE(f.dstStreet().locate("ID", 51));
        EXPECT_EQ(f.dstStreet().field("PARENT_NAME").asString(), "Москва"); // the "Город" column
        EXPECT_EQ(cur(f, LevelHouse), -1); // an empty house list stays open for a first house

        // Any other region without districts: nothing below the empty district list.
        ASSERT_TRUE(f.dstRegion().locate("ID", 60));
        EXPECT_EQ(cur(f, LevelRaion), -1);
        // Settlement 61 does lie under region 60, yet the settlement list is closed rather than
        // showing it; -2 tells that from an empty list.
        for (int level : {LevelSettle, LevelStreet, LevelHouse}) EXPECT_EQ(cur(f, level), -2) << level;

        ASSERT_TRUE(f.dstRegion().locate("ID", 1));
        EXPECT_EQ(cur(f, LevelRaion), 2);
        std::set<qint64> settlements;
        for (int r = 0; r < f.dstSettle().recordCount(); ++r) settlements.insert(f.dstSettle().value(r, 0).toLongLong());
        EXPECT_EQ(settlements, (std::set<qint64>{3, 6})); // the district's and the region's own
        ASSERT_TRUE(f.dstSettle().locate("ID", 6));
        EXPECT_EQ(f.dstStreet().recordCount(), 2); // 54 and 55
        f.bCancel->click();
    });
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(AddressPlanTest, OkHandsBackTheLastEnteredListsRowAcrossShowings)
{
    // A fresh form: no list entered yet, OK leaves the identifier as it was.
    TfAddress_Plan fresh;
    double id = 4;
    QTimer::singleShot(0, [&] { fresh.bOK->click(); });
    EXPECT_TRUE(fresh.showPlan(id, true));
    EXPECT_EQ(id, 4);

    id = 4;
    EXPECT_TRUE(show(id, true, [&](TfAddress_Plan& f) {
        EXPECT_TRUE(f.bOK->isVisibleTo(&f));
        focus(f, LevelStreet);
        EXPECT_EQ(f.lastEntered(), LevelStreet);
        f.bOK->click();
    }));
    EXPECT_EQ(id, 4);

    // Not entering any grid: the street list is still the last entered one; a settlement
    // without streets gives -1.
    id = 6;
    // Works only because both showings use the same shared form; on a fresh one the identifier
    // would stay 6.
    EXPECT_TRUE(show(id, true, [&](TfAddress_Plan& f) {
        EXPECT_EQ(cur(f, LevelStreet), -1);
        f.bOK->click();
    }));
    EXPECT_EQ(id, -1);

    // A second call while the form is shown returns false at once.
    id = 0;
    bool nested = true;
    double nestedId = 3;
    show(id, false, [&](TfAddress_Plan& f) {
        nested = ShowAddressPlan(nestedId, true);
        f.bCancel->click();
    });
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedId, 3);
}

TEST_F(AddressPlanTest, NewRowsTakeTheLevelAndTheParentAboveAndAreLogged)
{
    addMoscow();
    struct Case { const char* name; double openOn; int level; qint64 parent; };
    const Case cases[] = {
        {"region", 1, LevelRegion, 0},
        {"district", 1, LevelRaion, 1},
        {"settlement of the current district", 2, LevelSettle, 2},
        {"street of the current settlement", 3, LevelStreet, 3},
        {"house of the current street", 4, LevelHouse, 4},
        // Without a district the settlement hangs directly under the city-region, never under 0.
        {"settlement of a region without districts", 50, LevelSettle, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double id = c.openOn;
        qint64 added = 0;
        show(id, false, [&](TfAddress_Plan& f) {
            ASSERT_TRUE(trigger(f, c.level, ui::DataSetAction::Insert));
            // The identifier is there as soon as the insert starts, before Post, so it can be read
            // now and used to find the saved row later.
            added = f.list(c.level).field("ID").asInt64();
            f.list(c.level).field("NAME").setValue("Новая");
            ASSERT_TRUE(trigger(f, c.level, ui::DataSetAction::Post));
            // The list again, on the saved row.
            EXPECT_FALSE(f.list(c.level).editing());
            EXPECT_EQ(cur(f, c.level), added);
            f.bCancel->click();
        });
        ASSERT_GT(added, 100); // from G_ADDRESS_PLAN
        EXPECT_EQ(column(added, "LEVEL").toInt(), c.level);
        const QVariant parent = column(added, "PARENT_ID");
        if (c.parent == 0) EXPECT_TRUE(parent.isNull());
        else EXPECT_EQ(parent.toLongLong(), c.parent);
        EXPECT_EQ(logRows(added, 2, false), 1);
    }

    // An edit saved: logged as an edit.
    double id = 4;
    show(id, false, [&](TfAddress_Plan& f) {
        ASSERT_TRUE(trigger(f, LevelStreet, ui::DataSetAction::Edit));
        f.dstStreet().field("NAME").setValue("Главная");
        ASSERT_TRUE(trigger(f, LevelStreet, ui::DataSetAction::Post));
        f.bCancel->click();
    });
    EXPECT_EQ(column(4, "NAME").toString(), "Главная");
    EXPECT_EQ(logRows(4, 3, false), 1);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(AddressPlanTest, ADeleteAsksAndAlwaysFailsWithALogRow)
{
    double id = 4;
    show(id, false, [&](TfAddress_Plan& f) {
        // Each answer serves the next question. The first delete is refused by the user, the
        // second is confirmed and then fails, and trigger() returns false for both.
        messages_.answerNo();
        EXPECT_FALSE(trigger(f, LevelStreet, ui::DataSetAction::Delete));
        messages_.answerYes();
        EXPECT_FALSE(trigger(f, LevelStreet, ui::DataSetAction::Delete));
        EXPECT_EQ(cur(f, LevelStreet), 4);
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Confirm), (QStringList{"Удалить запись?", "Удалить запись?"}));
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Невозможно удалить запись!"});
    EXPECT_EQ(column(4, "ID").toLongLong(), 4);
    EXPECT_EQ(logRows(4, 4, true), 1); // only the confirmed delete, with its error
    EXPECT_EQ(logRows(4, 4, false), 0);
}

TEST_F(AddressPlanTest, RightsDecideWhatTheListsOpenWithAndTheActionsCanDo)
{
    actAs("DEMO_ANALYST", "DB_ANALYST"); // select only
    double id = 3;
    show(id, false, [&](TfAddress_Plan& f) {
        EXPECT_EQ(cur(f, LevelSettle), 3);
        // Missing rights show up as empty statements: the list opens for reading but has nothing
        // to write with.
        EXPECT_TRUE(f.dstSettle().insertSql().isEmpty());
        EXPECT_TRUE(f.dstSettle().modifySql().isEmpty());
        EXPECT_TRUE(f.dstSettle().deleteSql().isEmpty());
        // The attempt does not enter insert mode, but it is still reported to the user and logged
        // with an error.
        EXPECT_FALSE(trigger(f, LevelSettle, ui::DataSetAction::Insert));
        EXPECT_FALSE(f.dstSettle().editing());
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Error), QStringList{"Невозможно вставить запись!"});
    EXPECT_EQ(scalar("select count(*) from T_LOG_L where ACTION_ID = 2 and trim(ERROR) <> ''").toInt(), 1);

    // Without the select right the lists stay closed, without a word.
    messages_.clear();
    exec("delete from T_ACCESS_PRIVILEGE where ROLE_ID = 2 and ACCESS_OBJECT_ID = 22");
    show(id, false, [&](TfAddress_Plan& f) {
        for (int level = LevelRegion; level <= LevelHouse; ++level) EXPECT_FALSE(f.list(level).active()) << level;
        f.bCancel->click();
    });
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(AddressPlanTest, ClosingWithAPendingEditOffersToSaveIt)
{
    double id = 4;
    bool stayedOpen = false;
    show(id, true, [&](TfAddress_Plan& f) {
        ASSERT_TRUE(trigger(f, LevelStreet, ui::DataSetAction::Edit));
        f.dstStreet().field("NAME").setValue("Садовая");
        // Cancel in the question stops the closing, so both the form and the edit survive the
        // first click and the second one can still save.
        messages_.answer(ui::Answer::Cancel);
        f.bCancel->click();
        stayedOpen = f.isVisible() && f.dstStreet().editing();
        messages_.answerYes();
        f.bOK->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(column(4, "NAME").toString(), "Садовая");
    EXPECT_EQ(logRows(4, 3, false), 1);

    // A region moved while a street is edited: "Нет" drops the edit, and the lists follow.
    addRow(80, 1, 0, "Вторая", "обл");
    messages_.clear();
    show(id, false, [&](TfAddress_Plan& f) {
        ASSERT_TRUE(trigger(f, LevelStreet, ui::DataSetAction::Edit));
        f.dstStreet().field("NAME").setValue("Не сохранять");
        // Must be scripted before the move: with a street edit open, locate() on the region list
        // raises the question itself.
        messages_.answerNo();
        ASSERT_TRUE(f.dstRegion().locate("ID", 80));
        EXPECT_EQ(cur(f, LevelRaion), -1);
        f.bCancel->click();
    });
    EXPECT_EQ(messages_.texts(), QStringList{"Данные были изменены! Сохранить?"});
    EXPECT_EQ(column(4, "NAME").toString(), "Садовая");
}

TEST_F(AddressPlanTest, EditsOnSeveralLevelsAreOfferedOnceAndEverySaveKeepsTheOthers)
{
    // Saving a level reopens the lists below it: an edit there is saved first, not dropped.
    struct Case { const char* name; std::function<void(TfAddress_Plan&)> save; };
    const Case cases[] = {
        {"closing", [](TfAddress_Plan& f) { f.bCancel->click(); }},
        {"saving the district", [](TfAddress_Plan& f) {
             // Posting the district reopens the lists below, which raises the question for the
             // edited street. By the time of the Cancel click nothing is pending, so it is not
             // asked again.
             ASSERT_TRUE(trigger(f, LevelRaion, ui::DataSetAction::Post));
             f.bCancel->click();
         }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both names change from run to run, so a value left by the first case cannot pass for the
        // second one's save.
        const QString street = QStringLiteral("Садовая %1").arg(++run), district = QStringLiteral("Северный %1").arg(run);
        messages_.clear();
        double id = 4;
        show(id, false, [&](TfAddress_Plan& f) {
            ASSERT_TRUE(trigger(f, LevelStreet, ui::DataSetAction::Edit));
            f.dstStreet().field("NAME").setValue(street);
            ASSERT_TRUE(trigger(f, LevelRaion, ui::DataSetAction::Edit));
            f.dstRaion().field("NAME").setValue(district);
            // One answer has to cover both edits, street and district; a second question would add
            // to the list of messages checked below.
            messages_.answerYes();
            c.save(f);
            EXPECT_FALSE(f.isVisible());
        });
        EXPECT_EQ(messages_.texts(), QStringList{"Данные были изменены! Сохранить?"});
        EXPECT_EQ(column(4, "NAME").toString(), street);
        EXPECT_EQ(column(2, "NAME").toString(), district);
        // Log rows add up across the cases, as the database is not reset between them: one after
        // the first, two after the second.
        EXPECT_EQ(logRows(4, 3, false), run);
        EXPECT_EQ(logRows(2, 3, false), run);
    }
}

// ---- the address search -------------------------------------------------------------------

namespace {

struct SearchCase {
    const char* name;
    const char* region;
    const char* raion;
    const char* settle;
    const char* street;
    std::set<qint64> hits;
    QStringList titles;
};

std::set<qint64> hitsOf(db::DataSet& ds)
{
    std::set<qint64> ids;
    if (!ds.active()) return ids;
    for (int r = 0; r < ds.recordCount(); ++r) ids.insert(ds.value(r, ds.field("ID").position()).toLongLong());
    return ids;
}

QStringList titlesOf(ui::DbGrid& g)
{
    QStringList t;
    for (const ui::GridColumn& c : g.gridModel().columns()) t << c.title;
    return t;
}

} // namespace

// Which fields are filled decides the statement, and with it the columns of the grid. Matching is
// by part of the name, in any case: "центр" finds 4, 51, 53 and 55 but not 54, "Лесная".
TEST_F(AddressPlanTest, SearchShapesFindRowsByTheFilledFields)
{
    addMoscow();
    const QStringList street{"Регион/Область", "Район", "Город", "Улица", " "};
    const QStringList settlement{"Регион/Область", "Район", "Город", " "};
    // City-region 50 can stand in for a settlement. With "Москва" as settlement its own street 51
    // is found, while 53 is not, as it lies under "Зеленоград". With "Москва" as region it is the
    // other way round. With district and region both filled, 55 and 51 are expected next to 4
    // although neither has a district above it.
    const SearchCase cases[] = {
        {"street anywhere, any case", "", "", "", "центр", {4, 51, 53, 55}, street},
        {"street with settlement: also a city-region's own streets", "", "", "Москва", "центр", {51}, street},
        {"street with region: no city-region part", "Москва", "", "", "Центр", {53}, street},
        {"street with district and region", "Демо", "Север", "", "центр", {4, 55, 51}, street},
        {"only blanks match every name", "", "", "", "   ", {4, 51, 53, 54, 55}, street},
        {"settlement with district and region also lists city-regions", "Демо", "Сев", "о", "", {3, 50},
         {"Регион/Область", "Район", "Город"}},
        {"settlement directly under a region", "", "", "Заре", "", {6}, settlement},
        {"settlement with region: city-regions matching the region field", "моск", "", "а", "", {50, 52}, settlement},
        {"district with region", "демо", "сев", "", "", {2}, {"Регион/Область", "Район"}},
        {"region", "моск", "", "", "", {50}, {"Регион/Область"}},
        {"a pattern character is taken literally", "", "", "", "%", {}, {}},
    };
    // One form serves all cases, so a column set, button or open result left over from the case
    // before would show up as a failure.
    TfFindAddressPlan f;
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        f.edRegion->setText(QString::fromUtf8(c.region));
        f.edRaion->setText(QString::fromUtf8(c.raion));
        f.edSettle->setText(QString::fromUtf8(c.settle));
        f.edStreet->setText(QString::fromUtf8(c.street));
        f.bSearchClick();
        EXPECT_EQ(hitsOf(f.IBQ1()), c.hits);
        if (c.hits.empty()) {
            EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Info), QStringList{"Ничего не найдено."});
            EXPECT_FALSE(f.IBQ1().active());
            EXPECT_FALSE(f.bGo->isVisibleTo(&f));
        } else {
            EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
            EXPECT_EQ(titlesOf(*f.grResult), c.titles);
            EXPECT_TRUE(f.bGo->isVisibleTo(&f));
        }
        EXPECT_EQ(f.bSearch->text(), "Искать");
        EXPECT_TRUE(f.bExit->isEnabled());
    }

    // The ancestors' names, nearest first; the city-region's name in the settlement column.
    f.bClearClick();
    f.edSettle->setText("Москва");
    f.edStreet->setText("Центр");
    f.bSearchClick();
    ASSERT_TRUE(f.IBQ1().locate("ID", 51));
    // Here the city-region counts as the settlement, so its name is in NAME1 and nothing is left
    // for NAME3.
    EXPECT_EQ(f.IBQ1().field("NAME1").asString(), "Москва");
    EXPECT_EQ(f.IBQ1().field("NAME3").asString(), "");
    f.bClearClick();
    f.edStreet->setText("Центральная");
    f.bSearchClick();
    ASSERT_TRUE(f.IBQ1().locate("ID", 4));
    EXPECT_EQ(f.IBQ1().field("NAME1").asString(), "Луговое");
    EXPECT_EQ(f.IBQ1().field("NAME2").asString(), "Северный");
    EXPECT_EQ(f.IBQ1().field("NAME3").asString(), "Демонстрационная");
    ASSERT_TRUE(f.IBQ1().locate("ID", 51));
    // The same street found by its name alone: now the city-region is listed as the region, in
    // NAME3.
    EXPECT_EQ(f.IBQ1().field("NAME3").asString(), "Москва");
}

TEST_F(AddressPlanTest, SearchWithoutFieldsOrWithAFailingStatementSaysSo)
{
    TfFindAddressPlan f;
    EXPECT_EQ(f.CountFilledSearchFields(), 0);
    f.bSearchClick();
    EXPECT_EQ(messages_.texts(), QStringList{"Заполните хотя бы одно поле!"});
    EXPECT_EQ(addressSearchStatement({}), "");

    messages_.clear();
    f.edStreet->setText(QString::fromUtf8("中")); // no such character in the connection's character set
    EXPECT_EQ(f.CountFilledSearchFields(), 1);
    f.bSearchClick();
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Info), QStringList{"Поиск завершен"});
    EXPECT_EQ(f.bSearch->text(), "Поиск");
    EXPECT_FALSE(f.IBQ1().active());
    EXPECT_FALSE(f.bGo->isVisibleTo(&f));
    EXPECT_TRUE(f.bExit->isEnabled());
    EXPECT_TRUE(f.bClear->isEnabled());
}

TEST_F(AddressPlanTest, GoingToAHitPositionsThePlanOnItAndEntersItsList)
{
    addMoscow();
    double id = 0;
    QString shownEmpty;
    EXPECT_TRUE(show(id, true, [&](TfAddress_Plan& f) {
        // Queued before bFindClick(), which does not return until the search form closes. The
        // timer fires inside that second modal loop, on top of the plan's own.
        QTimer::singleShot(0, [&] {
            TfFindAddressPlan& s = fFindAddressPlan();
            // Taken before anything is typed: text left over from an earlier search or a visible
            // Go button would make it non-empty.
            shownEmpty = s.edStreet->text() + (s.bGo->isVisibleTo(&s) ? "go" : "");
            s.edSettle->setText("Москва");
            s.edStreet->setText("центр");
            s.bSearchClick();
            // Leaves by the exit if the hit is missing, so the nested form closes and the test
            // fails on the checks instead of hanging.
            if (!s.IBQ1().locate("ID", 51)) s.bExitClick();
            else s.bGo->click();
        });
        f.bFindClick();
        EXPECT_FALSE(fFindAddressPlan().isVisible());
        EXPECT_EQ(cur(f, LevelRegion), 50);
        EXPECT_EQ(cur(f, LevelStreet), 51);
        // Going to the hit also enters its list, so OK hands back 51 without the test focusing a
        // grid.
        EXPECT_EQ(f.lastEntered(), LevelStreet);
        f.bOK->click();
    }));
    EXPECT_EQ(shownEmpty, "");
    EXPECT_EQ(id, 51);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}
