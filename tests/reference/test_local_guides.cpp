/*
 * Drives the three editable reference books, settlements, collective farms and unit conversions,
 * through their modal forms and checks the rows, captions, messages and results. A test queues its
 * steps with whenUp() and then calls the blocking Show function; steps that open a picker first
 * queue the picker's own steps with inNextModal(). The dataset actions follow the keyboard focus,
 * so the helpers put it on the grid before triggering. The forms are shared objects that later
 * calls show again, which is why several tests also check what is left behind after closing. Users
 * with limited rights are made by grant().
 */
#include "GuideFixture.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "reference/Uni_Kolkhoz.h"
#include "reference/Uni_Settle.h"
#include "reference/Uni_Simple_Guide_Form.h"
#include "reference/Uni_Tree_Guide_Form.h"
#include "reference/Uni_Unit.h"
#include "forms/ListSortSearch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace land;
using namespace land::reference;
using land::test::ScriptedMessages;

namespace {

using Kind = ScriptedMessages::Kind;

// Base for the three books. It fixes the user's district and offers helpers that reach a form only
// through its public list, grid, actions and search panel.
class LocalGuidesTest : public test::GuideFixture {
protected:
    void SetUp() override
    {
        // The fixture's own setup runs first and the session values are put on top of it. The
        // working district text is the number, four spaces and the name; the farm caption tests
        // depend on those spaces.
        GuideFixture::SetUp();
        core::session().state.UserLocalPrefix = 2;
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
    }

    // Runs `steps` once the form is up, with its grid focused so the dataset actions reach
    // the list; the steps end by closing the form (or the fixture closes it).
    static void whenUp(LocalGuideForm& form, std::function<void()> steps)
    {
        whenShown([&form, steps = std::move(steps)] {
            QApplication::setActiveWindow(&form);
            form.activateWindow();
            (void)QTest::qWaitForWindowActive(&form);
            // The grid's tab page must be the current one before the focus is set, since a widget
            // on a hidden page cannot take it. Processing the events lets the focus change take
            // effect before the steps begin.
            form.pc->setCurrentWidget(form.grid);
            form.grid->setFocus();
            QApplication::processEvents();
            steps();
        });
    }
    // Runs `steps` in the next modal form a picker opens.
    static void inNextModal(std::function<void()> steps)
    {
        // A zero timer fires only once an event loop runs, and here that is the loop of the
        // picker's modal form. So this has to be called before the pick, which blocks until the
        // picker is closed.
        QTimer::singleShot(0, [steps = std::move(steps)] {
            steps();
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                // The qualified call goes straight to QDialog::done() without virtual dispatch, so
                // an override in the form's class is not run and cannot ask or refuse.
                if (open->isVisible()) open->QDialog::done(QDialog::Rejected);
            }
        });
    }
    static bool trigger(LocalGuideForm& form, ui::DataSetAction a)
    {
        // A picker's modal form took the focus away; the actions follow the focused control.
        QApplication::setActiveWindow(&form);
        form.grid->setFocus();
        return form.actions().trigger(a);
    }
    static QStringList column(db::DataSet& ds, const char* field)
    {
        QStringList values;
        // Values are addressed by row number, not through the current row, and come as display
        // text. An empty list gives an empty result.
        for (int r = 0; r < ds.recordCount(); ++r) values << ui::fieldText(ds.value(r, ds.field(field).position()));
        return values;
    }
    static QString current(db::DataSet& ds, const char* field) { return ds.field(field).asString(); }
    static void search(LocalGuideForm& form, int field, const QString& text)
    {
        // Only sets the controls; nothing is searched until clickFind(). Fields are given by their
        // index in the box, whose order differs from book to book.
        form.searchPanel().findBox()->setCurrentIndex(field);
        form.searchPanel().findEdit()->setText(text);
    }
    static void clickFind(LocalGuideForm& form) { form.searchPanel().findButton()->click(); }
    static QString findCaption(LocalGuideForm& form) { return form.searchPanel().findButton()->text(); }
    // A role of the given rights, as ACCESS_TYPE_ID per table.
    void grant(int roleId, const char* dbRole, std::vector<std::pair<const char*, int>> rights)
    {
        // The role's rights are built from scratch, so a table that is not named in `rights` is
        // one the role has no entry for.
        exec(QStringLiteral("insert into T_ROLE (ID, NAME, DB_ROLE) values (%1, 'R%1', '%2')").arg(roleId).arg(dbRole));
        // New IDs continue from the highest one, or start at 1 in an empty table. A table name
        // that matches no access object inserts nothing and raises no error, so a misspelt name
        // shows up only as a missing right.
        for (const auto& [table, type] : rights)
            exec(QStringLiteral("insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                                "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), %1, o.ID, %2, "
                                "date '2000-01-01' from T_ACCESS_OBJECT o where upper(o.NAME) = '%3'")
                     .arg(roleId).arg(type).arg(QString::fromLatin1(table)));
        // The session stays with this user after grant() returns, until actAs() is called again.
        actAs(QStringLiteral("TEST_USER"), QString::fromLatin1(dbRole));
    }
    void addSettlements()
    {
        // Together with the two settlements already there this makes five: one without a district,
        // two in district 2 and two in district 3.
        exec("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) values (3, 'Береговое поселение', null)");
        exec("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) values (4, 'Абрамовское', 3)");
        exec("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) values (5, 'Ясное', 2)");
    }
    ScriptedMessages messages_;
};

// The three books share the pattern the settlements set; the filters of the test run go by book.
class SettleTest : public LocalGuidesTest {};
class KolkhozTest : public LocalGuidesTest {};
class UnitTest : public LocalGuidesTest {};

// ---- settlements ---------------------------------------------------------------------------

TEST_F(SettleTest, PicksTheCurrentRowWithOKAndLeavesTheIdentifierOtherwise)
{
    // Goes through three showings of the same form object: a pick, a showing without OK, and a
    // pick from an emptied table.
    addSettlements();
    TfSettle& f = fSettle();
    double id = 2;
    int nested = -1;
    whenUp(f, [&] {
        EXPECT_EQ(f.windowTitle(), "Сельские поселения");
        EXPECT_TRUE(f.bOK->isVisible());
        EXPECT_TRUE(f.marker->isHidden());
        EXPECT_EQ(current(f.list(), "ID"), "2"); // positioned on the identifier
        EXPECT_EQ(f.list().recordCount(), 5);    // every district's, and the one without
        ASSERT_TRUE(f.list().locate("ID", 3));
        EXPECT_EQ(current(f.list(), "NAME_LOCAL_PREFIX"), "");
        ASSERT_TRUE(f.list().locate("ID", 4));
        EXPECT_EQ(current(f.list(), "NAME_LOCAL_PREFIX"), "Центральный район");
        double again = 0;
        // Showing the form while it is already up must return 0 at once; a second modal loop on
        // the same form would block the steps here.
        nested = ShowSettle(again, true);
        f.bOK->click();
    });
    EXPECT_EQ(ShowSettle(id, true), 1);
    // The last locate() went to row 4, so that row is picked, although the form opened on 2.
    EXPECT_EQ(id, 4);
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(f.list().active());

    whenUp(f, [&] {
        EXPECT_FALSE(f.bOK->isVisible());
        f.bCancel->click();
    });
    // A showing without OK returns 0 and leaves the ID from the earlier pick as it was.
    EXPECT_EQ(ShowSettle(id, false), 0);
    EXPECT_EQ(id, 4);

    // OK still counts as OK on an empty list, but the ID becomes -1 so that the caller can tell
    // that nothing was picked.
    exec("delete from T_SETTLE");
    whenUp(f, [&] { f.bOK->click(); });
    EXPECT_EQ(ShowSettle(id, true), 1);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(SettleTest, EveryBookOpensOnlyWithEverySelectRight)
{
    // A book needs the select right on each table its list reads: settlements also need the
    // districts, farms need settlements and districts, and conversions need the unit types. The
    // third case grants T_UNIT without T_UNIT_TYPE and must leave the conversions shut.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> rights;
        bool settle, kolkhoz, unit;
    };
    const Case cases[] = {
        {"settlements without districts", {{"T_SETTLE", 1}, {"T_KOLKHOZ", 1}}, false, false, false},
        {"farms without settlements", {{"T_KOLKHOZ", 1}, {"T_NAME_LOCAL_PREFIX", 1}}, false, false, false},
        {"everything but the units", {{"T_SETTLE", 1}, {"T_KOLKHOZ", 1}, {"T_NAME_LOCAL_PREFIX", 1}, {"T_UNIT", 1}},
         true, true, false},
        {"pairs and units", {{"T_UNIT", 1}, {"T_UNIT_TYPE", 1}}, false, false, true},
    };
    int role = 960;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own role ID and role name, so the rights granted to the earlier ones
        // do not add up.
        ++role;
        grant(role, QStringLiteral("TEST_ROLE_%1").arg(role).toLatin1().constData(), c.rights);
        // Whether the form came up; the entry's result comes back through `result`.
        auto shows = [](LocalGuideForm& f, const std::function<void()>& show) {
            bool shown = false;
            // whenShown() is used without the focus work of whenUp(), because the form may never
            // come up here and then has no window to activate.
            whenShown([&] {
                shown = f.isVisible();
                if (shown) f.bCancel->click();
            });
            show();
            QApplication::processEvents(); // a form never shown leaves the step to run here
            return shown;
        };
        double id = 7;
        int result = -1;
        EXPECT_EQ(shows(fSettle(), [&] { result = ShowSettle(id, true); }), c.settle);
        // A refused form and a cancelled one both give 0, so the result alone cannot tell them
        // apart; the `shown` flag does.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(shows(fKolkhoz(), [&] { result = ShowKolkhoz(id, true); }), c.kolkhoz);
        EXPECT_EQ(result, 0);
        bool unit = true;
        EXPECT_EQ(shows(fUnit(), [&] { unit = ShowUnitConversion(); }), c.unit);
        EXPECT_FALSE(unit);
        EXPECT_EQ(id, 7);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(SettleTest, ANewSettlementTakesItsIdentifierAndItsDistrictFromThePicker)
{
    // gen_id with a step of 0 reads the generator without advancing it, so the insert below should
    // draw exactly this value plus one. It has to be read before the form inserts anything.
    const qint64 next = scalar("select gen_id(G_SETTLE, 0) from RDB$DATABASE").toLongLong() + 1;
    TfSettle& f = fSettle();
    double id = 0;
    whenUp(f, [&] {
        ASSERT_TRUE(trigger(f, ui::DataSetAction::Insert));
        EXPECT_EQ(f.list().field("ID").asInt64(), next);
        EXPECT_TRUE(f.list().field("NAME").isNull()); // nothing else filled in
        EXPECT_FALSE(f.marker->isHidden());
        f.list().field("NAME").setValue("Новое поселение");
        // The picker's steps are queued first; pickDistrict() then blocks until they have clicked
        // OK there.
        inNextModal([] {
            TfSimple_Guide_Form& g = fSimple_Guide_Form();
            EXPECT_EQ(g.windowTitle(), "Муниципальные районы");
            EXPECT_TRUE(g.bOK->isVisible());
            ASSERT_TRUE(g.list()->locate("ID", 3));
            g.bOK->click();
        });
        f.pickDistrict();
        EXPECT_EQ(f.list().field("NAME_LOCAL_PREFIX_ID").asInt64(), 3);
        EXPECT_EQ(current(f.list(), "NAME_LOCAL_PREFIX"), "Центральный район");
        // The picker must close the district list it opened, as that data set is shared through
        // the data module.
        EXPECT_FALSE(core::DM().dataSet("dstName_Local_Prefix")->active());
        ASSERT_TRUE(trigger(f, ui::DataSetAction::Post));
        EXPECT_TRUE(f.marker->isHidden());
        f.bCancel->click();
    });
    ShowSettle(id, false);
    // In SQL a null on either side makes the whole concatenation null, so this one comparison
    // proves that both the name and the district were stored.
    EXPECT_EQ(scalar(QStringLiteral("select NAME || '/' || NAME_LOCAL_PREFIX_ID from T_SETTLE where ID = %1").arg(next)).toString(),
              "Новое поселение/3");
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(SettleTest, ThePickersWriteNothingFromAnEmptyListAndTheClearKeysEmptyTheReference)
{
    TfSettle& f = fSettle();
    double id = 1;
    whenUp(f, [&] {
        // The districts are deleted while the settlements are already loaded, so only the picker
        // meets an empty list.
        exec("delete from T_NAME_LOCAL_PREFIX");
        inNextModal([] { fSimple_Guide_Form().bOK->click(); }); // OK on an empty list: -1
        f.pickDistrict();
        // An ID of -1 from the picker must not even start an edit, or the user would be asked
        // later about a change nobody made.
        EXPECT_FALSE(f.list().editing());
        EXPECT_EQ(f.list().field("NAME_LOCAL_PREFIX_ID").asInt64(), 2);

        // Delete in the read-only district column of the grid empties the district and its name.
        f.grid->setSelectedField("NAME_LOCAL_PREFIX");
        QTest::keyClick(f.grid, Qt::Key_Delete);
        EXPECT_TRUE(f.list().editing());
        EXPECT_TRUE(f.list().field("NAME_LOCAL_PREFIX_ID").isNull());
        EXPECT_EQ(current(f.list(), "NAME_LOCAL_PREFIX"), "");
        EXPECT_FALSE(f.marker->isHidden());
        ASSERT_TRUE(trigger(f, ui::DataSetAction::Post));
        f.bCancel->click();
    });
    ShowSettle(id, false);
    EXPECT_TRUE(scalar("select NAME_LOCAL_PREFIX_ID from T_SETTLE where ID = 1").isNull());
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(SettleTest, ADeleteAsksAndThenFailsForEveryBook)
{
    struct Case { const char* name; std::function<void()> show; LocalGuideForm* form; };
    double id = 1;
    const Case cases[] = {
        {"settlements", [&] { ShowSettle(id, false); }, &fSettle()},
        {"farms", [&] { ShowKolkhoz(id, false); }, &fKolkhoz()},
        {"pairs", [] { ShowUnitConversion(); }, &fUnit()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both answers end with the row still there. No stops after the question, while Yes goes
        // on to the delete, which fails with an error.
        for (const bool yes : {false, true}) {
            // A recorder made for each pass keeps the messages of one book and one answer apart
            // from the next.
            ScriptedMessages messages;
            messages.answer(yes ? ui::Answer::Yes : ui::Answer::No);
            int rows = -1;
            LocalGuideForm& f = *c.form;
            whenUp(f, [&] {
                rows = f.list().recordCount();
                // The action reports false in both cases, so a caller cannot read a refusal by the
                // user from it.
                EXPECT_FALSE(trigger(f, ui::DataSetAction::Delete));
                EXPECT_EQ(f.list().recordCount(), rows);
                f.bCancel->click();
            });
            c.show();
            EXPECT_EQ(messages.texts(Kind::Confirm), QStringList{"Удалить запись?"});
            EXPECT_EQ(messages.texts(Kind::Error), yes ? QStringList{"Невозможно удалить запись!"} : QStringList{});
        }
    }
    // No row was lost in the six passes, two for each of the three books.
    EXPECT_EQ(scalar("select count(*) from T_SETTLE").toInt(), 2);
    EXPECT_EQ(scalar("select count(*) from T_KOLKHOZ").toInt(), 2);
    EXPECT_EQ(scalar("select count(*) from T_UNIT").toInt(), 3);
}

TEST_F(SettleTest, SortsByTheTickedColumnsAndSearchesAnywhereInTheName)
{
    addSettlements();
    TfSettle& f = fSettle();
    double id = 0;
    whenUp(f, [&] {
        ui::CheckedComboBox* order = f.searchPanel().orderBox();
        EXPECT_EQ(order->objectName(), "cbSettleOrder");
        // Index 0 is the district and 1 the name. With both ticked, the two settlements of
        // Северный район come before the two of Центральный район, each pair ordered by name.
        order->setChecked(0, true);
        order->setChecked(1, true);
        f.searchPanel().orderButton()->click();
        // By district (a settlement without one first), then by name.
        EXPECT_EQ(column(f.list(), "NAME"), (QStringList{"Береговое поселение", "Луговое сельское поселение", "Ясное",
                                                          "Абрамовское", "Заречное сельское поселение"}));
        // Part of a name in lower case, found at any place; the hits follow the sort.
        search(f, 1, "  посел ");
        // The blanks around the typed text are ignored here. Three of the five names contain it;
        // Ясное and Абрамовское do not.
        QStringList hits;
        for (int i = 0; i < 3; ++i) {
            clickFind(f);
            hits << current(f.list(), "NAME");
            EXPECT_EQ(findCaption(f), "Найти следующее");
        }
        EXPECT_EQ(hits, (QStringList{"Береговое поселение", "Луговое сельское поселение", "Заречное сельское поселение"}));
        // The fourth click finds nothing more: it reports the end and gives the button its first
        // caption back.
        clickFind(f);
        EXPECT_EQ(findCaption(f), "Найти");
        EXPECT_EQ(messages_.texts(Kind::Info), QStringList{"Поиск завершен"});
        // The district search never finds the settlement without a district.
        search(f, 0, "район");
        int found = 0;
        // The caption serves as the loop condition: it stays on "find next" after a hit and goes
        // back to "find" when the search ends.
        for (clickFind(f); findCaption(f) == "Найти следующее"; clickFind(f)) {
            EXPECT_NE(current(f.list(), "ID"), "3");
            ++found;
        }
        // Five settlements less the one without a district.
        EXPECT_EQ(found, 4);
        search(f, 1, "нет такого");
        clickFind(f);
        EXPECT_EQ(messages_.texts(Kind::Info).last(), "Таких объектов не найдено");
        f.bCancel->click();
    });
    ShowSettle(id, false);
    // Leaving resets the panel.
    EXPECT_TRUE(fSettle().searchPanel().orderBox()->checkedIndexes().isEmpty());
    // The form is shared, so a field or text left here would greet the next user of the book.
    EXPECT_EQ(fSettle().searchPanel().findBox()->currentIndex(), -1);
    EXPECT_EQ(fSettle().searchPanel().findEdit()->text(), "");
}

TEST_F(SettleTest, APendingEditIsOfferedForSavingBeforeClosingOrSorting)
{
    // StaysOpen keeps the form up with the edit still pending, Dropped closes it without saving,
    // and Saved closes it after the save.
    enum Outcome { StaysOpen, Dropped, Saved };
    struct Case { const char* name; ui::Answer answer; bool mayUpdate; Outcome outcome; QStringList errors; };
    const Case cases[] = {
        {"cancel", ui::Answer::Cancel, true, StaysOpen, {}},
        {"no", ui::Answer::No, true, Dropped, {}},
        {"yes", ui::Answer::Yes, true, Saved, {}},
        // A refused save keeps the form open with the edit, instead of losing it.
        {"yes without the update right", ui::Answer::Yes, false, StaysOpen, {"Невозможно сохранить запись!"}},
    };
    int role = 980;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Yes case stores another name, so the starting value is put back before each case.
        exec("update T_SETTLE set NAME = 'Луговое сельское поселение' where ID = 1");
        if (!c.mayUpdate) {
            ++role;
            // Only select rights are granted: enough to open the book and edit in the list, but
            // the save is refused.
            grant(role, QStringLiteral("TEST_ROLE_%1").arg(role).toLatin1().constData(),
                  {{"T_SETTLE", 1}, {"T_NAME_LOCAL_PREFIX", 1}});
        }
        for (LocalGuideForm* f : std::initializer_list<LocalGuideForm*>{&fSettle(), &fUnit()}) {
            const bool settle = f == &fSettle();
            // The refused save is tried on the settlements alone, because the role made above has
            // no right to open the conversions.
            if (!settle && !c.mayUpdate) continue;
            ScriptedMessages messages;
            messages.answer(c.answer);
            bool stillOpen = false;
            whenUp(*f, [&] {
                ASSERT_TRUE(f->list().locate("ID", 1));
                f->list().edit();
                // One body serves both books: the settlements change a text and the conversions a
                // number, KOEF going from 0.0001 to 0.5.
                f->list().field(settle ? "NAME" : "KOEF").setValue(settle ? QVariant("Изменено") : QVariant(0.5));
                f->bCancel->click();
                stillOpen = f->isVisible();
                // Where the form stayed open the edit is dropped by hand; otherwise the next
                // attempt to close would raise the question again and spoil the message count.
                if (stillOpen) f->list().cancel();
            });
            double id = 0;
            if (settle) ShowSettle(id, false);
            else ShowUnitConversion();
            EXPECT_EQ(messages.texts(Kind::ConfirmYesNoCancel), QStringList{"Данные были изменены! Сохранить?"});
            EXPECT_EQ(messages.texts(Kind::Error), c.errors);
            EXPECT_EQ(stillOpen, c.outcome == StaysOpen);
            if (settle)
                EXPECT_EQ(scalar("select NAME from T_SETTLE where ID = 1").toString(),
                          c.outcome == Saved ? "Изменено" : "Луговое сельское поселение");
            else
                EXPECT_DOUBLE_EQ(scalar("select KOEF from T_UNIT where ID = 1").toDouble(), c.outcome == Saved ? 0.5 : 0.0001);
            // Puts the coefficient back for the next case, as the Yes answer has stored 0.5.
            exec("update T_UNIT set KOEF = 0.0001 where ID = 1");
        }
    }

    // The sort reopens the list: an edit is offered first, and Cancel stops the sort.
    actAs("SYSDBA", "");
    ScriptedMessages messages;
    messages.answer(ui::Answer::Cancel);
    TfSettle& f = fSettle();
    whenUp(f, [&] {
        ASSERT_TRUE(f.list().locate("ID", 1));
        f.list().edit();
        f.list().field("NAME").setValue("Изменено");
        // A column must be ticked so that the button has a sort to carry out; the Cancel answer
        // then has to stop it before the list is reopened.
        f.searchPanel().orderBox()->setChecked(1, true);
        f.searchPanel().orderButton()->click();
        EXPECT_TRUE(f.list().editing());
        EXPECT_EQ(current(f.list(), "NAME"), "Изменено");
        // Dropping the edit lets the form close without a second question, so exactly one is
        // expected at the end.
        f.list().cancel();
        f.bCancel->click();
    });
    double id = 0;
    ShowSettle(id, false);
    EXPECT_EQ(messages.texts(Kind::ConfirmYesNoCancel), QStringList{"Данные были изменены! Сохранить?"});
}

// ---- collective farms ------------------------------------------------------------------------

TEST_F(KolkhozTest, FarmsOpenWithEveryDistrictAndTheButtonNarrowsToTheUsersDistrict)
{
    // The added farms cover the gaps: one has no settlement, one has a settlement without a
    // district, and farm 5 belongs to settlement 1 in the user's district 2.
    exec("insert into T_KOLKHOZ (ID, NAME, SETTLE_ID) values (3, 'Колхоз без поселения', null)");
    exec("insert into T_SETTLE (ID, NAME, NAME_LOCAL_PREFIX_ID) values (3, 'Поселение без района', null)");
    exec("insert into T_KOLKHOZ (ID, NAME, SETTLE_ID) values (4, 'Колхоз \"Нива\"', 3)");
    exec("insert into T_KOLKHOZ (ID, NAME, SETTLE_ID) values (5, 'Колхоз \"Искра\"', 1)");
    TfKolkhoz& f = fKolkhoz();
    double id = 5;
    whenUp(f, [&] {
        EXPECT_EQ(f.windowTitle(), "Колхозы");
        EXPECT_EQ(f.bLocal_Prefix->text(), "Показать записи    Северный район");
        // The two buttons work as a switch: the disabled one names the view now shown, and the
        // enabled one leads to the other.
        EXPECT_TRUE(f.bLocal_Prefix->isEnabled());
        EXPECT_FALSE(f.bAll->isEnabled());
        // Farms with no settlement or no district must be listed too; a strict join to those
        // tables would lose rows 3 and 4.
        EXPECT_EQ(f.list().recordCount(), 5);
        ASSERT_TRUE(f.list().locate("ID", 1));
        // SETTLE_NAME is the settlement's name followed by its district's name, and the search on
        // this field works on the joined text.
        EXPECT_EQ(current(f.list(), "SETTLE_NAME"), "Луговое сельское поселение Северный район");
        ASSERT_TRUE(f.list().locate("ID", 5));

        f.bLocal_Prefix->click();
        EXPECT_FALSE(f.bLocal_Prefix->isEnabled());
        EXPECT_TRUE(f.bAll->isEnabled());
        EXPECT_EQ(f.district(), 2);
        QStringList ids = column(f.list(), "ID");
        // The test does not fix the order before a sort is chosen, so the IDs are sorted as text
        // before they are compared.
        ids.sort();
        EXPECT_EQ(ids, (QStringList{"1", "5"}));
        EXPECT_EQ(current(f.list(), "ID"), "5"); // the current farm stays selected

        // Sort and search stay within the district.
        f.searchPanel().orderBox()->setChecked(1, true);
        f.searchPanel().orderButton()->click();
        EXPECT_EQ(column(f.list(), "NAME"), (QStringList{"Колхоз \"Искра\"", "Колхоз \"Рассвет\""}));
        EXPECT_TRUE(f.bAll->isEnabled());
        search(f, 1, "колхоз");
        QStringList hits;
        for (clickFind(f); findCaption(f) == "Найти следующее"; clickFind(f)) hits << current(f.list(), "ID");
        // Other farms also have "Колхоз" in their names, but they lie outside district 2, so only
        // 5 and 1 are hit, in the order of the name sort.
        EXPECT_EQ(hits, (QStringList{"5", "1"}));
        // The text runs from the settlement's name into the district's and is in capitals, so it
        // matches only if the joined value is searched without regard to case. The search is left
        // unfinished on purpose of the count below: only the earlier one reports its end.
        search(f, 0, "ЛУГОВОЕ СЕЛЬСКОЕ ПОСЕЛЕНИЕ СЕВ");
        clickFind(f);
        EXPECT_EQ(findCaption(f), "Найти следующее");

        f.bAll->click();
        EXPECT_TRUE(f.bLocal_Prefix->isEnabled());
        EXPECT_FALSE(f.bAll->isEnabled());
        EXPECT_EQ(f.list().recordCount(), 5);
        EXPECT_TRUE(f.searchPanel().orderBox()->checkedIndexes().isEmpty()); // a reopen resets the sort
        f.bOK->click();
    });
    // OK returns farm 5, which stayed current through the narrowing, the sort, the searches and
    // the return to the full list.
    EXPECT_EQ(ShowKolkhoz(id, true), 1);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(messages_.texts(Kind::Info), QStringList{"Поиск завершен"});

    exec("delete from T_KOLKHOZ");
    whenUp(f, [&] { f.bOK->click(); });
    EXPECT_EQ(ShowKolkhoz(id, true), 1);
    EXPECT_EQ(id, -1);
}

TEST_F(KolkhozTest, ADistrictSwitchOffersAPendingEditFirst)
{
    struct Case { ui::Answer answer; bool switched; const char* name; };
    // Cancel comes first, since it expects the original name and the Yes case overwrites that name
    // in the table.
    const Case cases[] = {
        {ui::Answer::Cancel, false, "Колхоз \"Рассвет\""},
        {ui::Answer::Yes, true, "Изменено"},
    };
    for (const Case& c : cases) {
        ScriptedMessages messages;
        messages.answer(c.answer);
        TfKolkhoz& f = fKolkhoz();
        bool narrowed = false;
        whenUp(f, [&] {
            ASSERT_TRUE(f.list().locate("ID", 1));
            f.list().edit();
            f.list().field("NAME").setValue("Изменено");
            f.bLocal_Prefix->click();
            narrowed = f.bAll->isEnabled();
            // After Cancel the edit is still pending and the full list stays; after Yes the row is
            // saved before the list is narrowed.
            EXPECT_EQ(f.list().editing(), !c.switched);
            if (f.list().editing()) f.list().cancel();
            f.bCancel->click();
        });
        double id = 0;
        ShowKolkhoz(id, false);
        EXPECT_EQ(narrowed, c.switched);
        EXPECT_EQ(messages.texts(Kind::ConfirmYesNoCancel), QStringList{"Данные были изменены! Сохранить?"});
        EXPECT_EQ(scalar("select NAME from T_KOLKHOZ where ID = 1").toString(), c.name);
    }
}

TEST_F(KolkhozTest, TheDistrictButtonNamesTheDistrictItNarrowsTo)
{
    // `work` is the working district text of the settings and `user` the number of the user's own
    // district. When the numbers agree, the caption takes what follows the number, with its four
    // spaces; a bare "2" is shown as the number. When they differ or the text is empty, the name
    // comes from the user's district, and with district 0 no name follows.
    struct Case { const char* work; int user; const char* caption; };
    const Case cases[] = {
        {"2    Северный район", 2, "Показать записи    Северный район"},
        {"2", 2, "Показать записи 2"},
        // The working district of the settings differs from the user's: the user's is shown.
        {"3    Центральный район", 2, "Показать записи    Северный район"},
        {"", 2, "Показать записи    Северный район"},
        {"", 0, "Показать записи "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        // Both values are set before the form is shown, because the caption is read as soon as it
        // is up.
        core::session().work.WorkDistrictText = QString::fromUtf8(c.work);
        core::session().state.UserLocalPrefix = c.user;
        TfKolkhoz& f = fKolkhoz();
        QString caption;
        whenUp(f, [&] {
            caption = f.bLocal_Prefix->text();
            f.bCancel->click();
        });
        double id = 0;
        ShowKolkhoz(id, false);
        EXPECT_EQ(caption, c.caption);
    }
}

TEST_F(KolkhozTest, TheSettlementPickerWritesTheSettlementAndItsDistrict)
{
    TfKolkhoz& f = fKolkhoz();
    double id = 1;
    whenUp(f, [&] {
        ASSERT_EQ(current(f.list(), "ID"), "1");
        // This picker is the settlements book itself, opened on top of the farms, so its steps
        // work on a second form with its own list.
        inNextModal([] {
            TfSettle& s = fSettle();
            EXPECT_TRUE(s.bOK->isVisible());
            EXPECT_EQ(current(s.list(), "ID"), "1"); // on the farm's settlement
            ASSERT_TRUE(s.list().locate("ID", 2));
            s.bOK->click();
        });
        f.pickSettle();
        EXPECT_TRUE(f.list().editing());
        EXPECT_FALSE(f.marker->isHidden());
        EXPECT_EQ(f.list().field("SETTLE_ID").asInt64(), 2);
        // The name and the district arrive together with the reference, while the row is still
        // being edited and nothing has been posted.
        EXPECT_EQ(current(f.list(), "SETTLE_NAME"), "Заречное сельское поселение Центральный район");
        EXPECT_FALSE(core::DM().dataSet("dstSettle")->active());
        ASSERT_TRUE(trigger(f, ui::DataSetAction::Post));
        EXPECT_EQ(current(f.list(), "LOCAL_PREFIX"), "3"); // re-read with the row

        // Cancel in the settlements, and OK on an empty list, write nothing.
        inNextModal([] { fSettle().bCancel->click(); });
        f.pickSettle();
        // Emptying the table leaves the loaded farm untouched, so its SETTLE_ID must still be 2
        // after an OK that picked nothing.
        exec("delete from T_SETTLE");
        inNextModal([] { fSettle().bOK->click(); });
        f.pickSettle();
        EXPECT_FALSE(f.list().editing());
        EXPECT_EQ(f.list().field("SETTLE_ID").asInt64(), 2);

        // Backspace in the picker field empties the settlement.
        f.edSettle->lineEdit()->setFocus();
        // The key goes to the picker's inner line edit, which holds the focus, and has to clear
        // the stored reference along with the shown name.
        QTest::keyClick(f.edSettle->lineEdit(), Qt::Key_Backspace);
        EXPECT_TRUE(f.list().field("SETTLE_ID").isNull());
        EXPECT_EQ(current(f.list(), "SETTLE_NAME"), "");
        // The cleared settlement is dropped again, so the table keeps the 2 that was posted
        // earlier, as checked after closing.
        f.list().cancel();
        f.bCancel->click();
    });
    ShowKolkhoz(id, false);
    EXPECT_EQ(scalar("select SETTLE_ID from T_KOLKHOZ where ID = 1").toInt(), 2);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

// ---- unit conversions -----------------------------------------------------------------------

TEST_F(UnitTest, AnyPairCanBeSaved)
{
    // An empty QVariant stands for null. The cases show that the book refuses neither a missing
    // unit, nor a unit paired with itself, nor a duplicate, nor a missing coefficient.
    struct Case { const char* name; QVariant first, second, koef; };
    const Case cases[] = {
        {"one unit empty", 18, QVariant(), 1.0},
        {"a unit with itself", 21, 21, 1.0},
        {"the same pair again", 18, 21, 0.0001},
        {"no coefficient", 123, 122, QVariant()},
    };
    TfUnit& f = fUnit();
    whenUp(f, [&] {
        EXPECT_FALSE(f.bOK->isVisible());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The marker follows the edit state: it appears with the insert and goes away once the
            // post has succeeded.
            ASSERT_TRUE(trigger(f, ui::DataSetAction::Insert));
            EXPECT_FALSE(f.marker->isHidden());
            f.list().field("FIRST_UNIT_TYPE_ID").setValue(c.first);
            f.list().field("SECOND_UNIT_TYPE_ID").setValue(c.second);
            f.list().field("KOEF").setValue(c.koef);
            EXPECT_TRUE(trigger(f, ui::DataSetAction::Post));
            EXPECT_TRUE(f.marker->isHidden());
        }
        f.bCancel->click();
    });
    EXPECT_FALSE(ShowUnitConversion());
    // Three pairs were there at the start and four are added. The pair 18 and 21 is counted twice
    // because it already existed once.
    EXPECT_EQ(scalar("select count(*) from T_UNIT").toInt(), 7);
    EXPECT_EQ(scalar("select count(*) from T_UNIT where FIRST_UNIT_TYPE_ID = 18 and SECOND_UNIT_TYPE_ID = 21").toInt(), 2);
    EXPECT_EQ(scalar("select count(*) from T_UNIT where FIRST_UNIT_TYPE_ID = 21 and SECOND_UNIT_TYPE_ID = 21").toInt(), 1);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(UnitTest, TheUnitPickersTakeTheShortNameFromTheTreeGuide)
{
    TfUnit& f = fUnit();
    whenUp(f, [&] {
        ASSERT_TRUE(f.list().locate("ID", 2)); // год -> сут
        // The units form a tree, so this picker is the tree guide rather than the flat one used
        // for districts.
        inNextModal([] {
            TfTree_Guide_Form& t = fTree_Guide_Form();
            EXPECT_EQ(t.windowTitle(), "Единица измерения");
            ASSERT_TRUE(t.list()->locate("ID", 122));
            t.bOK->click();
        });
        // The argument chooses the side: false fills the second unit and true the first. The first
        // unit's name is checked as well, to show that the pick did not touch it.
        f.pickUnit(false);
        EXPECT_EQ(f.list().field("SECOND_UNIT_TYPE_ID").asInt64(), 122);
        EXPECT_EQ(current(f.list(), "SECOND_UNIT_TYPE"), "мес");
        EXPECT_EQ(current(f.list(), "FIRST_UNIT_TYPE"), "год");
        EXPECT_FALSE(core::DM().dataSet("dstUnit_Type")->active());
        ASSERT_TRUE(trigger(f, ui::DataSetAction::Post));

        // In the partial mode with every unit hidden the guide is empty: OK picks nothing.
        exec("update T_UNIT_TYPE set IS_VISIBLE = 0");
        inNextModal([] { fTree_Guide_Form().bOK->click(); });
        f.pickUnit(true);
        // With nothing picked no edit may start, and the first unit keeps its 123.
        EXPECT_FALSE(f.list().editing());
        EXPECT_EQ(f.list().field("FIRST_UNIT_TYPE_ID").asInt64(), 123);

        // Clear in the grid's unit column empties that unit only.
        f.grid->setSelectedField("FIRST_UNIT_TYPE");
        QTest::keyClick(f.grid, Qt::Key_Clear);
        EXPECT_TRUE(f.list().field("FIRST_UNIT_TYPE_ID").isNull());
        EXPECT_EQ(current(f.list(), "FIRST_UNIT_TYPE"), "");
        EXPECT_EQ(f.list().field("SECOND_UNIT_TYPE_ID").asInt64(), 122);
        // Only the clearing is dropped; the second unit was posted before it, so 122 is what the
        // table must hold afterwards.
        f.list().cancel();
        f.bCancel->click();
    });
    ShowUnitConversion();
    EXPECT_EQ(scalar("select SECOND_UNIT_TYPE_ID from T_UNIT where ID = 2").toInt(), 122);
    EXPECT_TRUE(messages_.empty()) << messages_.texts().join("|").toStdString();
}

TEST_F(UnitTest, TheUnitSearchStepsThroughTheLoadedListFromTheStartOfTheValue)
{
    TfUnit& f = fUnit();
    whenUp(f, [&] {
        // By the source unit: год, м2, мес.
        f.searchPanel().orderBox()->setChecked(0, true);
        f.searchPanel().orderButton()->click();
        ASSERT_EQ(column(f.list(), "FIRST_UNIT_TYPE"), (QStringList{"год", "м2", "мес"}));

        // The capital letter matches м2 and мес by their first letter without regard to case, and
        // год is passed over. The hits come in sorted order, as IDs 1 and 3.
        search(f, 0, "М");
        QStringList hits;
        for (int i = 0; i < 2; ++i) {
            clickFind(f);
            hits << current(f.list(), "ID");
            EXPECT_EQ(findCaption(f), "Найти следующее");
        }
        EXPECT_EQ(hits, (QStringList{"1", "3"}));
        clickFind(f);
        EXPECT_EQ(findCaption(f), "Найти");
        // Reaching the end leaves the list on the last hit instead of moving it back.
        EXPECT_EQ(current(f.list(), "ID"), "3");
        clickFind(f); // starts again from the first hit
        EXPECT_EQ(current(f.list(), "ID"), "1");

        search(f, 1, "СУ"); // a text change starts a new search
        EXPECT_EQ(findCaption(f), "Найти");
        clickFind(f);
        EXPECT_EQ(current(f.list(), "ID"), "2");

        // The coefficient is searched as text with a decimal comma, and 0,0001 leads to the pair
        // in row 1.
        search(f, 2, "0,0001");
        clickFind(f);
        EXPECT_EQ(current(f.list(), "ID"), "1");

        // Each field has its own message for a miss, with the typed text put into it.
        struct Miss { int field; const char* text; const char* message; };
        const Miss misses[] = {
            {0, "xyz", "Исходня ед. измерения xyz не найдена"},
            {1, "м", "Результирующая ед. измерения м не найдена"},
            {2, "5", "Коэффициент преобразования 5 не найден"},
            {0, " м", "Исходня ед. измерения  м не найдена"}, // the text is used as typed
        };
        for (const Miss& m : misses) {
            search(f, m.field, m.text);
            clickFind(f);
            // A miss leaves the button on its first caption, so the next click starts a new search
            // instead of continuing one.
            EXPECT_EQ(findCaption(f), "Найти");
        }
        // This search must add no message: the list below ends with the miss on the text that has
        // a leading blank.
        search(f, 0, "   ");
        clickFind(f); // a blank text searches nothing
        f.bCancel->click();
    });
    ShowUnitConversion();
    EXPECT_EQ(messages_.texts(Kind::Info),
              (QStringList{"Поиск завершен", "Исходня ед. измерения xyz не найдена", "Результирующая ед. измерения м не найдена",
                           "Коэффициент преобразования 5 не найден", "Исходня ед. измерения  м не найдена"}));
}

TEST_F(UnitTest, UnitConversionIsShownOnceAndNeverReturnsTrueWithoutOK)
{
    TfUnit& f = fUnit();
    // Starts as true so that the check fails if the inner call is never made; a call made while
    // the form is up has to give false and return at once.
    bool nested = true;
    whenUp(f, [&] {
        EXPECT_EQ(f.windowTitle(), "Преобразование единиц измерения");
        nested = ShowUnitConversion();
        f.bCancel->click();
    });
    EXPECT_FALSE(ShowUnitConversion());
    EXPECT_FALSE(nested);
    // The list must be closed after the outer call, and the refused inner one must not have left
    // it open.
    EXPECT_FALSE(f.list().active());
}

} // namespace
