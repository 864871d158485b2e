// The search by cadastral number, on a stand-in for the land card that loads real levels.
#include "LandFixture.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "land/FindTree.h"
#include "land/LandQueries.h"
#include "land/LandTreeTarget.h"
#include "support/ScriptedMessages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace land::test {
namespace {

// Test plots are numbered from this base, so P + 11 is 2000000011. The card's interface passes IDs
// as double, which holds whole numbers of this size exactly, so the casts back to qint64 lose
// nothing.
constexpr qint64 P = 2000000000;
constexpr qint64 kFarm = 1;

// Loads levels with the card's statement and records what the search asked of it.
class FakeCard : public plots::LandTreeTarget {
public:
    explicit FakeCard(db::Transaction& tx) : level(tx, QStringLiteral("dstLand")) {}

    // The rows come from the card's real statement, filled with the farm, the parent, the working
    // date and the user's district and region. Whether a found plot is on its level is therefore
    // decided by the database and not by this fake.
    void ReOpenLand(double KolkhozID, double ParentID) override
    {
        // Noted before the query runs, so a call still counts if opening the level throws.
        reopened.push_back({static_cast<qint64>(KolkhozID), static_cast<qint64>(ParentID)});
        level.close();
        level.setSelectSql(plots::landLevelSelect());
        level.setParam(QStringLiteral("pParent_ID"), static_cast<qint64>(ParentID));
        level.setParam(QStringLiteral("pKolkhoz_ID"), static_cast<qint64>(KolkhozID));
        level.setParam(QStringLiteral("pDate"), core::session().work.WorkingDate);
        level.setParam(QStringLiteral("pLocal_Prefix"), core::session().state.UserLocalPrefix);
        level.setParam(QStringLiteral("pRegion"), core::session().installation.regionLocalPrefix);
        level.open();
    }
    bool farmFilterOn() const override { return filterOn; }
    // The farm is reported even while the filter is off. A case without the filter that still
    // expects farm 0 in `reopened` thus shows that the search asks farmFilterOn() first.
    double farmId() const override { return static_cast<double>(kFarm); }
    bool locatePlot(qint64 id) override { return level.locate(QStringLiteral("ID"), id); }
    void dxDBTreeViewChange() override { ++changes; }
    void showParent(qint64 parentId) override { parents.push_back(parentId); }
    QWidget* window() override { return &widget; }

    qint64 currentId() { return level.isEmpty() ? 0 : level.field(QStringLiteral("ID")).asInt64(); }

    db::DataSet level;
    QWidget widget;
    bool filterOn = false;
    std::vector<std::pair<qint64, qint64>> reopened; // farm, parent
    int changes = 0;
    std::vector<qint64> parents;
};

// Each test starts from the same small tree, a new data module and a new card. Tests that search
// several times have to look after the counters in the card themselves, since these only grow.
class FindByCadNum : public LandFixture {
protected:
    void SetUp() override
    {
        LandFixture::SetUp();
        core::createDM(core::session().transaction());
        insertPlots({
            {.id = P + 1, .cad = "78:01"},
            {.id = P + 2, .parent = P + 1, .cad = "78:01:5", .kolkhoz = kFarm},
            {.id = P + 3, .parent = P + 1, .cad = "78:01:6"},
            // One plot in three versions: archived before and after the live one by ID, and
            // a deleted copy; the live one is P + 11.
            {.id = P + 10, .parent = P + 1, .cad = "78:01:7", .end = QDate(2023, 12, 31), .status = 1},
            {.id = P + 11, .parent = P + 1, .cad = "78:01:7", .begin = QDate(2024, 1, 1), .status = 1},
            {.id = P + 12, .parent = P + 1, .cad = "78:01:7", .identify = 3},
            // Only deleted, or only valid later: found, but not on any level.
            {.id = P + 20, .parent = P + 1, .cad = "78:01:8", .identify = 3},
            {.id = P + 21, .cad = "78:09", .begin = QDate(2025, 1, 1)},
        });
        // The archived copies are written as the status procedure would leave them.
        run(QStringLiteral("update T_LAND set STATUS = 3 where ID in (:A, :B)"), {{"A", P + 10}, {"B", P + 12}});
        // run() executes without committing, unlike insertPlots(), so the update needs a commit of
        // its own.
        core::session().transaction().commitRetaining();
        card = std::make_unique<FakeCard>(core::session().transaction());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the card, whose data set was built on the session's transaction,
        // goes before the data module and the base fixture.
        card.reset();
        core::destroyDM();
        LandFixture::TearDown();
    }
    // Fills the form's field and calls the search directly, without showing the form. What the
    // buttons and the Enter key do is covered by the tests that go through showCadastralSearch().
    void search(const QString& text)
    {
        plots::Find_Tree_num().Cad_num->setText(text);
        plots::Find_Tree_num().FindLandByCadNum(*card);
    }
    // The data set that the search borrows from the shared data module. The tests look at it
    // afterwards because a statement left in it would outlive the search.
    db::DataSet& found() { return *core::DM().dataSet(QStringLiteral("dstLand_Find_CadNUM")); }

    std::unique_ptr<FakeCard> card;
};

TEST_F(FindByCadNum, PutsTheTreeOnTheFoundPlotsLevel)
{
    struct Case {
        const char* typed;
        bool farmFilter;
        qint64 parent;
        qint64 id;
    };
    // "78:01:_" fits the one-character endings 5, 6, 7 and 8 and takes the first by number, P + 2.
    // "78:01:7" fits three rows, but on 2024-06-01 P + 10 has already ended and P + 12 has
    // IDENTIFY 3, which leaves P + 11.
    const Case cases[] = {
        {"78:01:6", false, P + 1, P + 3},
        {"78:01", false, 0, P + 1},                  // a root: "<<" gets 0
        {"78:01:%", false, P + 1, P + 2},            // a prefix: the first by number
        {"78:01:_", false, P + 1, P + 2},
        {"78:01:7", false, P + 1, P + 11},           // the live version of three
        {"78:01:5", true, P + 1, P + 2},             // with the farm filter: the farm's plots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedMessages messages;
        // A new card for each case sets its counters back to zero, so exactly one reload, one tree
        // change and one parent can be expected every time.
        card = std::make_unique<FakeCard>(core::session().transaction());
        card->filterOn = c.farmFilter;
        search(QString::fromUtf8(c.typed));
        EXPECT_TRUE(messages.empty()) << messages.texts().join(" | ").toStdString();
        ASSERT_EQ(card->reopened.size(), 1u);
        EXPECT_EQ(card->reopened[0], std::make_pair(c.farmFilter ? kFarm : 0, c.parent));
        EXPECT_EQ(card->currentId(), c.id);
        EXPECT_EQ(card->changes, 1);
        EXPECT_EQ(card->parents, std::vector<qint64>{c.parent});
        EXPECT_FALSE(found().active());
        EXPECT_EQ(found().selectSql(), QStringLiteral("select * from T_LAND")) << "the shared statement is restored";
    }
}

// The search has two ways to end without a plot: no row matches, and the card is never reloaded,
// or a row matches but locatePlot() fails on the level opened for it. Both must give the same
// single notice.
TEST_F(FindByCadNum, SaysNoDataWhenNothingOrNothingListedIsFound)
{
    struct Case {
        const char* typed;
        bool reloads; // found, but not on its level
    };
    const Case cases[] = {
        {"78:99", false},
        {"78:01:", false},     // without "%" the number matches whole
        {"78:01:8", true},     // only a deleted row
        {"78:09", true},       // valid only later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedMessages messages;
        card = std::make_unique<FakeCard>(core::session().transaction());
        search(QString::fromUtf8(c.typed));
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Notice), QStringList{QStringLiteral("Нет данных!")});
        // Counts messages of every kind, so an error or a question beside the notice would fail
        // here.
        EXPECT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(card->reopened.size(), c.reloads ? 1u : 0u);
        EXPECT_FALSE(found().active());
        EXPECT_EQ(found().selectSql(), QStringLiteral("select * from T_LAND"));
    }
}

TEST_F(FindByCadNum, EmptyTextOrCancelLeavesTheCardAlone)
{
    ScriptedMessages messages;
    search(QString());
    EXPECT_TRUE(card->reopened.empty());

    plots::showCadastralSearch(*card);
    plots::TFind_Tree_num& form = plots::Find_Tree_num();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Поиск "));
    EXPECT_TRUE(form.Cad_num->text().isEmpty());
    form.Cad_num->setText(QStringLiteral("78:01:6"));
    // A number is already typed, so it is the cancel button, and not an empty field, that keeps
    // the search from running.
    form.BitBtn2->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(card->reopened.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(FindByCadNum, OkAndEnterHideTheFormAndSearchOnce)
{
    ScriptedMessages messages;
    plots::TFind_Tree_num& form = plots::Find_Tree_num();

    plots::showCadastralSearch(*card);
    form.Cad_num->setText(QStringLiteral("78:01:6"));
    form.Bit_OK->click();
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(card->reopened.size(), 1u);
    EXPECT_EQ(card->currentId(), P + 3);

    plots::showCadastralSearch(*card);
    EXPECT_TRUE(form.Cad_num->text().isEmpty()) << "each showing starts empty";
    form.Cad_num->setText(QStringLiteral("78:01:5"));
    QTest::keyClick(form.Cad_num, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    // The card is the same as for the OK button, so the count goes from 1 to 2. A key press
    // handled both by the field and by a default button would make it 3.
    ASSERT_EQ(card->reopened.size(), 2u) << "Enter searches once";
    EXPECT_EQ(card->currentId(), P + 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FindByCadNum, TextTheDatabaseCannotTakeIsRefusedInOwnWords)
{
    ScriptedMessages messages;
    // The typed text ends in a Chinese character. The refusal has to come before the card is
    // reloaded, and the shared data set must be closed and have its statement back on this path
    // too.
    search(QStringLiteral("78:01:\u4e2d"));
    ASSERT_EQ(messages.count(ScriptedMessages::Kind::Error), 1);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Кадастровый номер"))) << messages.texts().front().toStdString();
    EXPECT_TRUE(card->reopened.empty());
    EXPECT_FALSE(found().active());
    EXPECT_EQ(found().selectSql(), QStringLiteral("select * from T_LAND"));
}

} // namespace
} // namespace land::test
