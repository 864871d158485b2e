/*
 * Exercises the record history viewer that ShowHistory opens, against the fixture's database. A
 * test first prepares rows, a district or a role through the session, then in most cases calls
 * whileShown, which opens the viewer, runs the test's checks from a timer while it is up, and
 * closes it again. Findings travel back through variables the check captures by reference.
 * Displayed text is read through the grid model and raw values through its data set, which lets a
 * test tell a mask or a looked-up text from what was fetched. Session state is read when the
 * viewer opens, so it has to be set beforehand.
 */
#include "CoreFixture.h"
#include "core/Access.h"
#include "core/Uni_History.h"
#include "core/Uni_Status.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "support/ScriptedMessages.h"

#include <QColor>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <functional>

using namespace land;
using namespace land::core;
using land::test::ScriptedMessages;

namespace {

class HistoryTest : public test::CoreFixture {
protected:
    // The base set-up runs first because the lines after it write into the session; the district
    // chosen here then holds for a test unless it assigns UserLocalPrefix or changes role itself.
    void SetUp() override
    {
        CoreFixture::SetUp();
        session().state.UserLocalPrefix = 1; // the region's user sees every district
        session().work.WorkDistrictText = QStringLiteral("2    Северный район");
    }

    // Opens the viewer, lets `look` inspect it while it is shown, then closes it.
    // False when the viewer never showed.
    bool whileShown(const QString& table, double internalId, double landId, const std::function<void(TfHistory&)>& look)
    {
        // Stays false when ShowHistory returns without running an event loop, as on a missing
        // right: the zero timer has had no chance to fire and is destroyed on return, so `look`
        // never runs.
        bool shown = false;
        QTimer timer; // dies with this call, so it cannot fire into a later test
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TfHistory& f = fHistory();
            // The timer fires in whatever event loop runs next, which need not be the viewer's;
            // without this check `look` would inspect a hidden form.
            if (!f.isVisible()) return;
            shown = true;
            // A failing ASSERT inside `look` returns from that lambda only, so the reject below
            // still runs and the modal call ends. For the same reason `look` must return void.
            look(f);
            f.reject();
        });
        timer.start(0);
        EXPECT_FALSE(ShowHistory(table, internalId, landId)); // the viewer has no OK
        return shown;
    }
    // Gives -1 when the viewer never showed, which keeps a refused opening distinct from a history
    // with 0 rows.
    int shownRows(const QString& table, double internalId, double landId = 0)
    {
        int rows = -1;
        whileShown(table, internalId, landId, [&](TfHistory& f) { rows = f.grHistory->gridModel().rowCount(); });
        return rows;
    }
    void exec(const QString& sql, const QVariantList& values = {})
    {
        // Values bind by position to names: the first goes to :p0, the second to :p1 and so on. A
        // statement may repeat a name to use one value twice, as the role insert below does with
        // :p1.
        db::Query q(session().transaction(), sql);
        for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("p%1").arg(i), values[i]);
        q.execute();
    }
    // A role of the program's privilege model holding exactly `rights`; the session acts as it.
    void actAsRoleWith(const QList<QPair<QString, int>>& rights)
    {
        // Static, so the number keeps rising across calls and tests in one process: the first role
        // is 901 (TEST_ROLE_901), the next 902. Each call therefore starts from a role without
        // earlier grants.
        static int next = 0;
        const int roleId = 900 + ++next;
        const QString dbRole = QStringLiteral("TEST_ROLE_%1").arg(roleId);
        exec("insert into T_ROLE (ID, NAME, DB_ROLE) values (:p0, :p1, :p1)", {roleId, dbRole});
        for (const auto& [object, type] : rights) {
            // The insert takes its object from T_ACCESS_OBJECT by name, ignoring case. A name that
            // is not registered there inserts nothing and raises no SQL error, hence the check of
            // the affected row count, without which a misspelt right would look like a right
            // withheld.
            db::Query q(session().transaction(),
                        "insert into T_ACCESS_PRIVILEGE (ID, ROLE_ID, ACCESS_OBJECT_ID, ACCESS_TYPE_ID, BEGIN_DATE) "
                        "select (select coalesce(max(ID), 0) + 1 from T_ACCESS_PRIVILEGE), :pRole, o.ID, :pType, "
                        "date '2000-01-01' from T_ACCESS_OBJECT o where upper(o.NAME) = upper(:pName)");
            q.setParam("pRole", roleId);
            q.setParam("pType", type);
            q.setParam("pName", object);
            q.execute();
            // On failure this leaves the helper before actAs, so the session keeps its former role
            // while the calling test goes on.
            ASSERT_EQ(q.rowsAffected(), 1) << object.toStdString();
        }
        // Comes after the grants, so the inserts above still run under the previous role.
        actAs(QStringLiteral("TEST_USER"), dbRole);
    }
};

// Returns what the user would see in the cell, after any masking or text substitution by the
// model. Row and column count from 0 in grid order, not in the order of the select's fields.
QString cell(TfHistory& f, int row, int column, int role = Qt::DisplayRole)
{
    return f.grHistory->gridModel().index(row, column).data(role).toString();
}

} // namespace

TEST_F(HistoryTest, EveryTableShowsItsVersionsWithEveryColumnItNames)
{
    ScriptedMessages said(ScriptedMessages::Mode::Strict);
    const auto& catalogue = historyCatalogue();
    ASSERT_EQ(catalogue.size(), 20u);
    QSet<QString> tables;
    for (const HistoryDef& def : catalogue) {
        const QString table = QString::fromUtf8(def.table);
        tables.insert(table);
        const bool plot = table == "T_LAND";
        // A demo record of the table; the plot's history is reached through the plot itself.
        const double id = scalar(QStringLiteral("select first 1 ID from %1 order by ID").arg(table)).toDouble();
        // Zero stands for "no record": a null QVariant converts to 0, so a table without a usable
        // demo row stops the test here instead of opening the viewer on nothing.
        ASSERT_NE(id, 0) << def.table;
        const bool shown = whileShown(table, plot ? 0 : id, plot ? id : 0, [&](TfHistory& f) {
            // The column count is asserted before the titles are compared, because the loop below
            // indexes def.columns by the grid's column number and would run past its end if the
            // grid had more.
            const ui::DataSetModel& m = f.grHistory->gridModel();
            // A column whose field the select lacks would silently drop out of the grid.
            ASSERT_EQ(m.columnCount(), static_cast<int>(def.columns.size())) << def.table;
            for (int c = 0; c < m.columnCount(); ++c)
                EXPECT_EQ(m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                          QString::fromUtf8(def.columns[static_cast<size_t>(c)].title)) << def.table;
            EXPECT_GE(m.rowCount(), 1) << def.table;
            EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable) << def.table;
            EXPECT_EQ(f.nvHistory->buttons(), ui::kMoveButtons);
            EXPECT_EQ(f.windowTitle(), "Режим просмотра истории записи");
        });
        EXPECT_TRUE(shown) << def.table;
        EXPECT_FALSE(fHistory().dataSet(def).active()) << def.table << ": closed with the viewer";
    }
    // Together with the catalogue size of 20 this proves that no table is listed twice, since a
    // set drops duplicates.
    EXPECT_EQ(tables.size(), 20);
    // Compares pointers: both spellings must lead to the same catalogue entry, so the lookup
    // ignores case. An unknown table gives a null pointer, which callers must expect.
    EXPECT_EQ(findHistory("t_person"), findHistory("T_PERSON"));
    EXPECT_EQ(findHistory("T_CALLS"), nullptr);
}

TEST_F(HistoryTest, OneVersionShowsOneRowAndAnArchivedRecordItsArchivedAndLiveVersions)
{
    const qint64 id = 2000000000 + generatorValue(session().transaction(), "G_PERSON");
    exec("insert into T_PERSON (ID, FAMILY, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
         "values (:p0, :p1, 2, date '2021-03-01', 0, 0)", {id, "Новикова"});
    // The new record is opened by its own ID, as the insert sets no INTERNAL_ID. Passing it as a
    // double loses nothing, because whole numbers up to 2^53 are exact and this one is far
    // smaller.
    EXPECT_EQ(shownRows("T_PERSON", double(id)), 1);

    db::Transaction& tx = session().transaction();
    // Confirming comes before archiving; the archiving step is what the test expects to leave two
    // versions, one archived and one live, under the same lineage.
    changeStatus(tx, "PR_CHANGE_STATUS_PERSON", "VPERSON_ID", double(id), StatusConfirmed, 0);
    changeStatus(tx, "PR_CHANGE_STATUS_PERSON", "VPERSON_ID", double(id), StatusArchived, 0);
    QList<int> statuses;
    QStringList families;
    whileShown("T_PERSON", double(id), 0, [&](TfHistory& f) {
        db::DataSet& ds = *f.grHistory->gridModel().dataSet();
        for (int row = 0; row < ds.recordCount(); ++row) {
            statuses << ds.value(row, ds.field("STATUS").position()).toInt();
            families << cell(f, row, 0);
        }
    });
    // Sorted because this test makes no claim about row order, only about which statuses appear.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int>{StatusActive, StatusArchived}));
    EXPECT_EQ(families, (QStringList{"Новикова", "Новикова"}));
}

TEST_F(HistoryTest, ADistrictUserSeesOtherDistrictsVersionsOnlyWhereNoRuleApplies)
{
    // One lineage per table with versions of district 2, district 3, the region (1) and none.
    const QVariantList prefixes{2, 3, 1, QVariant()};
    // Each table gets IDs 9000000001 to 9000000004, all with INTERNAL_ID 9000000001, so opening
    // that one number asks for the whole lineage.
    for (const QString table : {"T_PERSON_DOC", "T_PERSON", "T_SUBJECT_ADDRESS", "T_LAND_USE"}) {
        for (int i = 0; i < prefixes.size(); ++i)
            exec(QStringLiteral("insert into %1 (ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY, INTERNAL_ID) "
                                "values (:p0, :p1, date '2021-01-01', 1, 0, 9000000001)").arg(table),
                 {9000000001LL + i, prefixes[i]});
    }
    // Rows is the number of the four versions the user should see. In T_PERSON_DOC a user of
    // district 2 gets those of 2, 1 and none, which makes 3, while region user 1 gets all 4.
    // T_PERSON and T_SUBJECT_ADDRESS show all 4 even to district 2.
    struct Case { const char* table; int userPrefix; int rows; };
    const Case cases[] = {
        {"T_PERSON_DOC", 2, 3}, {"T_LAND_USE", 2, 3}, {"T_PERSON_DOC", 3, 3}, {"T_PERSON_DOC", 1, 4},
        {"T_PERSON", 2, 4}, {"T_SUBJECT_ADDRESS", 2, 4},
    };
    for (const Case& c : cases) {
        session().state.UserLocalPrefix = c.userPrefix;
        QList<QVariant> seen;
        whileShown(c.table, 9000000001, 0, [&](TfHistory& f) {
            db::DataSet& ds = *f.grHistory->gridModel().dataSet();
            for (int row = 0; row < ds.recordCount(); ++row) seen << ds.value(row, ds.field("LOCAL_PREFIX").position());
        });
        EXPECT_EQ(seen.size(), c.rows) << c.table << " for district " << c.userPrefix;
        // Three rows mean one version was held back, and it must be the other district's: 3 for a
        // user of 2, and 2 for a user of 3. The count alone would also pass if the regional or the
        // unassigned version had gone missing.
        if (c.rows == 3) {
            const int other = c.userPrefix == 2 ? 3 : 2;
            EXPECT_FALSE(seen.contains(QVariant(other))) << c.table << " for district " << c.userPrefix;
        }
    }
}

TEST_F(HistoryTest, TheUserHistoryShowsBothPasswordsMaskedAndNeverFetchesThem)
{
    // Both stored values contain "secret", so one substring search below finds either. Setting
    // them first also ensures the masks are shown over real values and not over empty fields.
    exec("update T_USER set USER_PASSWORD = :p0, DB_PASSWORD = :p1 where ID = 2000000001", {"hash-secret", "enc-secret"});
    // Asserting that the viewer showed matters: otherwise the checks in the lambda would be
    // skipped and the test would pass without having looked.
    ASSERT_TRUE(whileShown("T_USER", 2000000001, 0, [&](TfHistory& f) {
        const ui::DataSetModel& m = f.grHistory->gridModel();
        ASSERT_EQ(m.rowCount(), 1);
        EXPECT_EQ(cell(f, 0, 0), "operator");
        EXPECT_EQ(cell(f, 0, 1), "********");
        EXPECT_EQ(cell(f, 0, 6), "********");
        EXPECT_EQ(m.headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), "Пароль в БД");
        db::DataSet& ds = *m.dataSet();
        // Walks every field of the data set, not just the grid's columns, so a password fetched
        // but left undisplayed would be caught too.
        for (int p = 0; p < ds.fieldCount(); ++p)
            EXPECT_FALSE(ds.value(0, p).toString().contains("secret")) << ds.field(p).name().toStdString();
    }));
}

TEST_F(HistoryTest, AMissingRightCancelsSilently)
{
    ScriptedMessages said(ScriptedMessages::Mode::Strict);
    using Rights = QList<QPair<QString, int>>;
    // A case lists the complete rights of its role and whether the viewer must open. Several come
    // in pairs that differ by one right: T_RIGHT is refused without T_RIGHT_TYPE and opens once it
    // is added.
    struct Case { const char* table; Rights rights; bool shown; };
    const Case cases[] = {
        {"T_PERSON", {}, false},
        {"T_PERSON", {{"pr_REC_PERSON_HISTORY", Execute}}, true},
        // The user history is guarded by its own access object, not by the procedure's name.
        {"T_USER", {{"pr_REC_USER_HISTORY", Execute}, {"T_POSITION", Select}}, false},
        {"T_USER", {{"pr_USER_HISTORY", Execute}, {"T_POSITION", Select}}, true},
        {"T_OBJECT", {{"pr_REC_OBJECT_HISTORY", Execute}}, false},
        // The rights the viewer checks are its own list's; a table read only for a display text
        // beyond them leaves that text empty instead of keeping the history from the role.
        {"T_LAND", {{"pr_REC_LAND_HISTORY", Execute}}, false},
        {"T_LAND", {{"pr_REC_LAND_HISTORY", Execute}, {"T_UNIT_TYPE", Select}}, true},
        {"T_RIGHT_REGISTRATION_TYPE", {{"pr_REC_RIGHT_REG_TYPE_HISTORY", Execute}}, true},
        {"T_RIGHT", {{"pr_REC_RIGHT_HISTORY", Execute}, {"T_CHARGE_TYPE", Select}, {"T_RESTRICTION_TYPE", Select}}, false},
        {"T_RIGHT", {{"pr_REC_RIGHT_HISTORY", Execute}, {"T_CHARGE_TYPE", Select}, {"T_RESTRICTION_TYPE", Select},
                     {"T_RIGHT_TYPE", Select}}, true},
        {"T_LAND_CHARACTERISTIC", {{"pr_REC_LAND_CHAR_HISTORY", Execute}, {"T_LAND_TYPE", Select},
                                   {"T_LAND_CATEGORY", Select}, {"T_LAND_GROUP", Select}}, true},
        {"T_ENTERPRISE", {{"pr_REC_ENTERPRISE_HISTORY", Execute}, {"T_OKOGU", Select}, {"T_OKOPF", Select},
                          {"T_RIGHT_TYPE", Select}}, true},
        {"T_LAND_LOCATION", {{"pr_REC_LAND_LOCATION_HISTORY", Execute}}, false},
    };
    // Tables whose names must not appear in the select unless granted. The last entry carries a
    // trailing " p" so that it matches only that use of T_ENTERPRISE and not other mentions of the
    // name.
    const QStringList beyond{"T_KOLKHOZ", "T_UNIT_TYPE", "T_REGISTRATION_TYPE", "T_ENTERPRISE p"};
    for (const Case& c : cases) {
        actAsRoleWith(c.rights);
        const bool plot = QString(c.table) == "T_LAND";
        // Remains empty when the viewer is refused, so the search for tables below has substance
        // only in the cases that open.
        QString select;
        EXPECT_EQ(whileShown(c.table, plot ? 0 : 2000000001, plot ? 2000000003 : 0,
                             [&select](TfHistory& f) { select = f.grHistory->dataSource()->dataSet()->selectSql(); }),
                  c.shown)
            << c.table << " with " << c.rights.size() << " rights";
        // The server is asked for nothing the role may not read.
        for (const QString& table : beyond) {
            // A grant covers an entry that begins with its name, so T_ENTERPRISE would cover
            // "T_ENTERPRISE p". For T_LAND with T_UNIT_TYPE granted, that table is skipped and
            // T_KOLKHOZ must still be absent.
            const bool granted = std::any_of(c.rights.begin(), c.rights.end(),
                                             [&](const auto& r) { return table.startsWith(r.first); });
            if (!granted) {
                EXPECT_FALSE(select.contains(table)) << c.table << ": " << table.toStdString();
            }
        }
    }
    // One recorder spans all cases, so a message from any refusal would show up here.
    EXPECT_TRUE(said.empty());
}

TEST_F(HistoryTest, AShownViewerIsNotReopenedForAnotherRecord)
{
    whileShown("T_PERSON", 2000000001, 0, [&](TfHistory& f) {
        db::DataSet* shown = f.grHistory->gridModel().dataSet();
        // Called from inside the open viewer's event loop. ShowHistory also returns false after an
        // ordinary close, so the result proves little alone; the unchanged, still active data set
        // and the first cell show that the viewer kept its record.
        EXPECT_FALSE(ShowHistory("T_USER", 2000000001, 0));
        EXPECT_EQ(f.grHistory->gridModel().dataSet(), shown);
        EXPECT_TRUE(shown->active());
        EXPECT_EQ(cell(f, 0, 0), "Иванов");
    });
}

TEST_F(HistoryTest, AFailingHistoryProcedureRaisesAndShowsNothing)
{
    // Through the connection that created it: the server refuses to alter a procedure another
    // attachment has loaded.
    db_->exec("SET TERM ^ ;\n"
              "CREATE OR ALTER PROCEDURE pr_REC_RIGHT_REG_TYPE_HISTORY (PINTERNAL_ID NUMERIC(15,0)) "
              "RETURNS (ID BIGINT, REGISTRATION_TYPE_ID BIGINT, RIGHT_ID BIGINT, LOCAL_PREFIX INTEGER, "
              "BEGIN_DATE DATE, END_DATE DATE, STATUS INTEGER, IDENTIFY INTEGER, INTERNAL_ID BIGINT) "
              "AS BEGIN ID = 1 / (PINTERNAL_ID - PINTERNAL_ID); SUSPEND; END^\n"
              "SET TERM ; ^\n");
    // The procedure put in place above divides by PINTERNAL_ID minus itself, so it fails for
    // whatever record is asked for.
    ScriptedMessages said;
    bool shown = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Runs only if some event loop starts before the timer dies; it then records a viewer that
        // should not be there and closes it, so that a regression fails the test instead of
        // hanging it.
        shown = fHistory().isVisible();
        if (shown) fHistory().reject();
    });
    timer.start(0);
    // The program's general error display shows what the server said.
    EXPECT_FALSE(ui::guarded([] { ShowHistory("T_RIGHT_REGISTRATION_TYPE", 2000000001, 0); }));
    EXPECT_FALSE(shown);
    // An assertion, because front() below needs at least one recorded text.
    ASSERT_EQ(said.count(ScriptedMessages::Kind::Error), 1);
    EXPECT_TRUE(said.texts().front().contains("divide", Qt::CaseInsensitive)) << said.texts().front().toStdString();
    // A failed opening must leave the data set closed, just as a normal close does.
    EXPECT_FALSE(fHistory().dataSet(*findHistory("T_RIGHT_REGISTRATION_TYPE")).active());
}

TEST_F(HistoryTest, APlotsHistoryComesNewestFirstWithMergedPlotsOnGrey)
{
    // An archived copy of plot ...015 and a plot merged into it.
    exec("insert into T_LAND (ID, CAD_NUM, AREA, UNIT_TYPE_ID, KOLKHOZ_ID, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, "
         "IDENTIFY, INTERNAL_ID1) values (9000000002, :p0, 12.5, 21, 1, 2, date '2020-01-01', date '2020-12-31', 3, 0, "
         "2000000003)", {"99:01:0010101:15"});
    // Linked to the live plot through INTERNAL_ID2, where the archived copy uses INTERNAL_ID1;
    // that is the difference between the two rows' colours below. It has no KOLKHOZ_ID, and must
    // still be listed.
    exec("insert into T_LAND (ID, CAD_NUM, AREA, UNIT_TYPE_ID, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY, INTERNAL_ID2) "
         "values (9000000001, :p0, 3, 21, 2, date '2020-06-01', 3, 0, 2000000003)", {"99:01:0010101:99"});
    ASSERT_TRUE(whileShown("T_LAND", 0, 2000000003, [&](TfHistory& f) {
        const ui::DataSetModel& m = f.grHistory->gridModel();
        QStringList titles;
        for (int c = 0; c < m.columnCount(); ++c) titles << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(titles, (QStringList{"Кадастровый номер", "Площадь", "Единица измерения", "Наименование колхоза",
                                       "Дата начала", "Дата окончания"}));
        db::DataSet& ds = *m.dataSet();
        ASSERT_EQ(ds.recordCount(), 3);
        const int idPos = ds.field("ID").position();
        // The expected order follows falling ID. By BEGIN_DATE the merged plot, from June 2020,
        // would come before the archived copy, from January.
        EXPECT_EQ(ds.value(0, idPos).toLongLong(), 9000000002);
        EXPECT_EQ(ds.value(1, idPos).toLongLong(), 9000000001);
        EXPECT_EQ(ds.value(2, idPos).toLongLong(), 2000000003);
        EXPECT_EQ(cell(f, 1, 0), "99:01:0010101:99");
        for (int c = 0; c < m.columnCount(); ++c) {
            EXPECT_EQ(m.index(1, c).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::gray)) << c;
            EXPECT_EQ(m.index(1, c).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black)) << c;
            // Ordinary rows return an invalid variant, not white, which leaves their background to
            // the view.
            EXPECT_FALSE(m.index(0, c).data(Qt::BackgroundRole).isValid()) << c;
            EXPECT_FALSE(m.index(2, c).data(Qt::BackgroundRole).isValid()) << c;
        }
        EXPECT_EQ(ds.value(0, ds.field("INTERNAL_CAD_NUM1").position()).toString(), "99:01:0010101:15");
    }));
}

TEST_F(HistoryTest, ACharacteristicShowsItsInvestmentAttractivenessAsText)
{
    // Any record will do, since the update below sets the flag the test depends on.
    const double id = scalar("select first 1 ID from T_LAND_CHARACTERISTIC").toDouble();
    exec("update T_LAND_CHARACTERISTIC set IS_INVESTMENT = 1 where ID = :p0", {id});
    ASSERT_TRUE(whileShown("T_LAND_CHARACTERISTIC", id, 0, [&](TfHistory& f) {
        EXPECT_EQ(cell(f, 0, 2), "Инвестиционно привлекательный");
    }));
}
