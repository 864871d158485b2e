/*
 * Turns the chosen field and the typed text into a predicate, adds it to the select of the guide's
 * list and opens the result as a second data set of hits. searchCondition() picks the rule by
 * guide kind, list and field; selectWithCondition() places the predicate in the statement.
 * prepare() has to fill the field box before click() can lead anywhere; click() then goes to
 * start() for a new search and to step() for the following hits. Between clicks the hits cursor
 * stands one row ahead of the hit that the guide's list shows.
 */
#include "GuideSearch.h"

#include "core/Session.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Messages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <optional>

namespace land::reference {
namespace {

// The button's caption is also the state of the search: click() compares it with kFind to choose
// between start() and step(), so the captions must stay different.
const QString kFind = QStringLiteral("Найти");
const QString kFindNext = QStringLiteral("Найти следующее");
const QString kFinished = QStringLiteral("Поиск завершен");
const QString kNoHits = QStringLiteral("Таких объектов не найдено");

bool isList(const db::DataSet& list, const char* name)
{
    return list.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Only a plain column name of the list's own fields goes into statement text.
bool plainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

// The typed text against an expression of the row, without regard to case. The parameter is
// widened so a pattern longer than the column is no error.
SearchCondition like(const QString& expression)
{
    // The backslash named in the escape clause has to match the one containsPattern() puts before
    // special characters. For CAD_NUM the result begins "upper(CAD_NUM) like upper(cast(:ppp1".
    return {QStringLiteral("upper(%1) like upper(cast(:ppp1 as varchar(4100))) escape '\\'").arg(expression), false};
}

// Comparing the three parts leaves out any time of day, so a timestamp of 05.03.2020 14:30 matches
// the typed 05.03.2020. The flag set to true tells start() to bind pp1 to pp3 instead of ppp1.
SearchCondition sameDay(const QString& expression)
{
    return {QStringLiteral("extract(day from %1) = :pp1 and extract(month from %1) = :pp2 and extract(year from %1) = :pp3")
                .arg(expression),
            true};
}

bool isText(db::FieldType t)
{
    return t == db::FieldType::String || t == db::FieldType::FixedString || t == db::FieldType::TextBlob;
}

bool isNumber(db::FieldType t)
{
    using T = db::FieldType;
    return t == T::SmallInt || t == T::Integer || t == T::BigInt || t == T::Numeric || t == T::Double;
}

// The three names count as dates whatever type the column reports, which is why byType() asks this
// before it tests for text.
bool isDateField(const db::FieldInfo& f)
{
    const QString n = f.name.toUpper();
    return n == QLatin1String("BIRTHDAY") || n == QLatin1String("BEGIN_DATE") || n == QLatin1String("END_DATE")
        || f.column.type == db::FieldType::Date || f.column.type == db::FieldType::Timestamp;
}

// A column of the row by its type: texts by LIKE, numbers by their digits, dates by day.
std::optional<SearchCondition> byType(const QString& expression, const db::FieldInfo& f)
{
    if (isDateField(f)) return sameDay(expression);
    if (isText(f.column.type)) return like(expression);
    // A number is matched by part of its digits: typing 12 finds 12, 112 and 3120.
    if (isNumber(f.column.type)) return like(QStringLiteral("cast(%1 as varchar(40))").arg(expression));
    return std::nullopt;
}

// The cast drops const only to call findField(); the list is not changed here.
bool hasField(const db::DataSet& list, const char* name)
{
    return const_cast<db::DataSet&>(list).findField(QLatin1String(name)).has_value();
}

// "CODE NAME" of a tree row, each part empty when missing.
QString codeAndName()
{
    return QStringLiteral("coalesce(cast(CODE as varchar(20)), '') || ' ' || coalesce(NAME, '')");
}

// A classifier's computed column: the expression its select computes it with.
QString classifierExpression(const db::DataSet& list, const QString& field)
{
    // A WHERE clause cannot refer to a column alias of its own select, so the computing expression
    // itself must be searched. An empty result means an ordinary column, or a list that is no
    // classifier, and the caller goes on to its rules by type.
    if (const core::ClassifierDef* c = core::findClassifier(list.name()))
        for (const core::ClassifierColumn& col : c->shown)
            if (col.expression && field.compare(QLatin1String(col.name), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(col.expression);
    return {};
}

// The name arrives in upper case from searchCondition(), so the exact comparisons here are enough.
// Lists that join tables come with their own aliases (s, n, k, o, t); these must agree with the
// aliases in the list's select.
std::optional<SearchCondition> flatCondition(const db::DataSet& list, const db::FieldInfo& f, const QString& name)
{
    if (isList(list, "dstPerson")) {
        // In SQL a null operand makes the whole concatenation null, so without coalesce a row
        // lacking one of the three parts could never match.
        if (name == QLatin1String("FULL_NAME"))
            return like(QStringLiteral("coalesce(FAMILY, '') || ' ' || coalesce(NAME, '') || ' ' || coalesce(LAST_NAME, '')"));
        return byType(name, f);
    }
    if (isList(list, "dstLand")) {
        if (name == QLatin1String("CAD_NUM")) return like(name);
        return byType(name, f);
    }
    // Whatever other field is chosen, the search falls on s.NAME; only the prefix column has a
    // rule of its own.
    if (isList(list, "dstSettle"))
        return like(name == QLatin1String("NAME_LOCAL_PREFIX") ? QStringLiteral("n.NAME") : QStringLiteral("s.NAME"));
    if (isList(list, "dstKolkhoz")) {
        if (name == QLatin1String("SETTLE_NAME"))
            return like(QStringLiteral("coalesce(s.NAME, '') || ' ' || coalesce(n.NAME, '')"));
        return like(QStringLiteral("k.NAME"));
    }
    if (isList(list, "dstObject")) {
        // The objects list joins the object types: its own columns are qualified.
        if (name == QLatin1String("FULL_NAME")) return like(QStringLiteral("coalesce(o.CAD_NUM, '') || ' ' || coalesce(o.NAME, '')"));
        if (name == QLatin1String("OBJECT_TYPE")) return like(QStringLiteral("t.NAME"));
        return byType(QStringLiteral("o.") + name, f);
    }
    if (const QString e = classifierExpression(list, name); !e.isEmpty()) return like(e);
    return byType(name, f);
}

std::optional<SearchCondition> treeCondition(const db::DataSet& list, const db::FieldInfo& f, const QString& name)
{
    // FULL_NAME is searched through the columns behind it, which differ by list. A list without
    // both CODE and NAME falls through to the general rules below.
    if (name == QLatin1String("FULL_NAME")) {
        if (isList(list, "dstRight_Type")) return like(QStringLiteral("NAME"));
        if (isList(list, "dstUnit_Type")) return like(QStringLiteral("FULL_NAME"));
        if (hasField(list, "CODE") && hasField(list, "NAME")) return like(codeAndName());
    }
    if (const QString e = classifierExpression(list, name); !e.isEmpty()) return like(e);
    // The tree guide has no date search: every field is matched as text.
    if (isText(f.column.type)) return like(name);
    if (isNumber(f.column.type)) return like(QStringLiteral("cast(%1 as varchar(40))").arg(name));
    // A date column passes neither test and so gives no condition.
    return std::nullopt;
}

// The first match of a word outside string literals, or -1.
qsizetype findWord(const QString& sql, const QString& pattern, qsizetype from = 0, bool last = false)
{
    // The pattern is regular expression text, so "order\s+by" also matches when a line break
    // separates the two words. The word boundaries keep "where" from matching inside a longer
    // identifier.
    const QRegularExpression re(QStringLiteral("\\b") + pattern + QStringLiteral("\\b"),
                                QRegularExpression::CaseInsensitiveOption);
    qsizetype found = -1;
    auto it = re.globalMatch(sql, from);
    while (it.hasNext()) {
        const auto m = it.next();
        // Inside a literal when an odd number of quotes precede it.
        if (sql.left(m.capturedStart()).count(QLatin1Char('\'')) % 2 != 0) continue;
        found = m.capturedStart();
        if (!last) break;
    }
    return found;
}

QString addToBranch(const QString& branch, const QString& predicate)
{
    // The condition has to stand before the closing ORDER BY, so the branch is cut at the last
    // one. "select ID from T order by NAME" with predicate P becomes "select ID from T where (P)
    // order by NAME".
    qsizetype end = findWord(branch, QStringLiteral("order\\s+by"), 0, true);
    if (end < 0) end = branch.size();
    QString head = branch.left(end).trimmed();
    const QString tail = branch.mid(end);
    const QString keyword = findWord(head, QStringLiteral("where")) >= 0 ? QStringLiteral("and") : QStringLiteral("where");
    // The parentheses keep a predicate with several terms together, and the trailing blank
    // separates it from the ORDER BY or UNION that follows.
    head += QStringLiteral(" %1 (%2) ").arg(keyword, predicate);
    return head + tail;
}

} // namespace

std::optional<SearchCondition> searchCondition(GuideKind kind, const db::DataSet& list, const db::FieldInfo& field)
{
    const QString name = field.name.toUpper();
    if (!plainName(name)) return std::nullopt;
    return kind == GuideKind::Flat ? flatCondition(list, field, name) : treeCondition(list, field, name);
}

QString selectWithCondition(const QString& select, const QString& predicate)
{
    // The second part starts with the word "union" itself, so joining the two parts restores the
    // statement. Both carry the same parameter names.
    const qsizetype u = findWord(select, QStringLiteral("union"));
    if (u < 0) return addToBranch(select, predicate);
    return addToBranch(select.left(u), predicate) + addToBranch(select.mid(u), predicate);
}

QString containsPattern(const QString& typed)
{
    // The typed text 50%_a becomes %50\%\_a%. The backslash is escaped too, otherwise a typed one
    // would alter the meaning of the character after it.
    QString escaped;
    for (const QChar c : typed) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

std::optional<QDate> typedDate(const QString& typed)
{
    // The second format admits single digits, as in 5.3.2020. A day that does not exist, such as
    // 31.02.2020, fails both and gives none.
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy"}) {
        const QDate d = QDate::fromString(typed, QLatin1String(format));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// The widgets belong to the form and are held by guarded pointers; only the hits list is owned
// here. It works in the session's transaction.
GuideSearch::GuideSearch(GuideKind kind, QWidget* form, QComboBox* fields, QLineEdit* value, QPushButton* button)
    : kind_(kind), form_(form), fields_(fields), value_(value), button_(button),
      hits_(std::make_unique<db::DataSet>(core::session().transaction(), QStringLiteral("dstFind")))
{
}

// Defined here because the header only forward-declares DataSet, and unique_ptr needs the complete
// type to delete it.
GuideSearch::~GuideSearch() = default;

namespace {

// Lists that offer fewer of their fields to the search than they show: the districts and the
// access types none, the access objects only their kind. Any other list offers every visible
// column of its own.
std::optional<QStringList> offeredFields(const db::DataSet& list)
{
    static const std::pair<const char*, QStringList> narrowed[] = {
        {"dstName_Local_Prefix", {}},
        {"dstAccess_Type", {}},
        {"dstAccess_Object", {QStringLiteral("OBJECT_ACCESS_TYPE")}},
    };
    for (const auto& [name, fields] : narrowed)
        if (isList(list, name)) return fields;
    // None means no narrowing, unlike an empty list, which offers no field at all.
    return std::nullopt;
}

} // namespace

void GuideSearch::prepare(db::DataSet& list)
{
    value_->clear();
    fields_->clear();
    const std::optional<QStringList> offered = offeredFields(list);
    // The visibility and origin texts are not searched.
    for (int i = 0; i < list.fieldCount(); ++i) {
        const db::FieldInfo& f = list.field(i).info();
        if (!f.visible || f.kind == db::FieldKind::Lookup) continue;
        if (offered && !offered->contains(f.name, Qt::CaseInsensitive)) continue;
        // The label is what the user sees; the field name travels as item data, and start() reads
        // it from there.
        fields_->addItem(f.displayLabel(), f.name);
    }
    // Adding the first item to an empty combo box selects it. With the selection removed, click()
    // does nothing until the user picks a field.
    fields_->setCurrentIndex(-1);
    restart();
}

void GuideSearch::restart()
{
    button_->setText(kFind);
}

// A value of blanks alone counts as empty, which also keeps start() from building a pattern that
// matches every non-null text.
void GuideSearch::click(db::DataSet& list)
{
    if (fields_->currentIndex() < 0 || value_->text().trimmed().isEmpty() || !list.active()) return;
    if (button_->text() != kFind) step(list);
    else start(list);
}

void GuideSearch::finish(const QString& message)
{
    button_->setText(kFind);
    hits_->close();
    ui::ShowInfo(message);
}

// The hits cursor already points at the row to show, so the list is moved first and the cursor
// after it. With three hits, start() shows the first, two clicks here show the others, and the
// fourth click reports the end.
void GuideSearch::step(db::DataSet& list)
{
    if (!hits_->active() || hits_->eof()) {
        finish(kFinished);
        return;
    }
    try {
        ui::WaitCursor wait;
        button_->setText(kFindNext);
        db::LocateOptions byKey;
        byKey.skipAhead = true; // the rows above a hit far down are read when the user goes there
        list.locate(QStringLiteral("ID"), hits_->field(QStringLiteral("ID")).value(), byKey);
        hits_->next();
    } catch (const std::exception&) {
        // finish() closes the hits and resets the caption, so the next click begins a new search.
        finish(kFinished);
    }
}

void GuideSearch::start(db::DataSet& list)
{
    hits_->close();
    hits_->setSelectSql({});
    bool empty = false;
    try {
        ui::WaitCursor wait;
        const QString fieldName = fields_->currentData().toString();
        const db::FieldInfo& f = list.fieldInfo(fieldName);
        const std::optional<SearchCondition> condition = searchCondition(kind_, list, f);
        // A field without a rule and a text that is no date both leave through the catch below.
        if (!condition) throw db::DbError(QStringLiteral("Поле %1 не участвует в поиске").arg(fieldName));
        const QString text = value_->text().trimmed();
        hits_->setSelectSql(selectWithCondition(list.selectSql(), condition->predicate));
        // The list's own parameters (the mode switch, the working date ...) as the list has them.
        static const QRegularExpression paramRe(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
        // The names are taken from the list's own select, not from the extended one, so the
        // search's own parameters are not looked up in the list.
        for (auto it = paramRe.globalMatch(list.selectSql()); it.hasNext();) {
            const QString p = it.next().captured(1);
            const QVariant v = list.param(p);
            if (v.isValid()) hits_->setParam(p, v);
        }
        // These two get a value from the session when the list has none: p is 0 in the full mode
        // and 1 otherwise, pDate is the working date.
        const core::Session& s = core::session();
        if (!list.param(QStringLiteral("p")).isValid())
            hits_->setParam(QStringLiteral("p"), s.work.guideMode == core::GuideMode::Full ? 0 : 1);
        if (!list.param(QStringLiteral("pDate")).isValid()) hits_->setParam(QStringLiteral("pDate"), s.work.WorkingDate);
        if (condition->date) {
            const std::optional<QDate> d = typedDate(text);
            if (!d) throw db::DbError(QStringLiteral("Не дата: %1").arg(text));
            hits_->setParam(QStringLiteral("pp1"), d->day());
            hits_->setParam(QStringLiteral("pp2"), d->month());
            hits_->setParam(QStringLiteral("pp3"), d->year());
        } else {
            hits_->setParam(QStringLiteral("ppp1"), containsPattern(text));
        }
        hits_->open();
        hits_->first();
        empty = hits_->isEmpty();
        if (!empty) {
            list.locate(QStringLiteral("ID"), hits_->field(QStringLiteral("ID")).value());
            button_->setText(kFindNext);
            // Moves on past the hit just shown, as step() expects. After a single hit this reaches
            // the end, and the next click reports that the search is finished.
            hits_->next();
        }
    } catch (const std::exception&) {
        finish(kFinished);
        return;
    }
    // Reported after the try block, when the wait cursor object is already gone. The caption still
    // reads kFind, because start() is entered only in that state.
    if (empty) {
        hits_->close();
        ui::ShowInfo(kNoHits);
    }
}

} // namespace land::reference
