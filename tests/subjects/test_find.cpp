/*
 * Runs the search form against the test database and checks how it picks a mode, builds its
 * filters, reports trouble and hands a found ID back. A test makes a list whose name and field
 * count decide the mode, then withFind queues a body on a zero timer and shows the form; the body
 * types into rows, calls search() and reads dstFind() while the form is up. Rows add up within one
 * showing, so each step starts from whatever the steps before it left typed. The working date and
 * the user's district live in the session and are set before each test, because the form takes its
 * prefilled district and its validity date from there.
 */
#include "SubjectsFixture.h"
#include "subjects/Uni_Find2.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace land;
using namespace land::subjects;
using land::test::ScriptedMessages;

namespace {

const QString kNotFound = QStringLiteral("Информации с такими параметрами не найдено");
// The one person with the surname "Иванов" in the fixture's own data. Tests that insert no other
// count on a single hit for that surname.
constexpr qint64 kIvanov = 2000000001;

class FormFindTest : public test::DocCardTest {
protected:
    void SetUp() override
    {
        // The base goes first: the two session values below are set on top of what it prepares.
        DocCardTest::SetUp();
        core::session().state.UserLocalPrefix = 2; // "Северный район"
        // A fixed day keeps the validity checks independent of the day the tests run. The expected
        // count of valid persons further down uses the same date as a literal.
        core::session().work.WorkingDate = QDate(2024, 6, 1);
    }
    // Each inserted person is "Иван Иванович", so rows differ only by surname, district, end date
    // and IDENTIFY. Leaving out `end` stores null, which means still valid; IDENTIFY 3 keeps a row
    // out of the search.
    void insertPerson(qint64 id, const QString& family, int district, const QVariant& end = {}, int identify = 0)
    {
        exec("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) "
             "values (:p0, :p1, 'Иван', 'Иванович', :p2, date '2020-01-01', :p3, 0, :p4)",
             {id, family, district, end, identify});
        // Commits the row yet keeps the transaction context, so the test goes on in the same
        // transaction.
        core::session().transaction().commitRetaining();
    }
    // A list named like the caller's, with as many fields as that caller's list.
    std::unique_ptr<db::DataSet> callerList(const QString& name, int fields)
    {
        // With fields = 3 this gives "0 as F0, 1 as F1, 2 as F2", since arg() replaces both marks
        // with the same number. RDB$DATABASE holds one row, so the list has one too. At least one
        // field is needed, or the select would have no columns.
        QStringList cols;
        for (int i = 0; i < fields; ++i) cols << QStringLiteral("%1 as F%1").arg(i);
        auto ds = std::make_unique<db::DataSet>(core::session().transaction(), name);
        ds->setSelectSql(QStringLiteral("select ") + cols.join(", ") + QStringLiteral(" from RDB$DATABASE"));
        ds->open();
        return ds;
    }
    // Shows the search for `list`; `body` runs while it is shown, then the form is cancelled
    // unless the body closed it.
    void withFind(db::DataSet& list, const QString& suffix, const std::function<void(TFormFind&)>& body,
                  TFormFind::FoundCallback found = {})
    {
        TFormFind& f = FormFind();
        // Queued before the form is shown, so it fires from the event loop that runs during the
        // showing. The captures by reference hold because ShowFormFind returns only after the form
        // is closed.
        QTimer::singleShot(0, [&] {
            body(f);
            // A failed ASSERT in the body leaves only the body, so this line is still reached and
            // the form cannot stay open and block the run.
            if (f.isVisible()) f.reject();
        });
        // Whoever receives the ID also has to take off the wait cursor, so the default callback
        // does just that. Tests that pass their own callback restore it themselves.
        ShowFormFind(list, suffix, found ? std::move(found) : [](double) { QApplication::restoreOverrideCursor(); });
    }
    // Rows count from 1 as on the form while edits counts from 0: row 6 is edits[5]. Setting the
    // text does not search; the test calls search() afterwards.
    static void type(TFormFind& f, int row, const QString& text) { f.edits[static_cast<size_t>(row - 1)]->setText(text); }
    // Gives -1 when there is no open result, which keeps "nothing shown" apart from an open result
    // with 0 rows.
    static int hits(TFormFind& f) { return f.dstFind() && f.dstFind()->active() ? f.dstFind()->recordCount() : -1; }
    // Reads one field of each hit in result order. It dereferences dstFind(), so a search must
    // have opened it first.
    static QStringList column(TFormFind& f, const QString& field)
    {
        QStringList out;
        db::DataSet& ds = *f.dstFind();
        for (int r = 0; r < ds.recordCount(); ++r) out << ds.value(r, ds.field(field).position()).toString();
        return out;
    }
};

} // namespace

// The pairs sit on both sides of the limits: 11 fields make the person card and 10 its guide, 13
// the enterprise card and 12 its guide. For the other names the field count is the same
// throughout, and an unknown name falls back to rights.
TEST_F(FormFindTest, ModeFollowsTheCallersListNameAndFieldCount)
{
    const struct {
        const char* name;
        int fields;
        TFindMode mode;
    } cases[] = {
        {"dstPerson", 11, TFindMode::fmPerson},        {"dstPerson", 10, TFindMode::fmPersonGuide},
        {"dstEnterprise", 13, TFindMode::fmEnterprise}, {"dstEnterprise", 12, TFindMode::fmEnterpriseGuide},
        {"dstObject", 3, TFindMode::fmObject},          {"dstDoc", 3, TFindMode::fmDoc},
        {"dstDoc_Resolution", 3, TFindMode::fmDocResolution}, {"dstRight", 3, TFindMode::fmRight},
        {"dstAnything", 3, TFindMode::fmRight},
    };
    for (const auto& c : cases) {
        auto ds = callerList(QString::fromUtf8(c.name), c.fields);
        EXPECT_EQ(findModeFor(*ds), c.mode) << c.name << " " << c.fields;
    }
    // The data module's own lists are the guide modes.
    db::DataSet* persons = core::DM().dataSet("dstPerson");
    ASSERT_NE(persons, nullptr);
    // The list's statement takes the date as a parameter, so it is given before the open.
    persons->setParam("pDate", core::session().work.WorkingDate);
    persons->open();
    EXPECT_EQ(findModeFor(*persons), TFindMode::fmPersonGuide);
    // The list belongs to the data module, not to this test, so it is left closed again.
    persons->close();
}

TEST_F(FormFindTest, PersonsSearchStartsInTheUsersDistrictAndCombinesRows)
{
    insertPerson(9100000001, "Петров", 2, QDate(2030, 1, 1));
    insertPerson(9100000002, "Петров", 2);
    insertPerson(9100000003, "Петров", 3);
    insertPerson(9100000004, "Петров", 9); // a district without a name
    insertPerson(9100000005, "Петров", 2, {}, 3); // waiting for the synchronisation as deleted
    insertPerson(9100000006, "Про%цент_", 2);
    // 12 fields are above the guide's 10, so this list stands for the person card.
    auto list = callerList("dstPerson", 12);
    ScriptedMessages messages;
    double handed = 0;
    withFind(*list, ": Физическое лицо", [&](TFormFind& f) {
        EXPECT_EQ(f.mode(), TFindMode::fmPerson);
        EXPECT_EQ(f.windowTitle(), "Расширенный поиск по режимам: Физическое лицо");
        EXPECT_EQ(f.rowsShown(), 8);
        // Eight rows are in use, so panels[7] is the last one shown and panels[8] the first one
        // hidden.
        EXPECT_TRUE(f.panels[7]->isVisibleTo(&f));
        EXPECT_FALSE(f.panels[8]->isVisibleTo(&f));
        EXPECT_EQ(f.labels[0]->text(), "Фамилия");
        EXPECT_EQ(f.edits[5]->text(), "Северный район");
        // The hand-over button and the grid appear only together with hits.
        EXPECT_FALSE(f.bGo->isVisible());
        EXPECT_FALSE(f.DBG->isVisible());

        // Regardless of case, within the user's district; the deleted row never shows.
        type(f, 1, "пЕТР");
        // Of the five "Петров" rows, two are left: one is in district 3, one in district 9 and one
        // has IDENTIFY 3.
        f.search();
        EXPECT_EQ(hits(f), 2);
        EXPECT_TRUE(f.bGo->isVisible());
        EXPECT_TRUE(f.DBG->isVisible());
        EXPECT_EQ(f.DBG->gridModel().headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Муниц.район");

        // End date and surname together.
        type(f, 8, "01.01.2030");
        // Only the first inserted person ends on 01.01.2030; the other one in district 2 has no
        // end date.
        f.search();
        ASSERT_EQ(hits(f), 1);
        EXPECT_EQ(f.dstFind()->field("ID").asInt64(), 9100000001);

        // Cleared district row: every district, also one without a name.
        type(f, 8, "");
        type(f, 6, "");
        // Districts 2, 2, 3 and 9 now count, which makes four. The row with IDENTIFY 3 stays out
        // here as well.
        f.search();
        EXPECT_EQ(hits(f), 4);

        // "%" and "_" are the characters themselves.
        type(f, 1, "%");
        // As a wildcard "%" would match each surname, so the whole column is compared and not just
        // a count.
        f.search();
        EXPECT_EQ(column(f, "FAMILY"), QStringList{"Про%цент_"});
        type(f, 1, "о%ц");
        f.search();
        EXPECT_EQ(hits(f), 1);

        // Date of birth.
        type(f, 1, "");
        // insertPerson stores no date of birth, so only the fixture's own persons can match this
        // row.
        type(f, 4, "12.04.1961");
        f.search();
        EXPECT_EQ(column(f, "FAMILY"), QStringList{"Иванов"});
        EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();

        // A date that is none: said, and the earlier hits stay.
        type(f, 4, "31.02.1961");
        // The date is refused before a statement runs, which is why the one hit of the search
        // before is still there.
        f.search();
        EXPECT_EQ(messages.texts(), QStringList{"Вы неправильно ввели дату"});
        EXPECT_EQ(hits(f), 1);
        EXPECT_TRUE(f.bGo->isVisible());

        // No hits.
        messages.clear();
        type(f, 4, "13.04.1961");
        f.search();
        EXPECT_EQ(messages.texts(), QStringList{kNotFound});
        EXPECT_FALSE(f.DBG->isVisible());
        EXPECT_FALSE(f.bGo->isVisible());

        // Nothing typed, and then only blanks: blanks count as typed and list every valid person.
        messages.clear();
        // The message that follows shows that no row stays filled, the district row included.
        f.clearRows();
        f.search();
        EXPECT_EQ(messages.texts(), QStringList{"Заполните хотя бы одно поле!"});
        type(f, 2, "   ");
        f.search();
        // The expected number is counted from the table by the same validity rule, with a null
        // date as an open end, so it also covers the persons the fixture brings along.
        EXPECT_EQ(hits(f), scalar("select count(*) from T_PERSON where IDENTIFY <> 3 and (BEGIN_DATE is null or BEGIN_DATE <= "
                                  "date '2024-06-01') and (END_DATE is null or END_DATE >= date '2024-06-01')").toInt());

        // The hand-over gives the current row's ID and closes the form.
        type(f, 2, "");
        // Row 2 was emptied just before, because its blanks would otherwise still be combined with
        // the surname.
        type(f, 1, "Иванов");
        f.search();
        ASSERT_EQ(hits(f), 1);
        f.bGo->click();
        EXPECT_FALSE(f.isVisible());
    }, [&](double id) {
        handed = id;
        QApplication::restoreOverrideCursor();
    });
    // The ID travels as a double. Whole numbers up to 2^53 are exact in it, so a plain comparison
    // is enough.
    EXPECT_EQ(handed, static_cast<double>(kIvanov));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Covers the ways out that must not call the callback: no search yet, a search without hits, and
// Cancel while there are hits.
TEST_F(FormFindTest, CancelAndAnEmptyResultHandNothingOver)
{
    auto list = callerList("dstPerson", 12);
    ScriptedMessages messages;
    bool called = false;
    withFind(*list, "", [&](TFormFind& f) {
        // Double-click and "Перейти в режим" before any hits do nothing.
        f.goToFound();
        EXPECT_TRUE(f.isVisible());
        type(f, 1, "Нетакого");
        f.search();
        f.goToFound();
        EXPECT_TRUE(f.isVisible());
        type(f, 1, "Иванов");
        f.search();
        f.bCancel->click();
        EXPECT_FALSE(f.isVisible());
        // Closing the form also closes its result, so the next showing has no old hits to offer.
        EXPECT_FALSE(f.dstFind()->active());
    }, [&](double) { called = true; });
    EXPECT_FALSE(called);
    // Only the empty search spoke; goToFound() without a hit stays silent.
    EXPECT_EQ(messages.texts(), QStringList{kNotFound});

    // The next showing starts from empty rows and no hits.
    withFind(*list, "", [&](TFormFind& f) {
        EXPECT_EQ(f.edits[0]->text(), "");
        EXPECT_FALSE(f.DBG->isVisible());
    });
}

TEST_F(FormFindTest, DocumentsCardNarrowsToTheFoundDocument)
{
    insertDoc(9000000001, 0, 0, "777", "Паспорт", QDate(2010, 3, 4));
    // A second document of the same owner in district 3. Unlike the persons' search, this one must
    // not be limited to the user's district 2.
    exec("insert into T_PERSON_DOC (ID, PERSON_ID, DOC_TYPE, NUM, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (9000000002, 2000000001, 'Паспорт', '778', 3, date '2020-01-01', 0, 0)");
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    // The card reaches the search form through this registered entry. The lambda captures nothing,
    // so it can outlive the test's locals.
    forms::cardEntries().registerSearch([](db::DataSet& list, const QString& suffix, std::function<void(double)> found) {
        ShowFormFind(list, suffix, std::move(found));
    });
    double id = 0;
    withCard(id, false, [&](TfDoc& card) {
        // Must be queued before the button is clicked, since the click does not return until the
        // search form is closed.
        QTimer::singleShot(0, [&] {
            TFormFind& f = FormFind();
            EXPECT_EQ(f.mode(), TFindMode::fmDoc);
            EXPECT_EQ(f.rowsShown(), 8);
            EXPECT_EQ(f.labels[2]->text(), "Владелец документа");
            // The owner's whole name, regardless of case; district 3 is not the user's.
            type(f, 3, "иванов пётр");
            f.search();
            EXPECT_EQ(hits(f), 2);
            // Document 778 was inserted without a document date, so the date leaves only 777.
            type(f, 4, "4.3.2010");
            f.search();
            ASSERT_EQ(hits(f), 1);
            f.bGo->click();
        });
        card.Button1->click();
        EXPECT_EQ(card.dstDoc().recordCount(), 1);
        EXPECT_EQ(card.dstDoc().field("ID").asInt64(), 9000000001);
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The registry is shared by the whole program; an empty function takes this test's entry out
    // again.
    forms::cardEntries().registerSearch({});
}

TEST_F(FormFindTest, LegalEntitiesCardAndGuide)
{
    // Placed in district 4 so that the user's district 2 hides it until the district row is
    // cleared.
    exec("insert into T_ENTERPRISE (ID, FULL_NAME, SHORT_NAME, INN, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (9100000001, 'ООО Рассвет-Юг', 'Рассвет-Юг', '9904000001', 4, date '2020-01-01', 0, 0)");
    core::session().transaction().commitRetaining();
    ScriptedMessages messages;
    auto card = callerList("dstEnterprise", 19);
    withFind(*card, ": Юридическое лицо", [&](TFormFind& f) {
        EXPECT_EQ(f.mode(), TFindMode::fmEnterprise);
        EXPECT_EQ(f.rowsShown(), 11);
        EXPECT_EQ(f.edits[3]->text(), "Северный район");
        type(f, 1, "рассвет");
        f.search();
        EXPECT_EQ(hits(f), 1);
        // The INN is compared as typed; the district row cleared widens to every district.
        type(f, 1, "");
        type(f, 3, "99");
        type(f, 4, "");
        f.search();
        EXPECT_EQ(hits(f), 2);
        // Combined with the INN typed above. The inserted entity has no ownership type, so at most
        // the demo entity is left; no open result, which counts as -1, passes too.
        type(f, 8, "собств"); // ownership type of the demo entity
        f.search();
        EXPECT_LE(hits(f), 1);
    });
    // The search before may have ended with the not-found message, and the test ends by expecting
    // no messages.
    messages.clear();

    // The guide's list: four rows, the fourth labelled as the district.
    db::DataSet* guide = core::DM().dataSet("dstEnterprise");
    ASSERT_NE(guide, nullptr);
    guide->setParam("pDate", core::session().work.WorkingDate);
    guide->open();
    double handed = 0;
    withFind(*guide, ": Юридическое лицо", [&](TFormFind& f) {
        EXPECT_EQ(f.mode(), TFindMode::fmEnterpriseGuide);
        EXPECT_EQ(f.rowsShown(), 4);
        EXPECT_EQ(f.labels[3]->text(), "Муниципальный район");
        EXPECT_EQ(f.edits[3]->text(), "Северный район");
        type(f, 1, "Рассвет");
        f.search();
        ASSERT_EQ(hits(f), 1);
        EXPECT_EQ(f.DBG->gridModel().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Мун. район");
        f.goToFound();
    }, [&](double id) {
        handed = id;
        QApplication::restoreOverrideCursor();
    });
    // An ID from the enterprise table, equal to kIvanov only as a number.
    EXPECT_EQ(handed, 2000000001.0);
    EXPECT_TRUE(guide->active()) << "the caller's list is not touched";
    guide->close();
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(FormFindTest, PersonGuideSplitsTheFullName)
{
    insertPerson(9100000001, "Иванов", 2);
    auto list = callerList("dstPerson", 10);
    ScriptedMessages messages;
    // Hits of -1 stand for the not-found message. The inserted person and the fixture's share the
    // surname, so "Иванов" gives 2 and a given name brings it down to 1. Two blanks in a row make
    // an empty given name, and the 3 hits are what the remaining rows let through.
    const struct {
        const char* typed;
        int hits;
    } cases[] = {
        {"Иванов Пётр Алексеевич", 1}, {"иванов пётр", 1}, {"Иванов", 2},
        {"Иванов Иван Иванович", 1},   {"Иванов Мария", -1},
        // Surname and patronymic without a given name add no name condition.
        {"Нетакого  Алексеевич", 3},
    };
    withFind(*list, "", [&](TFormFind& f) {
        EXPECT_EQ(f.mode(), TFindMode::fmPersonGuide);
        EXPECT_EQ(f.labels[3]->text(), "Муниципальный район");
        for (const auto& c : cases) {
            messages.clear();
            type(f, 1, QString::fromUtf8(c.typed));
            f.search();
            if (c.hits < 0) {
                EXPECT_EQ(messages.texts(), QStringList{kNotFound}) << c.typed;
            } else {
                EXPECT_EQ(hits(f), c.hits) << c.typed;
                EXPECT_TRUE(messages.empty()) << c.typed;
            }
        }
    });
}

// The eight callers reach each search mode once, so a wrong column or parameter in any row's
// condition shows up as a message other than "not found".
TEST_F(FormFindTest, EveryRowOfEveryModeRunsOnTheServer)
{
    ScriptedMessages messages;
    const struct {
        const char* name;
        int fields;
    } callers[] = {{"dstPerson", 12}, {"dstEnterprise", 19}, {"dstObject", 11}, {"dstDoc", 14},
                   {"dstDoc_Resolution", 15}, {"dstRight", 17}, {"dstPerson", 10}, {"dstEnterprise", 12}};
    for (const auto& c : callers) {
        auto list = callerList(QString::fromUtf8(c.name), c.fields);
        withFind(*list, "", [&](TFormFind& f) {
            const FindModeSpec& spec = findModeSpec(f.mode());
            for (size_t r = 0; r < spec.rows.size(); ++r) {
                // Leaves exactly one filled row, so a failure points to that row's condition.
                f.clearRows();
                const FindRowKind k = spec.rows[r].kind;
                // Dates and periods need text that passes their check, or no statement would run.
                // The three words also fill every part of a row that splits a full name.
                f.edits[r]->setText(k == FindRowKind::Date ? "01.01.2020" : k == FindRowKind::Period ? "49" : "а б в");
                messages.clear();
                f.search();
                for (const QString& t : messages.texts())
                    EXPECT_EQ(t, kNotFound) << c.name << " row " << r + 1;
            }
        });
    }
}

TEST_F(FormFindTest, RightsPeriodAndObjectsCadastralNumber)
{
    ScriptedMessages messages;
    auto rights = callerList("dstRight", 17);
    withFind(*rights, ": Право", [&](TFormFind& f) {
        type(f, 3, "49");
        f.search();
        ASSERT_EQ(hits(f), 1);
        EXPECT_EQ(f.dstFind()->field("ID").asInt64(), 2000000002);
        // A period must be a whole number: "49" is taken, while "49 лет" is refused and leaves the
        // earlier hit in place.
        type(f, 3, "49 лет");
        f.search();
        EXPECT_EQ(messages.texts(), QStringList{"Вы неправильно ввели период"});
        EXPECT_EQ(hits(f), 1);
    });
    messages.clear();
    auto objects = callerList("dstObject", 11);
    withFind(*objects, ": Объекты", [&](TFormFind& f) {
        // A piece from the middle of the cadastral number is enough. The name typed next is added
        // to it and must still fit the same object.
        type(f, 1, ":0010101:");
        f.search();
        EXPECT_EQ(hits(f), 1);
        type(f, 2, "ЗЕРНОСКЛАД");
        f.search();
        EXPECT_EQ(hits(f), 1);
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}
