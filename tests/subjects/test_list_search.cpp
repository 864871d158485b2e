/*
 * Checks the sort and search panel at three levels: its text helpers and SQL conditions with no
 * list attached, the panel driving a bare data set, and the panel inside the documents card. The
 * card tests insert their own documents and hand withCard a lambda, which works the panel's boxes
 * and buttons and reads back the current row. ScriptedMessages collects what the user is told,
 * which separates a finished search from an empty, refused or failed one. The expected hits rest
 * on the numbers, types and dates inserted in SetUp, so changing a row there changes them.
 */
#include "SubjectsFixture.h"
#include "platform/ui/CheckedComboBox.h"
#include "forms/ListSortSearch.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace land;
using namespace land::subjects;
using land::test::DocCardTest;
using land::test::ScriptedMessages;

TEST(ListSortSearchText, OrderClauseConditionsAndDates)
{
    // Column positions are joined with " , ", the prefix is kept exactly as given, and one blank
    // ends the clause. With no columns even the prefix is dropped, since a bare "Order by " would
    // not be valid SQL.
    EXPECT_EQ(forms::ListSortSearch::orderClause("Order by ", {2, 5}), "Order by 2 , 5 ");
    EXPECT_EQ(forms::ListSortSearch::orderClause(" Order by ", {3}), " Order by 3 ");
    EXPECT_EQ(forms::ListSortSearch::orderClause("Order by ", {}), "");

    // In plain characters 50%_a\b becomes 50\%\_a\\b. The backslash has to be escaped as well,
    // because the conditions below declare it as the LIKE escape character.
    EXPECT_EQ(forms::ListSortSearch::escapeLike("50%_a\\b"), "50\\%\\_a\\\\b");

    struct DateCase { const char* typed; QDate expected; };
    // An empty QDate is the invalid date, so 31 February, letters and empty input must all read as
    // "no date". Blanks around the text and leading zeros are accepted.
    const DateCase dates[] = {{"4.3.2010", {2010, 3, 4}}, {" 04.03.2010 ", {2010, 3, 4}}, {"31.02.2010", {}},
                              {"абв", {}}, {"", {}}};
    for (const DateCase& d : dates) EXPECT_EQ(forms::ListSortSearch::readDate(d.typed), d.expected) << d.typed;

    db::Transaction* tx = &core::session().transaction();
    forms::ListSortSearch panel("X", *tx);
    forms::ListSearchSpec spec;
    spec.conditionPrefix = " where ";
    panel.setSpec(spec);
    // A null sql marks input that must be refused, and only then is error compared.
    struct Case { forms::SearchKind kind; const char* typed; const char* sql; QVariantList values; const char* error; };
    // Example: " 5%a " is trimmed to 5%a, escaped to 5\%a and wrapped to %5\%a%. TextFromStart
    // adds only the closing percent sign, and a date is split into day, month and year parameters
    // in that order.
    const Case cases[] = {
        {forms::SearchKind::TextAnywhere, " 5%a ", " where upper(t.C) like upper(:ppp1) escape '\\'", {"%5\\%a%"}, nullptr},
        {forms::SearchKind::TextFromStart, "ab", " where upper(t.C) like upper(:ppp1) escape '\\'", {"ab%"}, nullptr},
        {forms::SearchKind::TextCaseSensitive, "Ab_", " where t.C like :ppp1 escape '\\'", {"%Ab\\_%"}, nullptr},
        {forms::SearchKind::Date, "1.2.2003",
         " where (extract(day from t.C) = :pp1 and extract(month from t.C) = :pp2 and extract(year from t.C) = :pp3)",
         {1, 2, 2003}, nullptr},
        {forms::SearchKind::Date, "1.13.2003", nullptr, {}, "Вы неправильно ввели дату"},
        {forms::SearchKind::Integer, "12", " where t.C = :pp1", {12}, nullptr},
        {forms::SearchKind::Integer, "12a", nullptr, {}, "Вы неправильно ввели период"},
    };
    for (const Case& c : cases) {
        QString error;
        const auto cond = panel.condition({"c", "t.C", c.kind, {}}, c.typed, &error);
        if (!c.sql) {
            EXPECT_FALSE(cond) << c.typed;
            EXPECT_EQ(error, c.error);
            // A refused condition holds no value, so the checks below must not dereference it.
            continue;
        }
        ASSERT_TRUE(cond) << c.typed;
        EXPECT_EQ(cond->sql, c.sql);
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(cond->params.size(), static_cast<size_t>(c.values.size())) << c.typed;
        // Values are compared as text, so the test fixes what is bound but not the variant type
        // that carries it.
        for (size_t i = 0; i < cond->params.size(); ++i)
            EXPECT_EQ(cond->params[i].second.toString(), c.values[static_cast<qsizetype>(i)].toString()) << c.typed;
    }
}

namespace {

// Adds four documents whose numbers and types differ just enough to show wildcard, letter case and
// position mistakes.
class DocSearchTest : public DocCardTest {
protected:
    void SetUp() override
    {
        DocCardTest::SetUp();
        // The first three numbers belong together: if the percent sign in a search for "0%5" acted
        // as a wildcard, "1005" and "1_05" would match as well as "10%5".
        insertDoc(9000000001, 0, 0, "10%5", "Справка");
        insertDoc(9000000002, 0, 0, "1005", "справка");
        insertDoc(9000000003, 0, 0, "1_05", "СПРАВКА-выписка", QDate(2011, 7, 8));
        insertDoc(9000000004, 0, 0, "2000", "Паспорт", QDate(2011, 7, 8));
    }
    // Picks the field, types the text and clicks the search button.
    static void find(TfDoc& card, int field, const QString& text)
    {
        // Box and edit are written only when they differ, so a repeated call with the same field
        // and text is a bare click, which is how a search is continued.
        forms::ListSortSearch& p = card.searchPanel();
        if (p.findBox()->currentIndex() != field) p.findBox()->setCurrentIndex(field);
        if (p.findEdit()->text() != text) p.findEdit()->setText(text);
        p.findButton()->click();
    }
    static qint64 current(TfDoc& card) { return card.dstDoc().field("ID").asInt64(); }
};

// Positions in the find box. The order box counts its own entries from 0 too, and there 1 is also
// the number.
constexpr int kType = 0, kNum = 1, kOwner = 2, kDate = 3;

} // namespace

TEST_F(DocSearchTest, LikeCharactersAreLiteralAndTextMatchesAnywhereWithoutCase)
{
    struct Case { int field; const char* text; std::vector<qint64> hits; };
    const std::vector<Case> cases = {
        {kNum, "0%5", {9000000001}},
        {kNum, "_", {9000000003}},
        {kNum, "05", {9000000002, 9000000003}},
        {kType, "правк", {9000000001, 9000000002, 9000000003}}, // lower case, start, middle, end
        {kType, "ВЫПИСКА", {9000000003}},
        {kOwner, "пётр", {9000000001, 9000000002, 9000000003, 9000000004}},
        {kDate, "8.7.2011", {9000000003, 9000000004}},
    };
    // Each case opens the card anew with its own message collector, so neither a search under way
    // nor a message carries over to the next case.
    for (const Case& c : cases) {
        ScriptedMessages messages;
        double entry = 0;
        withCard(entry, false, [&](TfDoc& card) {
            // Sorted by number, so the hits come in a known order.
            card.searchPanel().orderBox()->setChecked(1, true);
            card.searchPanel().orderButton()->click();
            std::vector<qint64> hits;
            // One click gives one hit, and the click after the last hit ends the stepping. For
            // "05" that is two hits and a third click that leaves the loop; the limit of 10 only
            // stops a search that never ends.
            for (int i = 0; i < 10; ++i) {
                find(card, c.field, c.text);
                if (!card.searchPanel().stepping()) break;
                const qint64 id = current(card);
                // Rows with lower IDs were not inserted by this fixture. They may match too, but
                // are left out of the comparison.
                if (id >= 9000000001) hits.push_back(id);
            }
            EXPECT_EQ(hits, c.hits) << c.text;
        });
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Info), QStringList{"Поиск завершен"}) << c.text;
    }
}

TEST_F(DocSearchTest, SteppingEndsRestartsAndFollowsTheTickedSort)
{
    ScriptedMessages messages;
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        forms::ListSortSearch& p = card.searchPanel();
        // By number: "10%5", "1005", "1_05"; ticked by the type the order is the reverse.
        p.orderBox()->setChecked(1, true);
        // The sort was only ticked and the order button is not clicked, so the search has to take
        // up the ticked order itself.
        find(card, kType, "справ");
        EXPECT_EQ(p.findButton()->text(), "Найти следующее");
        EXPECT_EQ(current(card), 9000000001);
        find(card, kType, "справ");
        EXPECT_EQ(current(card), 9000000002);
        // Another text starts again.
        find(card, kType, "справка-");
        EXPECT_EQ(current(card), 9000000003);
        // Only document 3 contains this text, so the second click runs past the last hit: the
        // caption goes back to "Найти" and the end is announced. The next click starts from the
        // top and finds the same row again.
        find(card, kType, "справка-");
        EXPECT_EQ(p.findButton()->text(), "Найти");
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Info), QStringList{"Поиск завершен"});
        find(card, kType, "справка-");
        EXPECT_EQ(current(card), 9000000003);
        EXPECT_TRUE(p.stepping());

        // Not found, and a date that is none.
        messages.clear();
        // A text without a hit gets its own message, not the "Поиск завершен" that follows a
        // series of hits.
        find(card, kNum, "нет такого");
        find(card, kDate, "32.1.2011");
        EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Info),
                  (QStringList{"Документов с такими данными не найдено", "Вы неправильно ввели дату"}));
        EXPECT_FALSE(p.stepping());
    });
}

TEST_F(DocSearchTest, SortAndSearchOnARestrictedListWidenIt)
{
    ScriptedMessages messages;
    // Opening the card for one document lists that row alone and leaves bAll enabled, which is how
    // the card shows that the list is restricted.
    double entry = 9000000004;
    withCard(entry, false, [&](TfDoc& card) {
        ASSERT_EQ(card.dstDoc().recordCount(), 1);
        ASSERT_TRUE(card.bAll->isEnabled());
        // The search looks at every row rather than answering "not found" from one.
        find(card, kNum, "1005");
        EXPECT_EQ(current(card), 9000000002);
        EXPECT_FALSE(card.bAll->isEnabled());
        // Five is the four inserted documents plus at least one that was there before. The bound
        // is a minimum, so further demo rows do no harm.
        EXPECT_GE(card.dstDoc().recordCount(), 5);

        // Narrows the list again and re-enables the button by hand, so that the sort starts from
        // the same restricted state as the search did.
        card.LoadDocList(9000000004);
        card.bAll->setEnabled(true);
        card.searchPanel().orderBox()->setChecked(8, true);
        card.searchPanel().orderButton()->click();
        EXPECT_FALSE(card.bAll->isEnabled());
        EXPECT_GE(card.dstDoc().recordCount(), 5);
        // The box counts from 0 and SQL column positions from 1, so ticking entry 8 must give
        // "Order by 9 ".
        EXPECT_TRUE(card.dstDoc().selectSql().endsWith("Order by 9 "));
        // Status 2 (the demo's passport) sorts after every status 0.
        card.dstDoc().last();
        EXPECT_EQ(card.dstDoc().field("STATUS").asInt(), 2);
    });
    EXPECT_TRUE(messages.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(DocCardTest, AFailingSearchStatementIsReportedAsAFailure)
{
    db::DataSet list(core::session().transaction(), "dstList");
    list.setSelectSql("select ID, NUM from T_PERSON_DOC where IDENTIFY <> 3");
    list.open();
    forms::ListSortSearch panel("X", core::session().transaction());
    forms::ListSearchSpec spec;
    spec.baseSelect = list.selectSql();
    // The column does not exist, so the server rejects the statement once the search runs. No card
    // is needed, as the panel works on any data set given to setList.
    spec.fields = {{"broken", "NO_SUCH_COLUMN", forms::SearchKind::TextAnywhere, {}}};
    spec.notFoundMessage = "none";
    panel.setSpec(spec);
    panel.setList(&list);
    ScriptedMessages messages;
    panel.findBox()->setCurrentIndex(0);
    panel.findEdit()->setText("x");
    panel.search();
    EXPECT_FALSE(panel.stepping());
    // In the system's words: the server's text goes no further.
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Error), QStringList{"Поиск не выполнен!\nСервер отклонил операцию."});
    // notFoundMessage would arrive as Info. A failed statement must not pass for an empty result.
    EXPECT_EQ(messages.count(ScriptedMessages::Kind::Info), 0);
}

TEST_F(DocCardTest, ASearchTextLongerThanItsColumnIsRefusedInRussian)
{
    db::DataSet list(core::session().transaction(), "dstList");
    list.setSelectSql("select ID, NUM from T_PERSON_DOC where IDENTIFY <> 3");
    list.open();
    forms::ListSortSearch panel("X", core::session().transaction());
    forms::ListSearchSpec spec;
    spec.baseSelect = list.selectSql();
    spec.notFoundMessage = "none";
    // NUM holds 15 characters.
    for (forms::SearchKind kind : {forms::SearchKind::TextAnywhere, forms::SearchKind::TextFromStart, forms::SearchKind::TextCaseSensitive})
        spec.fields.push_back({"Номер", "NUM", kind, {}});
    panel.setSpec(spec);
    panel.setList(&list);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ScriptedMessages messages;
        panel.findBox()->setCurrentIndex(i);
        // Sixteen letters are one more than the column holds, even before percent signs are added
        // to the pattern.
        panel.findEdit()->setText(QString(16, QChar(u'Я')));
        panel.search();
        EXPECT_FALSE(panel.stepping());
        const QStringList said = messages.texts();
        // Has to be an ASSERT, because front() below needs a non-empty list.
        ASSERT_EQ(said.size(), 1);
        // Either refused up front in Russian or nothing found: never the server's text.
        EXPECT_TRUE(said.front() == "none" || said.front().startsWith("Текст поиска не помещается в поле «Номер»"))
            << said.front().toStdString();
    }
}

// Thousands of documents with the hits far down, searched by the operator: each hit is shown
// with the rows around it, the rows above come as the grid scrolls there, and a delete after
// it works on the list as the server has it.
TEST_F(DocSearchTest, AHitFarDownIsShownWithTheRowsAroundIt)
{
    // Document n gets the ID 9100000000 + n and the number "Nn", except the two listed ones, which
    // are numbered "ИСКОМЫЙ-n".
    insertManyDocs(3000, {1500, 2990});
    connectAs(QStringLiteral("operator"));
    core::createDM(core::session().transaction());
    const SmallChunks chunks; // so that the hits lie chunks away
    ScriptedMessages messages;
    messages.answerYes();
    double entry = 0;
    withCard(entry, false, [&](TfDoc& card) {
        db::DataSet& list = card.dstDoc();
        const QAbstractItemModel& model = *card.grDoc->model();
        // The column is looked up by its heading, so the test does not depend on the order of the
        // grid's columns.
        int numColumn = -1;
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.headerData(c, Qt::Horizontal).toString() == QStringLiteral("Номер документа")) numColumn = c;
        ASSERT_GE(numColumn, 0);
        auto shown = [&](int row) { return model.data(model.index(row, numColumn)).toString(); };

        find(card, kNum, "искомый");
        ASSERT_EQ(current(card), 9100001500);
        // recNo and the grid row are the same number. It is kept here because the rows above are
        // read only later, and their arrival must not shift it.
        const int hit = list.recNo();
        EXPECT_EQ(card.grDoc->currentIndex().row(), hit);
        EXPECT_EQ(shown(hit), QStringLiteral("ИСКОМЫЙ-1500"));
        EXPECT_EQ(shown(hit - 1), QStringLiteral("N1499"));
        EXPECT_EQ(shown(hit + 1), QStringLiteral("N1501"));
        card.grDoc->scrollToTop();
        card.grDoc->grab(); // painted as the user sees it
        // The hit is document 1500, so 1500 rows higher lies N0, and 700 rows higher lies N800.
        EXPECT_EQ(shown(hit - 1500), QStringLiteral("N0"));
        EXPECT_EQ(shown(hit - 700), QStringLiteral("N800"));

        find(card, kNum, "искомый");
        ASSERT_EQ(current(card), 9100002990);
        EXPECT_EQ(shown(list.recNo() - 1), QStringLiteral("N2989"));
        ASSERT_TRUE(trigger(card, ui::DataSetAction::Delete));
        // After the delete the row that followed the removed one becomes current.
        EXPECT_EQ(current(card), 9100002991);
        QSet<qint64> ids;
        for (int r = 0; r < list.recordCount(); ++r) ids.insert(list.value(r, list.field("ID").position()).toLongLong());
        // A set drops duplicates, so it is smaller than the row count if joining the chunks lists
        // some row twice.
        EXPECT_EQ(ids.size(), list.recordCount()) << "a row listed twice";
        EXPECT_TRUE(ids.contains(9100000000) && ids.contains(9100002999) && !ids.contains(9100002990));
    });
    EXPECT_EQ(messages.texts(ScriptedMessages::Kind::Confirm), QStringList{"Удалить запись?"});
    EXPECT_TRUE(messages.texts(ScriptedMessages::Kind::Error).isEmpty()) << messages.texts(ScriptedMessages::Kind::Error).join("; ").toStdString();
    EXPECT_EQ(scalar("select count(*) from T_PERSON_DOC where ID = 9100002990").toInt(), 0);
}
