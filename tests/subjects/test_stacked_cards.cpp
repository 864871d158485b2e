// The subjects cards as start-up wires them: the extended search and the pickers open the real
// cards, which hand their row back, and every card runs as the demo operator's own account.
#include "core/CoreFixture.h"
#include "core/Access.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "forms/ListSortSearch.h"
#include "forms/RecordCard.h"
#include "platform/db/DataSet.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "reference/ReferenceEntries.h"
#include "subjects/SubjectsEntries.h"
#include "subjects/Uni_Doc.h"
#include "subjects/Uni_Doc_Resolution.h"
#include "subjects/Uni_Enterprise.h"
#include "subjects/Uni_Find2.h"
#include "subjects/Uni_Person.h"
#include "subjects/Uni_Right.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <tuple>

using namespace land;
using land::test::ScriptedMessages;

namespace {

namespace entry = forms::entry;

// Rows of districts 2 (the operator's) and 3 that the tests find.
constexpr qint64 kPersonOwn = 2000770001, kPersonOther = 3000770001;
constexpr qint64 kEntityOwn = 2000770011, kEntityOther = 3000770011;
// Unlike the persons and entities, these two differ in nothing but their ID: SetUp gives both the
// number СТ-77, the same owner and district 2. The same holds for the pairs of rights and person
// documents below, so "other" there means a second match, not another district.
constexpr qint64 kDocOwn = 2000770021, kDocOther = 2000770022;
constexpr qint64 kRightOwn = 2000770031, kRightOther = 2000770032;
constexpr qint64 kPersonDoc = 2000770041, kPersonDocOther = 2000770042;

// Each test starts with the same committed rows and a session running as the operator of district
// 2. The tests open cards through withCard, add rows with run, and read results back from the
// database with scalar.
class StackedCardsTest : public land::test::CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The operator's district. It has to equal the LOCAL_PREFIX of the "own" rows, because the
        // district button is expected to keep those and drop the rows of district 3.
        core::session().state.UserLocalPrefix = 2;
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        // PendingAction is reached through a free function and outlives one test, so it is set
        // back to 0 before a card can read what an earlier test left.
        core::PendingAction() = 0;
        // The family name is the same in both districts, so a search by text matches both rows and
        // only the district scope can tell them apart.
        for (const auto& [id, district] : {std::pair{kPersonOwn, 2}, std::pair{kPersonOther, 3}})
            run("insert into T_PERSON (ID, FAMILY, NAME, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, 'Стеклова', 'Анна', :LP, date '2020-01-01', 0, 0)",
                {{"ID", id}, {"LP", district}});
        // The two INNs differ in the case of their letters, ab against AB. The INN search test
        // relies on this: each spelling must find one entity and not the other.
        for (const auto& [id, district] : {std::pair{kEntityOwn, 2}, std::pair{kEntityOther, 3}})
            run("insert into T_ENTERPRISE (ID, FULL_NAME, INN, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, 'Стекольный завод', :INN, :LP, date '2020-01-01', 0, 0)",
                {{"ID", id}, {"INN", id == kEntityOwn ? "77ab01" : "77AB02"}, {"LP", district}});
        // Both documents start out owned by kEntityOwn. A test that needs a document without an
        // owner must clear ENTERPRISE_ID itself, as the picker test does for kDocOther.
        for (qint64 id : {kDocOwn, kDocOther})
            run("insert into T_ENTERPRISE_DOC (ID, NUM, ENTERPRISE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, 'СТ-77', :E, 2, date '2020-01-01', 0, 0)",
                {{"ID", id}, {"E", kEntityOwn}});
        for (qint64 id : {kRightOwn, kRightOther})
            run("insert into T_RIGHT (ID, NOTES, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, 'стеклянный', 2, date '2020-01-01', 0, 0)",
                {{"ID", id}});
        for (qint64 id : {kPersonDoc, kPersonDocOther})
            run("insert into T_PERSON_DOC (ID, PERSON_ID, DOC_TYPE, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
                "values (:ID, :P, 'Паспорт', 'СТ-77', 2, date '2020-01-01', 0, 0)",
                {{"ID", id}, {"P", kPersonOwn}});
        // Committed before the account changes, so the rows do not hang on a transaction of the
        // connection that wrote them. Tests that add rows under another account keep the same
        // order.
        core::session().transaction().commitRetaining();
        connectAs(QStringLiteral("operator"));
        core::createDM(core::session().transaction());
        // Cards are opened by name through cardEntries, so the entries must be registered before
        // the first showCard.
        reference::registerEntries();
        subjects::registerEntries();
    }
    void TearDown() override
    {
        // The registry is shared by the whole process, so the subjects' names are taken out again
        // here; otherwise they would still be registered when the next test begins.
        for (const QString& name : {entry::Person, entry::Enterprise, entry::Doc, entry::DocResolution, entry::Right})
            forms::cardEntries().unregister(name);
        CoreFixture::TearDown();
    }
    // Runs one statement in the session's current transaction, binding parameters by name. It does
    // not commit: a caller that goes on to change the account or open a card calls commitRetaining
    // first.
    void run(const QString& sql, const std::vector<std::pair<QString, QVariant>>& params = {})
    {
        db::Query q(core::session().transaction(), sql);
        for (const auto& [name, value] : params) q.setParam(name, value);
        q.execute();
    }
    // Opens a card through its entry, runs `body` on it while it is shown, and closes it.
    void withCard(const QString& name, const std::function<void(forms::RecordCard&)>& body, double id = 0)
    {
        // Set only when the callback really meets a card. If the entry opens nothing, the body
        // never runs, and without this flag its expectations would be skipped in silence.
        bool shown = false;
        // The callback is queued before showCard, because a modal card keeps showCard from
        // returning. It fires inside the card's own event loop, while this function is still on
        // the stack, which is why capturing by reference is sound.
        QTimer::singleShot(0, [&] {
            auto* card = qobject_cast<forms::RecordCard*>(QApplication::activeModalWidget());
            if (!card) return;
            shown = true;
            // An ASSERT inside the body leaves only the body, not this callback. The cancel and
            // reject below therefore still run, and a failed test does not hang on an open card.
            body(*card);
            // Any edit the body leaves open is dropped before the card closes. A body that wants
            // its change in the database has to post it itself.
            for (const auto& l : card->lists())
                if (l->dataSet().editing()) l->dataSet().cancel();
            card->reject();
        });
        forms::cardEntries().showCard(name, id, false, {0, 0, 0});
        // Reports a card that never appeared, with the entry name, since several tests call this
        // in a loop.
        EXPECT_TRUE(shown) << name.toStdString();
    }
    // The card the picker opens, once it shows: opened on the value held, it lists every row
    // as the clerk asks it to, and hands back the row `id` with OK.
    static void pickInNextCard(qint64 id, bool* picked)
    {
        // The lambda takes its values by copy because this function returns before the timer
        // fires. Only the flag is reached through a pointer, so it must live until the picker has
        // closed. Call this directly before the pick: the timer acts on whatever card is the
        // active modal window when it fires.
        QTimer::singleShot(0, [id, picked] {
            auto* card = qobject_cast<forms::RecordCard*>(QApplication::activeModalWidget());
            if (!card) return;
            if (card->bAll->isEnabled()) card->bAll->click();
            *picked = card->bOK->isVisible() && card->mainList().dataSet().locate("ID", id);
            // When the row is not there the card is still closed, so the pick returns with the
            // flag false and the test fails instead of waiting forever.
            if (*picked) card->accept();
            else card->reject();
        });
    }
    // A closed data set counts as not listing the row. A hit also moves the data set to that row,
    // so a call changes the current record and not just the answer.
    static bool listed(db::DataSet& ds, qint64 id) { return ds.active() && ds.locate("ID", id); }
};

} // namespace

// The fault this guards: after the district button and the extended search, the field search
// widened to every district and left both buttons disabled.
TEST_F(StackedCardsTest, TheExtendedSearchHandsItsRowBackAndTheScopeButtonsStayTrue)
{
    // One card per row. `row` counts from 1 and becomes an index by subtracting one, while `field`
    // is already an index from 0: the rights' note is row 9 of the extended search, edits[8], and
    // item 8 of the field search.
    struct Case {
        const QString* entry;
        bool districtScope;
        int row;          // of the extended search
        const char* text; // in that row and in the field search
        const char* label; // of that row: the card's own caption of the field
        int field;        // the field search's item
        qint64 found, other; // `other`: the same text, of another district when the card has a scope
    };
    // The texts are in small letters though the stored values are not, so a hit also shows that
    // these fields are searched without regard to case. Doc is the card of T_PERSON_DOC and
    // DocResolution that of T_ENTERPRISE_DOC, which is why their rows come from different
    // constants.
    const Case cases[] = {
        {&entry::Person, true, 1, "стеклова", "Фамилия", 0, kPersonOwn, kPersonOther},
        {&entry::Enterprise, true, 1, "стекольный", "Полное наименование", 0, kEntityOwn, kEntityOther},
        {&entry::DocResolution, false, 1, "ст-77", "Номер", 0, kDocOwn, kDocOther},
        {&entry::Right, false, 9, "стеклянный", "Примечание", 8, kRightOwn, kRightOther},
        {&entry::Doc, false, 2, "ст-77", "Номер документа", 1, kPersonDoc, kPersonDocOther},
    };
    // Declared outside the loop, so the check at the end covers the messages of all the cards
    // together.
    ScriptedMessages said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry->toStdString());
        withCard(*c.entry, [&](forms::RecordCard& card) {
            db::DataSet& ds = card.mainList().dataSet();
            QPushButton* district = card.bLocal_Prefix;
            // A card without a district scope has a null button. Comparing that with the table
            // stops the case early if a card gains or loses its scope.
            ASSERT_EQ(district != nullptr, c.districtScope);
            if (district) {
                // Narrows the list to district 2 first, so that the later steps can show whether
                // this choice survives the extended search. The button of the scope in force is
                // the one that is disabled.
                district->click();
                ASSERT_FALSE(district->isEnabled());
                ASSERT_FALSE(listed(ds, c.other));
            }
            QString label;
            // Queued before Button1 is clicked, since the click does not return until the search
            // form closes. By then the label has been copied out and can be compared.
            QTimer::singleShot(0, [&] {
                subjects::TFormFind& find = subjects::FormFind();
                // Only read here and compared after the form has closed.
                label = find.labels[static_cast<size_t>(c.row - 1)]->text();
                for (QLineEdit* e : find.edits) e->clear(); // the district row too
                find.edits[static_cast<size_t>(c.row - 1)]->setText(QString::fromUtf8(c.text));
                find.search();
                // Both rows can match the text, so the wanted one is located among the hits before
                // bGo hands it back. If it is missing the form is rejected, which ends its modal
                // loop and lets the expectations after the click fail.
                if (find.dstFind() && find.dstFind()->active() && find.dstFind()->locate("ID", c.found)) find.bGo->click();
                else find.reject();
            });
            card.Button1->click();
            EXPECT_EQ(label, QString::fromUtf8(c.label));
            // The one record found, with both ways back open.
            EXPECT_EQ(ds.recordCount(), 1);
            EXPECT_EQ(card.mainList().currentId(), c.found);
            EXPECT_TRUE(card.bAll->isEnabled());
            // One found record is neither the district's list nor the full one, so both buttons
            // must lead somewhere.
            if (district) {
                EXPECT_TRUE(district->isEnabled());
            }

            // The field search widens to the scope the district button chose, and finds there.
            forms::ListSortSearch& panel = card.searchPanel();
            // The field is chosen before the text is typed and the search run, in the order a
            // clerk would do it.
            panel.findBox()->setCurrentIndex(c.field);
            panel.findEdit()->setText(QString::fromUtf8(c.text));
            panel.search();
            EXPECT_EQ(card.mainList().currentId(), c.found);
            // For persons the list goes back to district 2, so the row of district 3 stays out and
            // "all" is still on offer. For enterprise documents there is no district to return to:
            // the second document is listed and the "all" button is off.
            EXPECT_EQ(listed(ds, c.other), !c.districtScope);
            EXPECT_EQ(card.bAll->isEnabled(), c.districtScope);
            if (district) {
                EXPECT_FALSE(district->isEnabled());
            }

            // "Показать все записи" lists everything, and only the district button is left.
            if (card.bAll->isEnabled()) card.bAll->click();
            EXPECT_TRUE(listed(ds, c.other));
            EXPECT_FALSE(card.bAll->isEnabled());
            if (district) {
                EXPECT_TRUE(district->isEnabled());
            }
        });
    }
    // The recorded texts are added to the failure output, so an unexpected message can be read
    // straight from the log.
    EXPECT_TRUE(said.texts(ScriptedMessages::Kind::Error).isEmpty()) << said.texts().join("|").toStdString();
}

// Checks one rule over several click orders: the "all" button is off only when every district is
// listed, the district button is off only when the district is listed, and a single found record
// leaves both on.
TEST_F(StackedCardsTest, EveryScopeButtonSequenceLeavesExactlyTheButtonsThatMakeSense)
{
    // After each step: which list is shown and which buttons are on.
    enum Scope { One, District, Every };
    enum Step { DistrictButton, AllButton, Found, Sort, Search, Delete };
    // The scope under a found record is remembered. In the first sequence sorting after Found
    // gives every district, as none was chosen yet; after the district button the same two steps
    // give the district. In the second, the "all" button replaces the remembered district. In the
    // third, deleting goes back to every district although the district had been chosen.
    const std::vector<std::vector<std::pair<Step, Scope>>> sequences = {
        {{Found, One}, {Sort, Every}, {DistrictButton, District}, {Found, One}, {Sort, District}},
        {{DistrictButton, District}, {Found, One}, {AllButton, Every}, {Found, One}, {DistrictButton, District}},
        {{DistrictButton, District}, {Search, District}, {Found, One}, {Delete, Every}},
    };
    ScriptedMessages said;
    // Deleting asks for confirmation; the scripted yes lets it go ahead without a person at the
    // screen.
    said.answerYes();
    int sequence = 0;
    for (const auto& steps : sequences) {
        // The counter moves on here, before the spare ID is built from it. The first sequence is
        // traced as 0 and gets person 2000770091, the next ones 2000770092 and 2000770093, so no
        // two inserts collide.
        SCOPED_TRACE(sequence++);
        // A new person to delete, outside the card's way.
        const qint64 spare = 2000770090 + sequence;
        // IDENTIFY is 1 here, unlike the rows of SetUp, and that is what makes the delete step
        // mark the person instead of removing the row. The family name does not match the text of
        // the Search step.
        run("insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, 'Запасной', 2, date '2020-01-01', 0, 1)",
            {{"ID", spare}});
        core::session().transaction().commitRetaining();
        withCard(entry::Person, [&](forms::RecordCard& card) {
            // The cast is unchecked: it holds because entry::Person opens a TfPerson. The other
            // casts in these tests rest on the same pairing of entry and class.
            auto& person = static_cast<subjects::TfPerson&>(card);
            db::DataSet& ds = person.dstPerson();
            for (const auto& [step, scope] : steps) {
                switch (step) {
                case DistrictButton: person.bLocal_Prefix->click(); break;
                case AllButton: person.bAll->click(); break;
                // The ID travels as a double, which is exact for whole numbers of this size. The
                // person shown is from district 3, so the record appears even while the list is
                // narrowed to district 2.
                case Found: person.ShowFoundPerson(static_cast<double>(kPersonOther)); break;
                case Sort:
                    // Sorting loads the list again for the remembered scope, which is how it
                    // leaves the single found record.
                    person.searchPanel().orderBox()->setChecked(0, true);
                    person.searchPanel().sort();
                    break;
                case Search:
                    person.searchPanel().findBox()->setCurrentIndex(0);
                    person.searchPanel().findEdit()->setText(QStringLiteral("стеклова"));
                    person.searchPanel().search();
                    break;
                case Delete:
                    // A synchronised person without details is marked deleted: every district again.
                    person.ShowFoundPerson(static_cast<double>(spare));
                    // The action is not told which list to delete from, so the persons' grid is
                    // brought to the front and given the focus, and the events are processed
                    // before Delete is triggered. The other tests prepare a grid the same way.
                    person.PageControl->setCurrentWidget(person.grPerson);
                    person.grPerson->setFocus();
                    QApplication::processEvents();
                    person.actions().trigger(ui::DataSetAction::Delete);
                    break;
                }
                // Looked up once, before the scope is judged. Each lookup may move the current
                // row, which the later checks do not depend on.
                const bool own = listed(ds, kPersonOwn), other = listed(ds, kPersonOther);
                switch (scope) {
                case One: EXPECT_EQ(ds.recordCount(), 1) << step; break;
                case District: EXPECT_TRUE(own && !other) << step; break;
                case Every: EXPECT_TRUE(own && other) << step; break;
                }
                // Together these two lines give the whole rule: One leaves both buttons on,
                // District only "all", Every only the district button.
                EXPECT_EQ(person.bAll->isEnabled(), scope != Every) << step;
                EXPECT_EQ(person.bLocal_Prefix->isEnabled(), scope != District) << step;
            }
        });
    }
}

// Three windows of control are nested here: the card under test, the picker call that blocks
// inside it, and the second card, which the queued callback answers. The picked key is checked
// first in the edited row and then in the database.
TEST_F(StackedCardsTest, APickerOpensTheRealCardAndWritesTheRowItHandsBack)
{
    // A second person of the district, a link of the right to the first document.
    run("insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000770002, 'Стеклов', 2, date '2020-01-01', 0, 0)");
    // Gives the right a document row to pick for. It starts on kDocOwn, so finding kDocOther in it
    // afterwards can only come from the pick.
    run("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000770051, :R, :D, 2, date '2020-01-01', 0, 0)",
        {{"R", kRightOwn}, {"D", kDocOwn}});
    // SetUp made kEntityOwn the owner, which is also the entity the test picks. Without clearing
    // it, the final comparison would hold even if the pick wrote nothing.
    run("update T_ENTERPRISE_DOC set ENTERPRISE_ID = null where ID = :ID", {{"ID", kDocOther}});
    core::session().transaction().commitRetaining();
    struct Case {
        const QString* card;
        // `row` selects the record in the card's main list, while `written` is the row whose key
        // changes. They are equal for the two document cards; for the right, the main row is the
        // right and the written row is its document link 2000770051.
        qint64 row;    // the card's row the pick is for
        std::function<void(forms::RecordCard&)> pick;
        qint64 picked; // in the card the picker opens
        const char* table;
        const char* key;
        qint64 written; // the row whose key the pick writes
    };
    const Case cases[] = {
        {&entry::Doc, kPersonDoc, [](forms::RecordCard& c) { static_cast<subjects::TfDoc&>(c).pickOwner(); }, 2000770002,
         "T_PERSON_DOC", "PERSON_ID", kPersonDoc},
        {&entry::DocResolution, kDocOther,
         [](forms::RecordCard& c) { static_cast<subjects::TfDoc_Resolution&>(c).pickOwner(); }, kEntityOwn,
         "T_ENTERPRISE_DOC", "ENTERPRISE_ID", kDocOther},
        {&entry::Right, kRightOwn,
         [](forms::RecordCard& c) {
             // The documents of a right are a detail list, so the card's list is first found from
             // its data set, and the pick is then started for a named column of it.
             auto& right = static_cast<subjects::TfRight&>(c);
             right.pick(*right.listOf(&right.dstDoc_Right()), QStringLiteral("FULL_NAME"));
         },
         kDocOther, "T_ENTERPRISE_DOC_RIGHT", "ENTERPRISE_DOC_ID", 2000770051},
    };
    ScriptedMessages said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card->toStdString());
        // Lives outside the card's body, as the callback in the second card writes to it and the
        // check comes after both cards have closed.
        bool picked = false;
        withCard(*c.card, [&](forms::RecordCard& card) {
            ASSERT_TRUE(card.mainList().dataSet().locate("ID", c.row));
            // Has to be queued before the pick starts, because the pick does not return until the
            // second card is closed.
            pickInNextCard(c.picked, &picked);
            c.pick(card);
            // The pick waits to be saved, as typed; the save writes it.
            forms::CardList* list = nullptr;
            // The pick may land in the main list or in a detail list, so the list is found by its
            // table rather than taken from mainList.
            for (const auto& l : card.lists())
                if (l->spec().table == QLatin1String(c.table)) list = l.get();
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(list->dataSet().editing());
            EXPECT_EQ(list->dataSet().field(QString::fromLatin1(c.key)).asInt64(), c.picked);
            // Posted inside the body, since withCard cancels whatever is still being edited when
            // the body ends.
            list->dataSet().post();
        });
        EXPECT_TRUE(picked);
        // Read from the table itself, so a value that only reached the card's data set would not
        // pass. The two-argument arg fills the column and table names, the next one the ID.
        EXPECT_EQ(scalar(QStringLiteral("select %1 from %2 where ID = %3").arg(c.key, c.table).arg(c.written)).toLongLong(),
                  c.picked);
    }
    EXPECT_TRUE(said.texts(ScriptedMessages::Kind::Error).isEmpty()) << said.texts().join("|").toStdString();
}

TEST_F(StackedCardsTest, TheOperatorCannotDeleteAPersonWhoseAddressLivesButAnArchivedCopyHoldsNothing)
{
    // A new person with a live address; another whose only address is an archived copy, which
    // only the status procedures write (so the administrator's account puts it here).
    core::session().database().disconnect();
    // Connects with the fixture's own parameters instead of the operator's account, for the rows
    // the operator may not write.
    core::session().database().connect(db_->params());
    run("insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000770003, 'Бездомный', 2, date '2020-01-01', 0, 0)");
    // The first address has status 0 and belongs to kPersonOwn; the second has status 3 and is the
    // only one of person 2000770003. The LL suffix gives both tuples the same type, which the
    // braced list needs.
    for (const auto& [address, person, status] : {std::tuple{2000770061LL, kPersonOwn, 0}, std::tuple{2000770062LL, 2000770003LL, 3}})
        run("insert into T_SUBJECT_ADDRESS (ID, PERSON_ID, ADDRESS_TYPE, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, :P, 'Почтовый', 2, date '2020-01-01', :S, 0)",
            {{"ID", address}, {"P", person}, {"S", status}});
    core::session().transaction().commitRetaining();
    connectAs(QStringLiteral("operator"));
    struct Case { qint64 person; bool deleted; };
    // The recorder is made anew for each person, so the error list compared below holds that
    // case's messages alone.
    for (const Case& c : {Case{kPersonOwn, false}, Case{2000770003, true}}) {
        ScriptedMessages said;
        said.answerYes();
        withCard(entry::Person, [&](forms::RecordCard& card) {
            auto& person = static_cast<subjects::TfPerson&>(card);
            ASSERT_TRUE(person.dstPerson().locate("ID", c.person));
            person.PageControl->setCurrentWidget(person.grPerson);
            person.grPerson->setFocus();
            QApplication::processEvents();
            // The trigger's result tells whether the deletion went through: false for the person
            // with the live address, true for the one with only the archived copy.
            EXPECT_EQ(person.actions().trigger(ui::DataSetAction::Delete), c.deleted);
        });
        // The second person was inserted with IDENTIFY 0, and the row really leaves the table. A
        // person with IDENTIFY 1 would only be marked.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_PERSON where ID = %1").arg(c.person)).toInt(), c.deleted ? 0 : 1);
        EXPECT_EQ(said.texts(ScriptedMessages::Kind::Error),
                  c.deleted ? QStringList{}
                            : QStringList{"Невозможно удалить запись!\nУдаление невозможно: есть связанные записи"});
    }
    // Removing the person does not take the archived address along; both address rows are still
    // there.
    EXPECT_EQ(scalar("select count(*) from T_SUBJECT_ADDRESS where ID in (2000770061, 2000770062)").toInt(), 2);
}

// A share above the whole, or below nothing, gives a holder more land than the plot has in the
// reports, which multiply the plot's area by it.
TEST_F(StackedCardsTest, AHoldersShareAndAreaStayWithinThePlotAndTheRightEndsAfterItBegins)
{
    core::session().database().disconnect();
    core::session().database().connect(db_->params());
    run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
        "values (2000770071, :R, 2000000001, 2, date '2020-01-01', 0, 0)",
        {{"R", kRightOwn}});
    // The holder edited, another live holder of a half, and two that hold nothing any more: an
    // archived copy and a row marked deleted.
    const char* holder = "insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, PERSON_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, "
                         "LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) values (:ID, 2000770071, :P, :N, 4, 2, "
                         "date '2020-01-01', :S, :I)";
    // All four rows have the denominator 4. Row 81 is the one edited, row 82 holds 2/4 and counts,
    // row 83 has status 3 and row 84 has IDENTIFY 3, so neither counts. The others' sum is
    // therefore 1/2, the figure the refusals quote.
    for (const auto& [id, n, status, identify] : {std::tuple{2000770081LL, 1, 0, 0}, std::tuple{2000770082LL, 2, 1, 1},
                                                  std::tuple{2000770083LL, 3, 3, 0}, std::tuple{2000770084LL, 2, 0, 3}})
        run(holder, {{"ID", id}, {"P", kPersonOwn}, {"N", n}, {"S", status}, {"I", identify}});
    core::session().transaction().commitRetaining();
    connectAs(QStringLiteral("operator"));

    const QString cannotSave = QStringLiteral("Невозможно сохранить запись!\n");
    // An empty QVariant stands for a field left blank, and an empty refusal means the save must
    // succeed.
    struct Case { QVariant area, numerator, denominator; QString refusal; };
    // The row's own values are judged before the sum: 3/2 is refused for its numerator, not for
    // the total. For 1/0 the denominator is named, though 1 is also greater than 0. Against the
    // others' 1/2, 3/4 makes 5/4 and 2/3 makes 7/6, both refused, while 2/4 makes exactly 1 and is
    // saved.
    const Case cases[] = {
        {{}, 3, 2, "Числитель доли не может быть больше знаменателя."},
        {{}, -1, 2, "Числитель доли должен быть больше нуля."},
        {{}, 0, 2, "Числитель доли должен быть больше нуля."},
        {{}, 1, 0, "Знаменатель доли должен быть больше нуля."},
        {{}, 1, {}, "Не указан знаменатель доли."},
        {-1.5, {}, {}, "Площадь не может быть отрицательной."},
        {{}, 3, 4, "Доли правообладателей участка в сумме больше единицы: у других правообладателей 1/2."},
        {{}, 2, 3, "Доли правообладателей участка в сумме больше единицы: у других правообладателей 1/2."},
        // Exactly the whole: the archived copy and the deleted row count for nothing.
        {{}, 2, 4, {}},
        {0.0, {}, {}, {}},
    };
    // Every case edits the same holder. Refused edits are cancelled when the card closes, so only
    // the last two cases change the stored row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        ScriptedMessages said;
        withCard(entry::Right, [&](forms::RecordCard& card) {
            auto& right = static_cast<subjects::TfRight&>(card);
            // The right is located first, then the holder is looked up among that right's holders.
            ASSERT_TRUE(right.dstRight().locate("ID", kRightOwn));
            right.pgcRight->setCurrentWidget(right.grOwner_Right);
            db::DataSet& owners = right.dstOwner_Right();
            ASSERT_TRUE(owners.locate("ID", 2000770081LL));
            right.grOwner_Right->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(right.actions().trigger(ui::DataSetAction::Edit));
            // All three fields are set on each pass, blanks included, so nothing stored by an
            // earlier case takes part in the check.
            owners.field("AREA").setValue(c.area);
            owners.field("SHARE_NUMERATOR").setValue(c.numerator);
            owners.field("SHARE_DENOMINATOR").setValue(c.denominator);
            EXPECT_EQ(right.actions().trigger(ui::DataSetAction::Post), c.refusal.isEmpty());
            // A refused part stays typed, to be mended.
            if (!c.refusal.isEmpty()) {
                // The row is still in edit with the refused value in it; withCard cancels it
                // afterwards.
                EXPECT_TRUE(owners.editing());
                EXPECT_EQ(owners.field("SHARE_NUMERATOR").value(), c.numerator);
            }
        });
        // The whole list is compared, so a refusal must produce exactly one message and a
        // successful save none.
        EXPECT_EQ(said.texts(ScriptedMessages::Kind::Error),
                  c.refusal.isEmpty() ? QStringList{} : QStringList{cannotSave + c.refusal});
    }
    // The last case saved blank shares and an area of zero, over the 2/4 stored by the case before
    // it. This also shows that a holder may have no share at all and that a zero area is accepted.
    EXPECT_TRUE(scalar("select SHARE_NUMERATOR from T_RIGHT_OWNER where ID = 2000770081").isNull());
    EXPECT_EQ(scalar("select AREA from T_RIGHT_OWNER where ID = 2000770081").toDouble(), 0.0);

    // The right's end day, never before it arose.
    struct Dates { QDate begin, end; bool saved; };
    // The bound includes the day itself: a right that begins on 1 May 2020 may not end on 30 April
    // but may end on 1 May.
    for (const Dates& d : {Dates{{2020, 5, 1}, {2020, 4, 30}, false}, Dates{{2020, 5, 1}, {2020, 5, 1}, true}}) {
        ScriptedMessages said;
        withCard(entry::Right, [&](forms::RecordCard& card) {
            auto& right = static_cast<subjects::TfRight&>(card);
            ASSERT_TRUE(right.dstRight().locate("ID", kRightOwn));
            right.pcDoc->setCurrentWidget(right.grRight_List);
            right.grRight_List->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(right.actions().trigger(ui::DataSetAction::Edit));
            right.dstRight().field("RIGHT_BEGIN_DATE").setValue(d.begin);
            right.dstRight().field("RIGHT_END_DATE").setValue(d.end);
            EXPECT_EQ(right.actions().trigger(ui::DataSetAction::Post), d.saved);
        });
        EXPECT_EQ(said.texts(ScriptedMessages::Kind::Error),
                  d.saved ? QStringList{}
                          : QStringList{cannotSave + "Дата окончания права не может быть раньше даты возникновения права."});
    }
    // Only the second pair reached the table.
    EXPECT_EQ(scalar(QStringLiteral("select RIGHT_END_DATE from T_RIGHT where ID = %1").arg(kRightOwn)).toDate(), QDate(2020, 5, 1));
}

// A card's date edit on its card page (the first), shown.
template <class Card>
std::function<ui::DbDateEdit*(forms::RecordCard&)> cardPageDate(QTabWidget* Card::*pages, ui::DbDateEdit* Card::*date)
{
    // Takes pointers to members, so one helper serves cards that share no common names for their
    // pages and date edits. Both pointers must belong to the same class, and the entry in the same
    // table row must open that class.
    return [pages, date](forms::RecordCard& c) {
        auto& card = static_cast<Card&>(c);
        (card.*pages)->setCurrentIndex(0);
        return card.*date;
    };
}

TEST_F(StackedCardsTest, ADateThatDoesNotExistStaysTypedInEveryCard)
{
    // `edit` is a function, not a widget, because the card does not exist until withCard has
    // opened it.
    struct Case {
        const QString* card;
        qint64 row;
        std::function<ui::DbDateEdit*(forms::RecordCard&)> edit; // shown on its page
    };
    const Case cases[] = {
        {&entry::Person, kPersonOwn, cardPageDate(&subjects::TfPerson::PageControl, &subjects::TfPerson::edBirthday)},
        {&entry::Right, kRightOwn, cardPageDate(&subjects::TfRight::pcDoc, &subjects::TfRight::edRIGHT_BEGIN_DATE)},
        {&entry::Doc, kPersonDoc, cardPageDate(&subjects::TfDoc::PageControl, &subjects::TfDoc::edDocDate)},
        {&entry::DocResolution, kDocOwn,
         cardPageDate(&subjects::TfDoc_Resolution::pcDoc_Resolution, &subjects::TfDoc_Resolution::edDOC_DATE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card->toStdString());
        ScriptedMessages said;
        withCard(*c.card, [&](forms::RecordCard& card) {
            ASSERT_TRUE(card.mainList().dataSet().locate("ID", c.row));
            ui::DbDateEdit* date = c.edit(card);
            // Lets the page change take effect before the focus is moved; an edit on a hidden page
            // would not receive the keys.
            QApplication::processEvents();
            date->lineEdit()->setFocus();
            // Typing starts at the first position, so the eight digits fill day, month and year in
            // order. The dots are not typed: 31021990 is shown as 31.02.1990.
            date->lineEdit()->setCursorPosition(0);
            // Typed into a row at rest: the row enters edit on the first digit, which stays.
            QTest::keyClicks(date->lineEdit(), "31021990");
            EXPECT_EQ(date->text(), "31.02.1990");
            EXPECT_TRUE(card.mainList().dataSet().editing());
            // Pushes the typed text towards the field without leaving the edit. As 31 February
            // does not exist, the text must neither be dropped nor turned into a neighbouring
            // date, and the row stays in edit through the refused Post as well.
            date->flush();
            EXPECT_FALSE(card.actions().trigger(ui::DataSetAction::Post));
            EXPECT_EQ(date->text(), "31.02.1990");
            EXPECT_TRUE(card.mainList().dataSet().editing());
        });
        const QStringList errors = said.texts(ScriptedMessages::Kind::Error);
        ASSERT_FALSE(errors.isEmpty());
        // Only the first message is compared, as the flush and the Post can each report the date.
        EXPECT_EQ(errors.front(), "Неверная дата: 31.02.1990");
    }
}

TEST_F(StackedCardsTest, TheLegalEntitysListsFollowTheirOwnFiltersAndTheINNIsSearchedAsTyped)
{
    // The rows below are written with the fixture's connection, since they include districts other
    // than the operator's; the operator's account comes back once they are committed.
    core::session().database().disconnect();
    core::session().database().connect(db_->params());
    // Documents of the entity: of the region, of no district, of another district.
    for (const auto& [id, district] : {std::pair{2000770101LL, QVariant(1)}, std::pair{2000770102LL, QVariant()},
                                       std::pair{2000770103LL, QVariant(3)}})
        run("insert into T_ENTERPRISE_DOC (ID, NUM, ENTERPRISE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, 'Д', :E, :LP, date '2020-01-01', 0, 0)",
            {{"ID", id}, {"E", kEntityOwn}, {"LP", district}});
    // Land shares: the holder row valid today on a link that has ended, and an ended holder row
    // on a link still valid. The holder row's own dates decide.
    for (const auto& [plot, link, linkEnd, holder, holderEnd] :
         {std::tuple{2000770111LL, 2000770121LL, QVariant(QDate(2021, 12, 31)), 2000770131LL, QVariant()},
          std::tuple{2000770112LL, 2000770122LL, QVariant(), 2000770132LL, QVariant(QDate(2021, 12, 31))}}) {
        // The cadastral number is built from the last two digits of the plot's ID: 2000770111
        // gives 61:77:11 and 2000770112 gives 61:77:12.
        run("insert into T_LAND (ID, CAD_NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, :CAD, 2, date '2020-01-01', 0, 0)",
            {{"ID", plot}, {"CAD", QStringLiteral("61:77:%1").arg(plot % 100)}});
        // The first link ended on 31 December 2021 and the second has no end date; the holder rows
        // below have it the other way round, so each plot tests one of the two dates alone.
        run("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) "
            "values (:ID, :R, :L, 2, date '2020-01-01', :END, 0, 0)",
            {{"ID", link}, {"R", kRightOwn}, {"L", plot}, {"END", linkEnd}});
        run("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, ENTERPRISE_ID, SHARE_NUMERATOR, SHARE_DENOMINATOR, LOCAL_PREFIX, "
            "BEGIN_DATE, END_DATE, STATUS, IDENTIFY) values (:ID, :LR, :E, 1, 2, 2, date '2020-01-01', :END, 0, 0)",
            {{"ID", holder}, {"LR", link}, {"E", kEntityOwn}, {"END", holderEnd}});
    }
    core::session().transaction().commitRetaining();
    connectAs(QStringLiteral("operator"));

    ScriptedMessages said;
    withCard(entry::Enterprise, [&](forms::RecordCard& card) {
        auto& entity = static_cast<subjects::TfEnterprise&>(card);
        ASSERT_TRUE(entity.dstEnterprise().locate("ID", kEntityOwn));
        db::DataSet& docs = entity.dstEnterprise_Doc();
        // The entity's documents of district 2, of district 1 and of no district are listed; the
        // one of district 3 is not, although it has the same owner.
        EXPECT_TRUE(listed(docs, kDocOwn));
        EXPECT_TRUE(listed(docs, 2000770101));
        EXPECT_TRUE(listed(docs, 2000770102));
        EXPECT_FALSE(listed(docs, 2000770103));
        db::DataSet& shares = entity.dstEnterprise_Object();
        // The ID in this list is the plot's, not the holder row's or the link's. Plot 111 is
        // listed in spite of its ended link, and plot 112 is left out because its holder row has
        // ended.
        EXPECT_TRUE(listed(shares, 2000770111));
        EXPECT_FALSE(listed(shares, 2000770112));

        // The field search: "ab" finds the INN with small letters only, and nothing else.
        forms::ListSortSearch& panel = entity.searchPanel();
        // Item 2 of the field search is the INN. With "ab" the hit is 77ab01 and with "AB" it is
        // 77AB02, so ignoring case would give a second hit for each.
        for (const auto& [typed, found] : {std::pair{"ab", kEntityOwn}, std::pair{"AB", kEntityOther}}) {
            panel.findBox()->setCurrentIndex(2);
            panel.findEdit()->setText(QString::fromLatin1(typed));
            panel.search();
            EXPECT_EQ(entity.mainList().currentId(), found) << typed;
            // A repeated search goes on from the last hit. With no further hit it ends, the button
            // gets its first caption back and one information message appears.
            panel.search();
            EXPECT_EQ(panel.findButton()->text(), "Найти") << typed; // that was the only hit
        }
        // The extended search compares the INN as typed too.
        int hits = -1;
        qint64 hit = 0;
        // Here the form is only looked at: the hits are copied out and the form is rejected, so
        // the card receives no row. The count starts at -1, which keeps a search that never ran
        // apart from one that found nothing.
        QTimer::singleShot(0, [&] {
            subjects::TFormFind& find = subjects::FormFind();
            for (QLineEdit* e : find.edits) e->clear();
            find.edits[2]->setText(QStringLiteral("AB"));
            find.search();
            if (find.dstFind() && find.dstFind()->active()) {
                hits = find.dstFind()->recordCount();
                hit = find.dstFind()->field("ID").asInt64();
            }
            find.reject();
        });
        entity.Button1->click();
        EXPECT_EQ(hits, 1);
        EXPECT_EQ(hit, kEntityOther);
    });
    // One message for each of the two spellings, from the second search that found no more.
    EXPECT_EQ(said.texts(ScriptedMessages::Kind::Info), (QStringList{"Поиск завершен", "Поиск завершен"}));
    EXPECT_TRUE(said.texts(ScriptedMessages::Kind::Error).isEmpty()) << said.texts().join("|").toStdString();
}

TEST_F(StackedCardsTest, EachListNeedsTheRightsOfWhatItReads)
{
    // The operator without one right at a time, as the administration would leave it.
    struct Case { const QString* card; const char* object; int accessType; bool cardShown; };
    // The first two objects are needed by the rights card as a whole, so it must not open at all.
    // The third concerns a single list of the person card, so the card opens with that list
    // closed.
    const Case cases[] = {
        {&entry::Right, "T_RESTRICTION_TYPE", core::Select, false},
        {&entry::Right, "T_UNIT_TYPE", core::Select, false},
        // The address text comes from the address procedure: without it the addresses stay
        // closed, the documents open.
        {&entry::Person, "PR_ADDRESS_STRING", core::Execute, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // The operator's connection is replaced first, as the privileges are changed with the
        // fixture's own account.
        core::session().database().disconnect();
        core::session().database().connect(db_->params());
        // The privilege is ended as of yesterday instead of being deleted, so the operator's next
        // connection finds it expired.
        run("update T_ACCESS_PRIVILEGE set END_DATE = current_date - 1 where ROLE_ID = 1 and ACCESS_TYPE_ID = :T and "
            "ACCESS_OBJECT_ID = (select ID from T_ACCESS_OBJECT where upper(NAME) = :O)",
            {{"T", c.accessType}, {"O", QString::fromLatin1(c.object)}});
        core::session().transaction().commitRetaining();
        connectAs(QStringLiteral("operator"));
        bool shown = false, addresses = false, documents = false;
        // withCard is not used because it expects the card to appear, and here staying closed is a
        // valid outcome. If no card opens, all three flags keep their false.
        QTimer::singleShot(0, [&] {
            auto* card = qobject_cast<subjects::TfPerson*>(QApplication::activeModalWidget());
            if (auto* any = qobject_cast<forms::RecordCard*>(QApplication::activeModalWidget())) {
                shown = true;
                // Null for the rights card, whose lists are not examined; it is still rejected
                // through the base class so that showCard can return.
                if (card) {
                    // Moves to the person first, since the two detail lists belong to the current
                    // person.
                    card->dstPerson().locate("ID", kPersonOwn);
                    addresses = card->dstPerson_Address().active();
                    documents = card->dstPerson_Doc().active();
                }
                any->reject();
            }
        });
        double id = 0;
        forms::cardEntries().showCard(*c.card, id, false, {0, 0, 0});
        EXPECT_EQ(shown, c.cardShown);
        // Comparing addresses is enough, because the table stores the address of the entry name
        // itself.
        if (c.card == &entry::Person) {
            EXPECT_FALSE(addresses);
            EXPECT_TRUE(documents);
        }
    }
}

TEST_F(StackedCardsTest, TheRightsFieldSearchSaysNothingWasFoundInTheListsWords)
{
    ScriptedMessages said;
    withCard(entry::Right, [&](forms::RecordCard& card) {
        // Item 8 is the right's note, the same field the first test searches. No row holds this
        // text, so the very first search fails.
        card.searchPanel().findBox()->setCurrentIndex(8);
        card.searchPanel().findEdit()->setText(QStringLiteral("нет такого"));
        card.searchPanel().search();
    });
    // A first search without a hit has its own wording, different from the "Поиск завершен" that
    // ends a search which had found something. The list must hold this one message and no other.
    EXPECT_EQ(said.texts(ScriptedMessages::Kind::Info), QStringList{"Объектов с такими данными не найдено"});
}
