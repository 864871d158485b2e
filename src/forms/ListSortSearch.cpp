/*
 * Sorts a list by the checked columns and searches it, moving the list's cursor from one hit to
 * the next. Sorting appends an order clause to the base select and reopens the list. Searching
 * runs a second query in dstFind_ and uses each row's identifier to locate the same record in the
 * list. The find button's caption holds the stepping state: a first click starts a query, later
 * clicks walk its rows, and a changed field or text starts over. The spec supplies the SQL pieces
 * and messages, and the hooks let the owner save edits, bind parameters or reopen the list itself.
 */
#include "ListSortSearch.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/CheckedComboBox.h"
#include "platform/ui/Messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace land::forms {
namespace {

const QString kFind = QStringLiteral("Найти");
const QString kFindNext = QStringLiteral("Найти следующее");

// The wait cursor, and the form raised above other windows where the list wants it.
class Busy {
public:
    // Exactly one of the two scopes is filled, and it lasts until release() or the end of the
    // block.
    Busy(QWidget* form, bool onTop)
    {
        if (onTop)
            scope_.emplace(form);
        else
            cursor_.emplace();
    }
    // Ends the busy state early, before a message box opens. Resetting an empty optional does
    // nothing, so the destructor may follow.
    void release()
    {
        scope_.reset();
        cursor_.reset();
    }

private:
    std::optional<ui::BusyScope> scope_;
    std::optional<ui::WaitCursor> cursor_;
};

// A missing hook counts as consent. An Abort thrown by the hook counts as a refusal, while other
// exceptions pass on to the caller.
bool askSaveQuery(const std::function<bool()>& saveQuery)
{
    if (!saveQuery) return true;
    try {
        return saveQuery();
    } catch (const db::Abort&) {
        return false;
    }
}

// Puts a line break between two SQL pieces only when neither side brings white space. Without it
// "from t" and "order by 1" would fuse into "from torder by 1".
QString joined(const QString& base, const QString& tail)
{
    if (tail.isEmpty() || base.isEmpty() || base.back().isSpace() || tail.front().isSpace()) return base + tail;
    return base + QLatin1Char('\n') + tail;
}

} // namespace

// The prefix goes into the object names, so "Doc" gives pnDocSearch, cbDocFind and so on, and
// several panels on one form stay distinguishable.
ListSortSearch::ListSortSearch(const QString& prefix, db::Transaction& transaction, QWidget* parent)
    : QWidget(parent),
      dstFind_(std::make_unique<db::DataSet>(transaction, QStringLiteral("dstFind"))),
      lOrder_(new QLabel(QStringLiteral("Упорядочить по полю"), this)),
      cbOrder_(new ui::CheckedComboBox(this)),
      bOrder_(new QToolButton(this)),
      lFind_(new QLabel(QStringLiteral("Поиск по полю"), this)),
      cbFind_(new QComboBox(this)),
      lFindValue_(new QLabel(QStringLiteral("Значение"), this)),
      edFind_(new QLineEdit(this)),
      bFind_(new QPushButton(kFind, this))
{
    setObjectName(QStringLiteral("pn%1Search").arg(prefix));
    lOrder_->setObjectName(QStringLiteral("l%1Order").arg(prefix));
    cbOrder_->setObjectName(QStringLiteral("cb%1Order").arg(prefix));
    bOrder_->setObjectName(QStringLiteral("b%1Order").arg(prefix));
    lFind_->setObjectName(QStringLiteral("l%1Find").arg(prefix));
    cbFind_->setObjectName(QStringLiteral("cb%1Find").arg(prefix));
    lFindValue_->setObjectName(QStringLiteral("l%1FindValue").arg(prefix));
    edFind_->setObjectName(QStringLiteral("ed%1Find").arg(prefix));
    edFind_->setMinimumWidth(160); // room for a name or a date as typed
    bFind_->setObjectName(QStringLiteral("b%1Find").arg(prefix));

    bOrder_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    bOrder_->setToolTip(QStringLiteral("Упорядочить"));
    cbOrder_->setMinimumWidth(160);
    cbFind_->setEditable(false);
    cbFind_->setMinimumWidth(140);
    bFind_->setAutoDefault(false);
    // The caption becomes "Найти следующее" while stepping: one width for both keeps the form still.
    bFind_->setText(kFindNext);
    bFind_->setFixedWidth(bFind_->sizeHint().width());
    bFind_->setText(kFind);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{lOrder_, cbOrder_, bOrder_, lFind_, cbFind_, lFindValue_, edFind_, bFind_})
        row->addWidget(w);
    row->addStretch(1);

    connect(bOrder_, &QToolButton::clicked, this, [this] { ui::guarded([this] { sort(); }); });
    connect(bFind_, &QPushButton::clicked, this, [this] { ui::guarded([this] { search(); }); });
    // Another field or another text starts a new search at the next click.
    connect(cbFind_, &QComboBox::currentIndexChanged, this, [this] { setStepping(false); });
    connect(edFind_, &QLineEdit::textChanged, this, [this] { setStepping(false); });
}

// Defined here, where DataSet.h has made the type complete for the unique_ptr that deletes it.
ListSortSearch::~ListSortSearch() = default;

void ListSortSearch::setSpec(ListSearchSpec spec)
{
    spec_ = std::move(spec);
    QStringList items;
    for (const SortItem& s : spec_.sortItems) items << s.caption;
    // The items keep the order of spec_.sortItems, because orderClause() uses a checked index
    // directly as an index into that vector.
    cbOrder_->setItems(items);
    const QSignalBlocker block(cbFind_);
    cbFind_->clear();
    for (const SearchField& f : spec_.fields) cbFind_->addItem(f.caption);
    // Adding the first item to an empty combo box selects it, so the selection is taken back: no
    // field is chosen until the user picks one.
    cbFind_->setCurrentIndex(-1);
    const bool sorts = !spec_.sortItems.empty();
    const bool searches = !spec_.fields.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{lOrder_, cbOrder_, bOrder_}) w->setVisible(sorts);
    for (QWidget* w : std::initializer_list<QWidget*>{lFind_, cbFind_, lFindValue_, edFind_, bFind_}) w->setVisible(searches);
}

// Builds the clause from select column numbers, the first being the main sort key. Prefix "order
// by " with positions 3 and 1 gives "order by 3 , 1 ". No positions give an empty text, without
// the prefix.
QString ListSortSearch::orderClause(const QString& prefix, const std::vector<int>& positions)
{
    if (positions.empty()) return {};
    QString clause = prefix;
    for (size_t i = 0; i < positions.size(); ++i)
        clause += (i == 0 ? QStringLiteral("%1 ") : QStringLiteral(", %1 ")).arg(positions[i]);
    return clause;
}

QString ListSortSearch::orderClause() const
{
    std::vector<int> positions;
    for (int index : cbOrder_->checkedIndexes())
        if (index >= 0 && index < static_cast<int>(spec_.sortItems.size()))
            positions.push_back(spec_.sortItems[static_cast<size_t>(index)].position);
    return orderClause(spec_.orderPrefix, positions);
}

// Makes the typed text literal inside a like pattern. The backslash is escaped too, since the
// conditions declare it as the escape character: a_b becomes a\_b.
QString ListSortSearch::escapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Tries day.month.year with four and then two digits, then the system's short format. The result
// is an invalid date when none fits, and condition() turns that into a message. Qt reads a
// two-digit year as 19yy, so 5.3.24 is first 1924 and becomes 2024, while 5.3.75 stays 1975.
QDate ListSortSearch::readDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& format : {QStringLiteral("d.M.yyyy"), QStringLiteral("d.M.yy")}) {
        QDate d = QDate::fromString(t, format);
        if (d.isValid()) {
            // Two-digit years belong to this century and the last one, as the short format reads them.
            if (format.endsWith(QLatin1String(".yy")) && d.year() < 1950) d = d.addYears(100);
            return d;
        }
    }
    return QLocale::system().toDate(t, QLocale::ShortFormat);
}

// Turns a field and the typed text into an SQL fragment plus its parameters. The text travels only
// as a parameter value, never inside the SQL. Returns nullopt, with the message in error, when a
// date or number cannot be read.
std::optional<ListSortSearch::Condition> ListSortSearch::condition(const SearchField& field, const QString& text,
                                                                   QString* error) const
{
    const QString value = text.trimmed();
    const QString& prefix = spec_.conditionPrefix;
    const QString& e = field.expression;
    Condition c;
    switch (field.kind) {
    case SearchKind::TextAnywhere:
        c.sql = QStringLiteral("%1upper(%2) like upper(:ppp1) escape '\\'").arg(prefix, e);
        // For the text 50% the escaped value is 50\%, and the pattern becomes %50\%%: the outer
        // signs are wildcards, the inner one is literal.
        c.params.emplace_back(QStringLiteral("ppp1"), QStringLiteral("%%1%").arg(escapeLike(value)));
        break;
    case SearchKind::TextFromStart:
        c.sql = QStringLiteral("%1upper(%2) like upper(:ppp1) escape '\\'").arg(prefix, e);
        c.params.emplace_back(QStringLiteral("ppp1"), QStringLiteral("%1%").arg(escapeLike(value)));
        break;
    case SearchKind::TextCaseSensitive:
        c.sql = QStringLiteral("%1%2 like :ppp1 escape '\\'").arg(prefix, e);
        c.params.emplace_back(QStringLiteral("ppp1"), QStringLiteral("%%1%").arg(escapeLike(value)));
        break;
    case SearchKind::Date: {
        const QDate d = readDate(value);
        if (!d.isValid()) {
            if (error) *error = spec_.badDateMessage;
            return std::nullopt;
        }
        // Day, month and year are compared separately, so a time of day stored in the column does
        // not prevent a match.
        c.sql = QStringLiteral("%1(extract(day from %2) = :pp1 and extract(month from %2) = :pp2 "
                               "and extract(year from %2) = :pp3)").arg(prefix, e);
        c.params.emplace_back(QStringLiteral("pp1"), d.day());
        c.params.emplace_back(QStringLiteral("pp2"), d.month());
        c.params.emplace_back(QStringLiteral("pp3"), d.year());
        break;
    }
    case SearchKind::Integer: {
        bool ok = false;
        // The whole text must be an integer within 64 bits; 12a and 1.5 are refused.
        const qlonglong n = value.toLongLong(&ok);
        if (!ok) {
            if (error) *error = spec_.badNumberMessage;
            return std::nullopt;
        }
        c.sql = QStringLiteral("%1%2 = :pp1").arg(prefix, e);
        c.params.emplace_back(QStringLiteral("pp1"), n);
        break;
    }
    }
    return c;
}

// The caption is the only record of the state, so it must be changed through setStepping() alone.
bool ListSortSearch::stepping() const { return bFind_->text() == kFindNext; }

void ListSortSearch::setStepping(bool on) { bFind_->setText(on ? kFindNext : kFind); }

void ListSortSearch::reset()
{
    cbOrder_->uncheckAll();
    cbFind_->setCurrentIndex(-1);
    edFind_->clear();
    // Clearing the controls raises change signals only if they held something, so the state is
    // also set explicitly.
    setStepping(false);
    dstFind_->close();
}

// Always starts from baseSelect, so a new order replaces the previous one instead of adding to it.
// With nothing checked the list stays as it is and afterSort is not called.
void ListSortSearch::sort()
{
    if (!askSaveQuery(hooks.saveQuery)) return;
    Busy busy(window(), spec_.keepOnTop);
    const QString order = orderClause();
    if (order.isEmpty() || !list_) return;
    const QString sql = joined(spec_.baseSelect, order);
    if (hooks.reopen) {
        // The owner's reopen hook takes over the whole reopening, parameters included; bindParams
        // is called only on the other branch.
        hooks.reopen(sql);
    } else {
        list_->setSelectSql(sql);
        list_->close();
        if (hooks.bindParams) hooks.bindParams(*list_);
        list_->open();
    }
    if (hooks.afterSort) hooks.afterSort();
}

// Decides between starting a search and taking the next step. Any failure ends the stepping and
// closes dstFind_, so the next click begins a fresh query.
void ListSortSearch::search()
{
    if (!askSaveQuery(hooks.saveQuery)) return;
    Busy busy(window(), spec_.keepOnTop);
    const int index = cbFind_->currentIndex();
    if (index < 0 || index >= static_cast<int>(spec_.fields.size()) || edFind_->text().trimmed().isEmpty() || !list_)
        return;
    try {
        if (stepping()) {
            // showHit() has already moved past the row it showed, so eof here means the last hit
            // was seen. With two hits, the third click reports the end.
            if (dstFind_->eof()) {
                busy.release();
                endSearch(true);
            } else {
                showHit();
            }
            return;
        }
        startSearch();
    } catch (const db::Abort&) {
        endSearch(false);
    } catch (const db::ValueRefused& e) {
        // A text the column cannot hold finds nothing: said before anything reaches the server.
        busy.release();
        endSearch(false);
        ui::ShowError(QStringLiteral("Текст поиска не помещается в поле «%1»: %2")
                          .arg(spec_.fields[static_cast<size_t>(index)].caption, e.reason()));
    } catch (const db::DbError& e) {
        // A failing statement is a failure, not the end of the hits; the server's own text
        // stays out of the message.
        busy.release();
        endSearch(false);
        ui::ShowError(QStringLiteral("Поиск не выполнен!\n") + db::userReason(e));
    }
}

// Reached only when not stepping. Either locates in the loaded rows or opens the query and shows
// its first hit.
void ListSortSearch::startSearch()
{
    const SearchField& field = spec_.fields[static_cast<size_t>(cbFind_->currentIndex())];
    const QString text = edFind_->text();
    if (spec_.searchLoadedList) {
        locateLoaded(field, text);
        return;
    }
    QString error;
    const std::optional<Condition> c = condition(field, text, &error);
    if (!c) {
        ui::ShowInfo(error);
        return;
    }
    // The list is widened only after the text has proved readable, so a mistyped date leaves its
    // restriction alone. It comes before the query because hits are located in this list.
    if (hooks.restricted && hooks.widen && hooks.restricted()) hooks.widen();
    dstFind_->close();
    const QString base = spec_.findSelect.isEmpty() ? spec_.baseSelect : spec_.findSelect;
    // The condition must precede the order clause. The hits follow the columns checked now, even
    // if the list was not sorted by them yet.
    dstFind_->setSelectSql(joined(joined(base, c->sql), orderClause()));
    // The owner fills the parameters of the base select first; the search's own values are added
    // after it.
    if (hooks.bindParams) hooks.bindParams(*dstFind_);
    for (const auto& [name, value] : c->params) dstFind_->setParam(name, value);
    dstFind_->open();
    if (dstFind_->isEmpty()) {
        dstFind_->close();
        ui::ShowInfo(field.notFoundMessage.isEmpty() ? spec_.notFoundMessage : field.notFoundMessage);
        return;
    }
    showHit();
}

// Both data sets must contain idField. The identifier is read before next(), which prepares the
// eof test of the following click.
void ListSortSearch::showHit()
{
    setStepping(true);
    db::LocateOptions byKey;
    byKey.skipAhead = true; // the rows above a hit far down are read when the user goes there
    list_->locate(spec_.idField, dstFind_->field(spec_.idField).value(), byKey);
    dstFind_->next();
    if (hooks.afterStep) hooks.afterStep();
}

void ListSortSearch::endSearch(bool tellEnd)
{
    setStepping(false);
    if (tellEnd) ui::ShowInfo(spec_.endMessage);
    dstFind_->close();
}

// Here the field's expression serves as a column name for locate(), not as SQL. Stepping stays
// off, so a repeated click runs the same locate again.
void ListSortSearch::locateLoaded(const SearchField& field, const QString& text)
{
    db::LocateOptions o;
    o.caseInsensitive = true;
    o.partialKey = true;
    if (!list_->locate(field.expression, text.trimmed(), o))
        ui::ShowInfo(field.notFoundMessage.isEmpty() ? spec_.notFoundMessage : field.notFoundMessage);
}

} // namespace land::forms
