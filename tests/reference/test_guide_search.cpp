/*
 * Checks the text functions behind a guide's search, then the search itself on lists of the demo
 * database. SearchTest owns the combo box, line edit and button and hands them to a GuideSearch,
 * so a test works like a form: open a list, choose a field and a text, click until a message ends
 * the search. A click that finds something moves the list's current record, and the hit is read
 * from its ID field. Controls and recorded messages are shared by the cases of a test, which is
 * why the loops clear the messages in between.
 */
#include "GuideFixture.h"
#include "reference/GuideSearch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace land;
using namespace land::reference;
using land::test::ScriptedMessages;

TEST(GuideSearchText, ConditionGoesIntoEveryBranchBeforeTheOrder)
{
    struct Case { const char* select; const char* expected; };
    // A branch with its own where gets "and (P)", one without gets "where (P)". The comparison is
    // exact, down to the blank left after a condition that ends the text. In the fourth row
    // "union" and "where" stand inside a quoted value and must neither split the statement nor
    // count as a clause. The fifth shows that upper-case keywords are recognised too.
    const Case cases[] = {
        {"select A from T where X = 1 union all select A from T where :p = 0",
         "select A from T where X = 1 and (P) union all select A from T where :p = 0 and (P) "},
        {"select A from T", "select A from T where (P) "},
        {"select A from T order by A", "select A from T where (P) order by A"},
        {"select A from T where NAME = 'union where' order by 1", "select A from T where NAME = 'union where' and (P) order by 1"},
        {"SELECT A FROM T WHERE B = 2 UNION SELECT A FROM U", "SELECT A FROM T WHERE B = 2 and (P) UNION SELECT A FROM U where (P) "},
    };
    for (const Case& c : cases) EXPECT_EQ(selectWithCondition(c.select, "P"), c.expected) << c.select;
}

TEST(GuideSearchText, TypedWildcardsAreLiteral)
{
    EXPECT_EQ(containsPattern("ab"), "%ab%");
    // The typed text is 50%_\' and becomes %50\%\_\\'%: the percent sign, underscore and backslash
    // each get a backslash in front, while the quote passes through unchanged.
    EXPECT_EQ(containsPattern("50%_\\'"), "%50\\%\\_\\\\'%");
    EXPECT_EQ(typedDate("05.03.2024"), QDate(2024, 3, 5));
    EXPECT_EQ(typedDate("5.3.2024"), QDate(2024, 3, 5));
    // Well formed, but February has no 31st day, so no date results.
    EXPECT_FALSE(typedDate("31.02.2024"));
    EXPECT_FALSE(typedDate("abc"));
}

namespace {

// The search controls of a guide around one data module list.
class SearchTest : public test::GuideFixture {
protected:
    void open(const char* name, GuideKind kind = GuideKind::Flat)
    {
        ds_ = &list(name);
        // Lists that are not classifiers skip this step; for the others it has to come before the
        // list is opened.
        if (core::findClassifier(name)) core::DM().prepareClassifier(name);
        ds_->open();
        search_ = std::make_unique<GuideSearch>(kind, &form_, &fields_, &value_, &button_);
        search_->prepare(*ds_);
    }
    void choose(const QString& label, const QString& text)
    {
        const int i = fields_.findText(label);
        // A missing label leaves choose() only. The calling test goes on with the old field and
        // text, so look at this failure before the ones that follow it.
        ASSERT_GE(i, 0) << label.toStdString();
        fields_.setCurrentIndex(i);
        value_.setText(text);
        search_->restart();
    }
    // Clicks until the search ends; the IDs the list was put on, in order.
    QList<qint64> allHits()
    {
        QList<qint64> ids;
        // Bounds a search that would never report its end: it would return 50 IDs and fail the
        // comparison instead of hanging.
        for (int guard = 0; guard < 50; ++guard) {
            // The end is recognised by a new message, not by an empty result, so messages recorded
            // earlier do no harm. With two hits the third click adds a message and two IDs are
            // returned.
            const size_t said = messages_.records().size();
            search_->click(*ds_);
            if (messages_.records().size() > said) break;
            ids << ds_->field("ID").asInt64();
        }
        return ids;
    }
    ScriptedMessages messages_;
    QWidget form_;
    // The controls are members and children of form_ at once. Declared after it, they are
    // destroyed first and leave its child list; in the reverse order the form would try to delete
    // them itself.
    QComboBox fields_{&form_};
    QLineEdit value_{&form_};
    QPushButton button_{&form_};
    db::DataSet* ds_ = nullptr;
    // Declared last so that it goes first, while the controls it points to still exist.
    std::unique_ptr<GuideSearch> search_;
};

} // namespace

TEST_F(SearchTest, FindsAnywhereWithoutRegardToCaseStepsAndEnds)
{
    open("dstLand_Type");
    EXPECT_EQ(fields_.count(), 2); // "Наименование", "Код": no visibility or origin
    choose("Наименование", "ПА");
    search_->click(*ds_);
    EXPECT_EQ(button_.text(), "Найти следующее");
    const qint64 first = ds_->field("ID").asInt64();
    search_->click(*ds_);
    const qint64 second = ds_->field("ID").asInt64();
    // Compared as a set: which of the two comes first is left open.
    EXPECT_EQ((QSet<qint64>{first, second}), (QSet<qint64>{1, 3})); // Пашня, Пастбища
    EXPECT_TRUE(messages_.empty());
    search_->click(*ds_);
    EXPECT_EQ(messages_.texts(ScriptedMessages::Kind::Info), QStringList{"Поиск завершен"});
    EXPECT_EQ(button_.text(), "Найти");
    search_->click(*ds_); // a new search
    EXPECT_EQ(button_.text(), "Найти следующее");
}

TEST_F(SearchTest, HitsPerListAndField)
{
    // Rows 50 and 51 tell a literal "%" from a wildcard: typed alone it must hit 50, whose name is
    // 50% o'k, and not every name. Row 52 is hidden and is found in the full mode alone.
    exec("insert into T_LAND_TYPE (ID, NAME, CODE, IS_VISIBLE, ORIGIN) values (50, '50% o''k', 7, 1, 1)");
    exec("insert into T_LAND_TYPE (ID, NAME, CODE, IS_VISIBLE, ORIGIN) values (51, '500 ok', 8, 1, 1)");
    exec("insert into T_LAND_TYPE (ID, NAME, CODE, IS_VISIBLE, ORIGIN) values (52, 'Скрытые пастбища', 9, 0, 1)");
    struct Case {
        const char* list;
        GuideKind kind;
        core::GuideMode mode;
        const char* field;
        const char* text;
        QList<qint64> hits;
    };
    const auto partial = core::GuideMode::Partial, full = core::GuideMode::Full;
    const Case cases[] = {
        {"dstLand_Type", GuideKind::Flat, partial, "Наименование", "0% o'", {50}},  // quote and % literal
        {"dstLand_Type", GuideKind::Flat, partial, "Наименование", "%", {50}},
        {"dstLand_Type", GuideKind::Flat, partial, "Наименование", "_", {}},
        {"dstLand_Type", GuideKind::Flat, partial, "Наименование", "скрытые", {}}, // hidden in the partial mode
        {"dstLand_Type", GuideKind::Flat, full, "Наименование", "скрытые", {52}},  // both halves of the union searched
        {"dstLand_Type", GuideKind::Flat, partial, "Код", "8", {51}},
        {"dstDoc_Type", GuideKind::Flat, partial, "Полное наименование", "0102 договор", {3}}, // code and name
        {"dstRight_Type", GuideKind::Tree, partial, "Полное наименование", "собственность", {3, 4}},
        {"dstUnit_Type", GuideKind::Tree, partial, "Полное наименование", "тысяча рублей за", {262}},
        {"dstLand_Group", GuideKind::Tree, partial, "Полное наименование", "11 пахот", {2}},
        {"dstLand_Group", GuideKind::Tree, partial, "Краткое наименование", "ПОСТРОЙК", {3}},
        {"dstPerson", GuideKind::Flat, partial, "Фамилия", "zzz-nobody", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.text);
        core::session().work.guideMode = c.mode;
        // Several cases use dstLand_Type under different modes, so the previous list is closed
        // before it is opened again.
        if (ds_) ds_->close();
        open(c.list, c.kind);
        messages_.clear();
        choose(QString::fromUtf8(c.field), QString::fromUtf8(c.text));
        QList<qint64> hits = allHits();
        // The expected IDs are written in ascending order, whatever order the list has.
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, c.hits);
        const QString end = c.hits.isEmpty() ? "Таких объектов не найдено" : "Поиск завершен";
        EXPECT_EQ(messages_.texts(), QStringList{end});
    }
}

TEST_F(SearchTest, DatesMatchByDayAndABadDateEndsTheSearch)
{
    exec("insert into T_PERSON (ID, FAMILY, NAME, LAST_NAME, BIRTHDAY, LOCAL_PREFIX, STATUS, IDENTIFY) "
         "values (1000000777, 'Тестов', 'Иван', 'Петрович', '1970-05-04', 1, 0, 0)");
    open("dstPerson");
    choose("Дата рождения", "04.05.1970");
    EXPECT_EQ(allHits(), QList<qint64>{1000000777});
    messages_.clear();
    // Matches across the joined name: lower case, two whole parts and the first letter of the
    // third.
    choose("Фамилия Имя Отчество", "тестов иван п");
    EXPECT_EQ(allHits(), QList<qint64>{1000000777});
    messages_.clear();
    choose("Дата рождения", "не дата");
    // A text that is no date gives the message of a finished search, not the "not found" one.
    EXPECT_EQ(allHits(), QList<qint64>{});
    EXPECT_EQ(messages_.texts(), QStringList{"Поиск завершен"});
}

TEST_F(SearchTest, EachListOffersItsOwnSearchFields)
{
    // The administration's lists as its form describes them.
    db::DataSet objects(core::session().transaction(), "dstAccess_Object");
    objects.setSelectSql("select ID, OBJECT_ACCESS_TYPE, NAME, SYS_NAME from T_ACCESS_OBJECT");
    objects.fieldInfo("ID").visible = false;
    objects.fieldInfo("OBJECT_ACCESS_TYPE").label = "Тип объекта доступа";
    objects.fieldInfo("NAME").label = "Наименование";
    db::DataSet types(core::session().transaction(), "dstAccess_Type");
    types.setSelectSql("select ID, NAME from T_ACCESS_TYPE");
    types.fieldInfo("ID").visible = false;
    struct Case { const char* name; db::DataSet* list; QStringList offered; };
    // Labels alone do not decide what is offered: dstAccess_Object has two labelled fields and
    // just the type is expected.
    const Case cases[] = {
        {"access objects", &objects, {"Тип объекта доступа"}},
        {"access types", &types, {}},
        {"districts", &list("dstName_Local_Prefix"), {}},
        {"a classifier", &list("dstLand_Type"), {"Наименование", "Код"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (core::findClassifier(c.list->name())) core::DM().prepareClassifier(c.list->name());
        c.list->open();
        // Each case builds a new search on the same controls, so the exact comparison also shows
        // that prepare() removed the labels of the case before.
        GuideSearch search(GuideKind::Flat, &form_, &fields_, &value_, &button_);
        search.prepare(*c.list);
        QStringList offered;
        for (int i = 0; i < fields_.count(); ++i) offered << fields_.itemText(i);
        EXPECT_EQ(offered, c.offered);
        // With nothing to choose the search does nothing and says nothing.
        value_.setText("а");
        search.click(*c.list);
        if (c.offered.isEmpty()) {
            EXPECT_TRUE(messages_.empty());
        }
        messages_.clear();
        c.list->close();
    }
}
