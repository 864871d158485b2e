#include "LandFixture.h"
#include "core/StatusMenu.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/CardEntries.h"
#include "forms/ListSortSearch.h"
#include "land/Uni_Object.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DbGrid.h"
#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

using namespace land;
using land::plots::TfObject;
using land::test::ScriptedMessages;

namespace {

constexpr qint64 kObject = 2000900700;     // test objects count up from here, district 2
constexpr qint64 kLink = 2000900800;       // and their links
constexpr qint64 kPlot = 2000900901;       // a plot of district 2
constexpr qint64 kOtherPlot = 3000900902;  // a plot of district 3
constexpr qint64 kOldPlot = 2000900903;    // ended before the working date
constexpr qint64 kGonePlot = 2000900904;   // marked deleted
// The opening words of the two general refusals; the tests match them with startsWith, as a reason
// may follow.
const QString kCannotSave = QStringLiteral("Невозможно сохранить запись!");
const QString kCannotDelete = QStringLiteral("Невозможно удалить запись!");
const QString kHasDependants = QStringLiteral("Удаление невозможно: есть связанные записи");
const QString kOtherDistrict = QStringLiteral("Локальный префикс участка не совпадает с локальным префиксом объекта!");

// A card entry of a test, registered for its lifetime.
class FakeEntry {
public:
    // Takes over the entry and registers it under the name. An entry that captures locals by
    // reference must be declared after them, so that it is unregistered before they go.
    FakeEntry(const QString& name, forms::CardEntry entry) : name_(name)
    {
        forms::cardEntries().registerCard(name, std::move(entry));
    }
    ~FakeEntry() { forms::cardEntries().unregister(name_); }
    // A copy would unregister the same name a second time, and the first of the two to go would
    // end the entry for the other.
    FakeEntry(const FakeEntry&) = delete;
    FakeEntry& operator=(const FakeEntry&) = delete;

private:
    // Kept because the destructor needs the name to unregister.
    QString name_;
};

// Gives the tests an empty set of objects and links, four plots to link to, and helpers that
// insert rows, open the card and act on either of its lists.
class ObjectCardTest : public land::test::LandFixture {
protected:
    void SetUp() override
    {
        LandFixture::SetUp();
        core::session().work.WorkDistrictText = QStringLiteral("2    Северный район");
        core::createDM(core::session().transaction());
        core::PendingAction() = 0;
        // Links go before objects because they name them by OBJECT_ID. With both tables empty, the
        // record counts and search hits below depend on the tests' own rows alone.
        run("delete from T_LAND_OBJECT");
        run("delete from T_OBJECT");
        insertPlots({{kPlot, {}, "61:02:0001"},
                     {kOtherPlot, {}, "61:03:0001", {}, {}, 3},
                     {kOldPlot, {}, "61:02:0002", {}, {}, 2, QDate(2020, 1, 1), QDate(2021, 1, 1)},
                     {kGonePlot, {}, "61:02:0003", {}, {}, 2, QDate(2020, 1, 1), {}, 3}});
    }
    // NOTES gets a fixed text, which the delete test reads back to see that marking a row leaves
    // its values alone. The insert is committed at once, before a card is opened.
    void insertObject(qint64 id, int status, int identify, const QString& cad, const QString& name = QStringLiteral("Склад"),
                      int localPrefix = 2)
    {
        run("insert into T_OBJECT (ID, OBJECT_TYPE_ID, CAD_NUM, NAME, NOTES, LOCAL_PREFIX, BEGIN_DATE, STATUS, IDENTIFY) "
            "values (:ID, 2, :CAD, :NAME, 'Описание', :LP, date '2020-01-01', :STATUS, :IDENTIFY)",
            {{"ID", id}, {"CAD", cad}, {"NAME", name}, {"LP", localPrefix}, {"STATUS", status}, {"IDENTIFY", identify}});
        core::session().transaction().commitRetaining();
    }
    // The link leads to kPlot whatever the object. By default it belongs to district 2 and has no
    // end date.
    void insertLink(qint64 id, qint64 object, int status, int identify, int localPrefix = 2,
                    QDate begin = QDate(2020, 1, 1), QDate end = {})
    {
        // An invalid QDate is turned into an empty QVariant, so that a link without an end is
        // stored with a null END_DATE.
        run("insert into T_LAND_OBJECT (ID, LAND_ID, OBJECT_ID, LOCAL_PREFIX, BEGIN_DATE, END_DATE, STATUS, IDENTIFY) "
            "values (:ID, :LAND, :OBJECT, :LP, :B, :E, :STATUS, :IDENTIFY)",
            {{"ID", id}, {"LAND", kPlot}, {"OBJECT", object}, {"LP", localPrefix}, {"B", begin},
             {"E", end.isValid() ? QVariant(end) : QVariant()}, {"STATUS", status}, {"IDENTIFY", identify}});
        core::session().transaction().commitRetaining();
    }
    // Reads one column of one row. The names are put into the SQL text as they are, so pass only
    // fixed table and column names.
    QVariant value(const char* table, qint64 id, const char* column)
    {
        return scalar(QStringLiteral("select %1 from %2 where ID = %3").arg(column, table).arg(id));
    }
    // Counts the log rows of one record and action; the delete test passes 4 and expects one row
    // for a logged delete.
    int logRows(qint64 id, int action)
    {
        return scalar(QStringLiteral("select count(*) from T_LOG_L where ID_RECORD = %1 and ACTION_ID = %2").arg(id).arg(action))
            .toInt();
    }
    // ShowObjects does not return until the card closes, so the body is queued beforehand and runs
    // once the card's event loop turns. That is also why the lambda may capture by reference: the
    // locals outlive the loop. The id is a copy, so a value handed back through it is not seen by
    // the caller.
    bool withCard(double id, const std::function<void(TfObject&)>& body, double linkId = 0)
    {
        TfObject& card = plots::fObject();
        QTimer::singleShot(0, [&] {
            // Focus reaches a widget only in the active window, and the helpers below rely on
            // focus, so the body waits for activation.
            QApplication::setActiveWindow(&card);
            (void)QTest::qWaitForWindowActive(&card);
            // A failed ASSERT inside the body returns from the body alone. The steps after it
            // still run and close the card, so the test does not hang in the modal loop.
            body(card);
            // A grid's open editor would write its cell back once it loses the focus.
            card.bCancel->setFocus();
            QApplication::processEvents();
            // Drops edits still open, such as the link row left unsaved by the picker test, so
            // that the card closes with nothing pending. This follows the focus change, or the
            // grid editor could write into a row already cancelled.
            for (const auto& l : card.lists())
                if (l->dataSet().editing()) l->dataSet().cancel();
            card.reject();
        });
        return plots::ShowObjects(id, false, linkId);
    }
    // Brings the objects' page forward and moves the focus to its grid before triggering, so that
    // the action is aimed at the objects and not at the links. Returns what the trigger reports.
    static bool onObjects(TfObject& card, ui::DataSetAction a)
    {
        card.PageControl->setCurrentWidget(card.grObject);
        card.grObject->setFocus();
        QApplication::processEvents();
        return card.actions().trigger(a);
    }
    // The same for the links' grid, which needs no change of page here.
    static bool onLinks(TfObject& card, ui::DataSetAction a)
    {
        card.grLand_Object->setFocus();
        QApplication::processEvents();
        return card.actions().trigger(a);
    }
};

} // namespace

// Each case inserts its own object, and a link where it needs one, deletes one of the two through
// the card and reads the outcome from the database. What became of the object's link is checked
// separately at the end of the loop.
TEST_F(ObjectCardTest, DeleteOutcomesFollowStatusSynchronisationAndLiveLinks)
{
    // Marked: IDENTIFY 3 in place and logged as a delete; Quiet: marked without a log row.
    enum Outcome { Gone, Marked, Quiet, Archived, Refused };
    // The row being deleted; it decides the table, the ID and the list the delete is triggered on.
    enum Which { Object, Link };
    // The object's link: none, a synchronised one of another date and district (which the delete
    // still counts), a new one, a confirmed one. What becomes of it: kept, gone, marked deleted.
    enum LinkOf { NoLink, OldLink, NewLink, ConfirmedLink };
    enum LinkAfter { Kept, LinkGone, LinkMarked };
    // For an Object case, status and identify describe the object and objectStatus is unused. For
    // a Link case they describe the link, and objectStatus is the status of the object it hangs
    // on.
    struct Case { Which which; int status; int identify; LinkOf liveLink; int objectStatus; Outcome outcome;
                  LinkAfter linkAfter = Kept; };
    // Where no link or owner stands in the way, status 0 or 1 with identify 0 is removed, the same
    // status with another identify is marked, status 2 is archived and status 3 is refused. A link
    // is also refused when its object has status 2 or 3: {Link, 0, 0, NoLink, 2} would be removed
    // under an object of status 0.
    const Case cases[] = {
        // A synchronised object whose link lives is never deleted: the link would name nothing.
        {Object, 0, 0, NoLink, 0, Gone},     {Object, 0, 1, NoLink, 0, Quiet},
        {Object, 1, 2, NoLink, 0, Quiet},    {Object, 0, 1, OldLink, 0, Refused},   {Object, 1, 2, OldLink, 0, Refused},
        {Object, 2, 0, NoLink, 0, Archived}, {Object, 2, 1, OldLink, 0, Archived},  {Object, 3, 1, NoLink, 0, Refused},
        // A new object takes its links with it: a new one deleted, a synchronised one marked; a
        // confirmed one cannot go, and neither can the object.
        {Object, 1, 0, OldLink, 0, Gone, LinkMarked}, {Object, 0, 0, NewLink, 0, Gone, LinkGone},
        {Object, 0, 0, ConfirmedLink, 0, Refused},
        {Link, 0, 0, NoLink, 0, Gone},       {Link, 1, 1, NoLink, 1, Marked},     {Link, 0, 2, NoLink, 0, Marked},
        {Link, 2, 0, NoLink, 1, Archived},   {Link, 2, 1, NoLink, 0, Archived},   {Link, 3, 1, NoLink, 0, Refused},
        {Link, 0, 0, NoLink, 2, Refused},    {Link, 1, 1, NoLink, 3, Refused},
    };
    // Both numbers move on for each case, used or not, so no case meets a row left by an earlier
    // one.
    qint64 object = kObject, link = kLink;
    for (const Case& c : cases) {
        ++object;
        ++link;
        const bool onObject = c.which == Object;
        // In a Link case the object is given identify 1 and the status the case asks for.
        insertObject(object, onObject ? c.status : c.objectStatus, onObject ? c.identify : 1,
                     QStringLiteral("61:02:%1").arg(object));
        // District 3 and the years 2010 to 2011 put this link outside the working district and
        // date, yet it must still block the delete or be marked along with its object.
        if (onObject && c.liveLink == OldLink) insertLink(link, object, 1, 1, 3, QDate(2010, 1, 1), QDate(2011, 1, 1));
        if (onObject && c.liveLink == NewLink) insertLink(link, object, 0, 0);
        if (onObject && c.liveLink == ConfirmedLink) insertLink(link, object, 2, 0);
        if (!onObject) insertLink(link, object, c.status, c.identify);
        const qint64 id = onObject ? object : link;
        const char* table = onObject ? "T_OBJECT" : "T_LAND_OBJECT";
        // Names the case in the failure messages, since the checks share one loop.
        const QString what = QStringLiteral("%1 status %2 identify %3 link %4 object %5")
                                 .arg(table).arg(c.status).arg(c.identify).arg(int(c.liveLink)).arg(c.objectStatus);
        ScriptedMessages messages;
        messages.answerYes();
        // Opened with id 0, so the card is not narrowed to one object and the case's own can be
        // located.
        withCard(0, [&](TfObject& card) {
            ASSERT_TRUE(card.dstObject().locate("ID", object)) << what.toStdString();
            // The result of the trigger is not looked at; the rows, errors and log below decide
            // the case.
            if (onObject) onObjects(card, ui::DataSetAction::Delete);
            else {
                // The object was located first because the links listed are those of the current
                // object.
                ASSERT_TRUE(card.dstLand_Object().locate("ID", link)) << what.toStdString();
                onLinks(card, ui::DataSetAction::Delete);
            }
        });
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        switch (c.outcome) {
        // The row has left the table, and its removal is logged exactly once under action 4.
        case Gone:
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1 where ID = %2").arg(table).arg(id)).toInt(), 0)
                << what.toStdString();
            EXPECT_TRUE(errors.isEmpty()) << what.toStdString();
            EXPECT_EQ(logRows(id, 4), 1) << what.toStdString();
            break;
        case Marked:
        case Quiet:
            // The row itself, every value kept, NOTES included.
            EXPECT_EQ(value(table, id, "IDENTIFY").toInt(), 3) << what.toStdString();
            EXPECT_EQ(value(table, id, "STATUS").toInt(), c.status) << what.toStdString();
            if (onObject) EXPECT_EQ(value(table, id, "NOTES").toString(), QStringLiteral("Описание"));
            else EXPECT_EQ(value(table, id, "LAND_ID").toLongLong(), kPlot);
            EXPECT_TRUE(errors.isEmpty()) << what.toStdString();
            // The one difference between the two: a marked link leaves a delete row in the log, a
            // marked object none.
            EXPECT_EQ(logRows(id, 4), c.outcome == Marked ? 1 : 0) << what.toStdString();
            break;
        // Deleting a confirmed row moves its status from 2 to 3 and writes no delete row to the
        // log.
        case Archived:
            EXPECT_EQ(value(table, id, "STATUS").toInt(), 3) << what.toStdString();
            EXPECT_TRUE(errors.isEmpty()) << what.toStdString();
            EXPECT_EQ(logRows(id, 4), 0) << what.toStdString();
            break;
        // The row must be exactly as inserted. The message mentions linked records only if the
        // object had a link; a row refused for its own status, or for its object's, gets the
        // general text without them.
        case Refused:
            EXPECT_EQ(value(table, id, "STATUS").toInt(), c.status) << what.toStdString();
            EXPECT_EQ(value(table, id, "IDENTIFY").toInt(), c.identify) << what.toStdString();
            ASSERT_EQ(errors.size(), 1) << what.toStdString();
            EXPECT_TRUE(errors.front().startsWith(kCannotDelete)) << what.toStdString();
            EXPECT_EQ(errors.front().contains(kHasDependants), c.liveLink != NoLink) << what.toStdString();
            break;
        }
        if (onObject && c.liveLink != NoLink) {
            const int links = scalar(QStringLiteral("select count(*) from T_LAND_OBJECT where ID = %1").arg(link)).toInt();
            const int identify = value("T_LAND_OBJECT", link, "IDENTIFY").toInt();
            // The IDENTIFY the link was inserted with: 1 for OldLink, 0 for the other two. A kept
            // link must still have it, so a ConfirmedLink stays at 0 when its object is refused.
            const int before = c.liveLink == OldLink ? 1 : 0;
            switch (c.linkAfter) {
            case Kept: EXPECT_EQ(identify, before) << what.toStdString(); break;
            case LinkGone: EXPECT_EQ(links, 0) << what.toStdString(); break;
            case LinkMarked: EXPECT_EQ(identify, 3) << what.toStdString(); break;
            }
        }
    }
}

// Feeds the picker one plot after another and checks the open link row. The district compared is
// the object's own: with an object of district 1, a plot of district 2 is refused even though that
// is the working district.
TEST_F(ObjectCardTest, ThePlotPickerTakesOnlyALivePlotOfTheObjectsOwnDistrict)
{
    enum Outcome { Taken, OtherDistrict, Nothing };
    // The region's object (1) is refused a plot of district 2 although the user works there.
    struct Case { int objectDistrict; qint64 plot; Outcome outcome; };
    // An ended plot, a plot marked deleted and an id that no plot has (-1) are all passed over
    // without a message; only a plot of another district is explained to the user.
    const Case cases[] = {
        {2, kPlot, Taken}, {2, kOtherPlot, OtherDistrict}, {1, kPlot, OtherDistrict},
        {2, kOldPlot, Nothing}, {2, kGonePlot, Nothing}, {2, -1, Nothing},
    };
    qint64 object = kObject;
    for (const Case& c : cases) {
        ++object;
        insertObject(object, 0, 0, QStringLiteral("61:02:%1").arg(object), QStringLiteral("Склад"), c.objectDistrict);
        const QString what = QStringLiteral("district %1 plot %2").arg(c.objectDistrict).arg(c.plot);
        double shownWith = 0;
        bool okShown = false;
        // Stands in for the plot chooser: it records how it was called, puts the case's plot into
        // the id and returns true, as though the user had pressed OK.
        FakeEntry land(forms::entry::Land, [&](double& id, bool showOK, const QList<double>&) {
            shownWith = id;
            okShown = showOK;
            id = static_cast<double>(c.plot);
            return true;
        });
        ScriptedMessages messages;
        withCard(0, [&](TfObject& card) {
            ASSERT_TRUE(card.dstObject().locate("ID", object));
            // pickPlot fills the link row being edited, so a new one has to be open first.
            ASSERT_TRUE(onLinks(card, ui::DataSetAction::Insert)) << what.toStdString();
            card.pickPlot();
            db::DataSet& links = card.dstLand_Object();
            // The row stays open whatever the picker decides, so the user can choose again.
            EXPECT_TRUE(links.editing()) << what.toStdString();
            // The plot's ID and cadastral number arrive together, or both stay null. The number
            // can be fixed here because kPlot is the one plot taken.
            if (c.outcome == Taken) {
                EXPECT_EQ(links.field("LAND_ID").asInt64(), c.plot) << what.toStdString();
                EXPECT_EQ(links.field("CAD_NUM").asString(), QStringLiteral("61:02:0001"));
            } else {
                EXPECT_TRUE(links.field("LAND_ID").isNull()) << what.toStdString();
                EXPECT_TRUE(links.field("CAD_NUM").isNull()) << what.toStdString();
            }
        });
        // The chooser must be opened with its OK button and with no plot preselected.
        EXPECT_TRUE(okShown);
        EXPECT_EQ(shownWith, 0);
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error),
                  c.outcome == OtherDistrict ? QStringList{kOtherDistrict} : QStringList{})
            << what.toStdString();
    }
}

// Posts the same new row twice: first without a plot, which is refused, then with the plot that
// kLink already ties to this object, which is saved with one notice.
TEST_F(ObjectCardTest, ALinkIsSavedOnlyWithAPlotAndADuplicateIsSaidButSaved)
{
    insertObject(kObject, 0, 0, "61:02:1");
    insertLink(kLink, kObject, 0, 0);
    FakeEntry land(forms::entry::Land, [](double& id, bool, const QList<double>&) {
        id = static_cast<double>(kPlot);
        return true;
    });
    ScriptedMessages messages;
    withCard(kObject, [&](TfObject& card) {
        db::DataSet& links = card.dstLand_Object();
        ASSERT_TRUE(onLinks(card, ui::DataSetAction::Insert));
        // The row has its ID as soon as it is inserted, before it is saved, so the test can look
        // for it in the table after the refusal.
        const qint64 newLink = links.field("ID").asInt64();
        // Without a plot: refused, the typed row kept for the user to finish.
        EXPECT_FALSE(onLinks(card, ui::DataSetAction::Post));
        EXPECT_TRUE(links.editing());
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LAND_OBJECT where ID = %1").arg(newLink)).toInt(), 0);
        const QStringList errors = messages.texts(ScriptedMessages::Kind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().startsWith(kCannotSave));
        // The same plot once more: said, and saved.
        card.pickPlot();
        EXPECT_TRUE(onLinks(card, ui::DataSetAction::Post));
        EXPECT_EQ(value("T_LAND_OBJECT", newLink, "LAND_ID").toLongLong(), kPlot);
        EXPECT_EQ(value("T_LAND_OBJECT", newLink, "OBJECT_ID").toLongLong(), kObject);
        // The messages add up over the whole body: the earlier refusal counts as an error, so this
        // single notice comes from the duplicate.
        EXPECT_EQ(messages.count(ScriptedMessages::Kind::Notice), 1);
    });
}

// The objects' numbers differ in case (AB and ab), and two of the names begin with the same word
// in different case, so one set of rows shows both behaviours.
TEST_F(ObjectCardTest, TheCadastralSearchHeedsCaseWhereTheNameSearchDoesNot)
{
    insertObject(kObject + 1, 0, 0, "AB:0001", "Зерносклад");
    insertObject(kObject + 2, 0, 0, "ab:0002", "Гараж");
    insertObject(kObject + 3, 0, 0, "xx:0003", "ЗЕРНОСУШИЛКА");
    // The hits are listed by ascending ID, because the IDs found are sorted before they are
    // compared.
    struct Case { const char* field; const char* text; std::vector<qint64> hits; };
    const Case cases[] = {
        {"Кадастровый номер", "ab:", {kObject + 2}},
        {"Кадастровый номер", "AB:", {kObject + 1}},
        {"Кадастровый номер", "Ab:", {}},
        {"Наименование", "зерно", {kObject + 1, kObject + 3}},
    };
    for (const Case& c : cases) {
        const QString what = QStringLiteral("%1 %2").arg(QString::fromUtf8(c.field), QString::fromUtf8(c.text));
        ScriptedMessages messages;
        std::vector<qint64> found;
        withCard(0, [&](TfObject& card) {
            // Sorted by the cadastral number, so the hits come in a known order.
            forms::ListSortSearch& panel = card.searchPanel();
            // The field is chosen by its caption, so the captions in the cases must match the
            // entries of the box.
            panel.findBox()->setCurrentIndex(panel.findBox()->findText(QString::fromUtf8(c.field)));
            panel.findEdit()->setText(QString::fromUtf8(c.text));
            // Runs one search more than there are hits, since the end is only reported by a search
            // that finds nothing further. With two hits, the first two searches stop on an object
            // and the third ends the run; with none, the first search already does.
            for (size_t step = 0; step <= c.hits.size(); ++step) {
                panel.search();
                // An ID is collected only while the panel is stepping, that is, standing on a hit;
                // after the last search the current row is no hit.
                if (panel.stepping()) found.push_back(card.dstObject().field("ID").asInt64());
            }
        });
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.hits) << what.toStdString();
        const QStringList said = messages.texts();
        // One message for the whole run: stepping from hit to hit is silent, and the wording at
        // the end depends on whether anything was found.
        EXPECT_EQ(said.size(), 1) << what.toStdString();
        if (!said.isEmpty()) {
            EXPECT_EQ(said.front(), c.hits.empty() ? QStringLiteral("Объектов с такими данными не найдено")
                                                   : QStringLiteral("Поиск завершен"))
                << what.toStdString();
        }
    }
}

// Opens the card on one object and one of its links. It does without withCard because it closes
// the card with accept and needs to see the id afterwards.
TEST_F(ObjectCardTest, TheEntryHandsNothingBackAndShowAllListsEveryObjectFromOne)
{
    insertObject(kObject + 1, 0, 0, "61:02:1");
    insertObject(kObject + 2, 0, 0, "61:02:2", "Гараж");
    insertLink(kLink + 1, kObject + 1, 0, 0);
    insertLink(kLink + 2, kObject + 1, 0, 0);
    ScriptedMessages messages;
    double id = kObject + 1;
    TfObject& card = plots::fObject();
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(card.dstObject().recordCount(), 1);
        // The link passed to ShowObjects is the current one, although the object has another with
        // a lower ID.
        EXPECT_EQ(card.dstLand_Object().field("ID").asInt64(), kLink + 2);
        EXPECT_TRUE(card.bAll->isEnabled());
        // A search outside the one object is not positioned on, and the list stays narrowed.
        forms::ListSortSearch& panel = card.searchPanel();
        panel.findBox()->setCurrentIndex(panel.findBox()->findText(QStringLiteral("Наименование")));
        panel.findEdit()->setText(QStringLiteral("Гараж"));
        panel.search();
        EXPECT_EQ(card.dstObject().recordCount(), 1);
        EXPECT_EQ(card.dstObject().field("ID").asInt64(), kObject + 1);
        // Widens the list from the one object to both and disables bAll, as there is nothing more
        // to show.
        card.showAll();
        EXPECT_EQ(card.dstObject().recordCount(), 2);
        EXPECT_FALSE(card.bAll->isEnabled());
        card.accept();
    });
    // Accepting returns true, but the id still names the object the card was opened on.
    EXPECT_TRUE(plots::ShowObjects(id, true, kLink + 2));
    EXPECT_EQ(id, kObject + 1);
}

// Confirms an object, then archives a confirmed link of another object, and counts the rows that
// the history item shows for each.
TEST_F(ObjectCardTest, TheStatusMenuConfirmsAnObjectArchivesALinkAndShowsTheirHistories)
{
    insertObject(kObject + 1, 0, 0, "61:02:1");
    insertObject(kObject + 2, 0, 0, "61:02:2");
    insertLink(kLink + 1, kObject + 2, 2, 0);
    ScriptedMessages messages;
    // Two answers, one for each status change triggered below.
    messages.answerYes().answerYes();
    withCard(kObject + 1, [&](TfObject& card) {
        // prepare sets the menu up for a list and its current row, so it is called again after
        // each move to another row or list, before an item is read or triggered.
        ASSERT_TRUE(card.statusMenu().prepare(card.dstObject()));
        EXPECT_TRUE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_FALSE(card.statusMenu().itStatus3->isEnabled());
        card.statusMenu().itStatus1->trigger();
        // Every object listed again, on the confirmed one.
        EXPECT_EQ(card.dstObject().field("ID").asInt64(), kObject + 1);
        EXPECT_EQ(card.dstObject().field("STATUS").asInt(), 2);
        // The card was opened on one object; after the change the list is complete, so the second
        // object can be located next.
        EXPECT_FALSE(card.bAll->isEnabled());
        ASSERT_TRUE(card.dstObject().locate("ID", kObject + 2));
        ASSERT_TRUE(card.dstLand_Object().locate("ID", kLink + 1));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstLand_Object()));
        // For a confirmed link the menu is the other way round: itStatus1, which confirmed the
        // object above, is off, and itStatus2, which archives, is on.
        EXPECT_FALSE(card.statusMenu().itStatus1->isEnabled());
        EXPECT_TRUE(card.statusMenu().itStatus2->isEnabled());
        card.statusMenu().itStatus2->trigger();

        // The history item of either list: the live link with its archived version, the
        // confirmed object alone.
        ASSERT_TRUE(card.dstLand_Object().locate("ID", kLink + 1));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstLand_Object()));
        EXPECT_EQ(land::test::historyRowsShown(card.statusMenu().itStatus4), 2);
        ASSERT_TRUE(card.dstObject().locate("ID", kObject + 1));
        ASSERT_TRUE(card.statusMenu().prepare(card.dstObject()));
        EXPECT_EQ(land::test::historyRowsShown(card.statusMenu().itStatus4), 1);
    });
    EXPECT_EQ(value("T_OBJECT", kObject + 1, "STATUS").toInt(), 2);
    // The archived version of the link is kept beside an editable one.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from T_LAND_OBJECT where OBJECT_ID = %1 and STATUS = 3").arg(kObject + 2))
                  .toInt(),
              1);
    // The link's ID no longer belongs to a confirmed row. Together with the count above, this
    // shows that the old version was set aside and not merely copied.
    EXPECT_NE(value("T_LAND_OBJECT", kLink + 1, "STATUS").toInt(), 2);
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty());
}
