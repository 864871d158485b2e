#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace land::db { class DataSet; class Transaction; }
namespace land::ui { class CheckedComboBox; }

namespace land::forms {

// How the typed value of a search field is compared with the field.
enum class SearchKind {
    TextAnywhere,      // upper(expr) like upper('%text%'): anywhere, without regard to case
    TextFromStart,     // upper(expr) like upper('text%'): from the start, without regard to case
    TextCaseSensitive, // expr like '%text%': anywhere, with regard to case (INN, OGRN, cadastral numbers)
    Date,              // day, month and year of expr equal those of the typed date
    Integer,           // expr equals the typed whole number
};

// One sort item: its caption and the 1-based position of its column in the list's select.
struct SortItem {
    QString caption;
    int position = 0;
};

// One search field: its caption, the expression compared (a column or an expression of the
// list's own select, never user text) and how it is compared.
struct SearchField {
    QString caption;
    QString expression;
    SearchKind kind = SearchKind::TextAnywhere;
    QString notFoundMessage; // empty: the list's
};

// What one list searches and sorts by. Every text of a box is a parameter here.
struct ListSearchSpec {
    // The list's statement: columns, tables, joins and its own conditions, no order clause;
    // the search appends its field condition and the order clause to it. `findSelect`, when
    // given, is the same statement with the columns the search needs (it must keep `idField`).
    QString baseSelect;
    QString findSelect;
    QString conditionPrefix = QStringLiteral(" and ");   // " where " for a list without conditions
    QString orderPrefix = QStringLiteral("Order by ");   // " Order by " where the list wants the blank
    QString idField = QStringLiteral("ID");              // hits are located in the list by it

    std::vector<SortItem> sortItems;   // none: no sort controls
    std::vector<SearchField> fields;   // none: no search controls

    QString notFoundMessage;           // "Документов с такими данными не найдено"
    QString badDateMessage = QStringLiteral("Вы неправильно ввели дату");
    QString badNumberMessage = QStringLiteral("Вы неправильно ввели период");
    QString endMessage = QStringLiteral("Поиск завершен");

    // No statement: the typed text is located in the loaded list by the field (its
    // `expression` is then a field name), from the start and without regard to case.
    bool searchLoadedList = false;
    // Lists that keep their form's window where it is (the guides) show only the wait cursor.
    bool keepOnTop = true;
};

// What the owning form does around the tools.
struct ListSearchHooks {
    // The form's save prompt, counting every edited list; false (or db::Abort) ends the operation.
    std::function<bool()> saveQuery;
    // Binds the list's own parameters (pDate, the record parameter 0, the district) on the main
    // list before the sorted reopen and on the search dataset before a search.
    std::function<void(db::DataSet&)> bindParams;
    // Reopens the main list on `selectSql` (the base statement with the order clause). Empty:
    // set the statement, close, bindParams, open.
    std::function<void(const QString& selectSql)> reopen;
    // After the sorted reopen ("Показать все записи" disabled, the district button...).
    std::function<void()> afterSort;
    // True while the main list is restricted to one record; the search then first widens it
    // through `widen` (a search over one record would report a false "not found").
    std::function<bool()> restricted;
    std::function<void()> widen;
    // After each hit is shown (detail lists reopened, status recoloured).
    std::function<void()> afterStep;
};

// The panel above a list's grid: sort by the ticked columns of a checked combo box, and a
// field search that steps from hit to hit ("Найти", then "Найти следующее"). Both work on the
// server: the sort reopens the list with an order clause by column positions, the search runs
// one statement on the same tables and moves the list's cursor to each hit by its ID.
// Control names follow the list's prefix: l<P>Order, cb<P>Order, b<P>Order, l<P>Find,
// cb<P>Find, l<P>FindValue, ed<P>Find, b<P>Find.
class ListSortSearch : public QWidget {
    Q_OBJECT
public:
    ListSortSearch(const QString& prefix, db::Transaction& transaction, QWidget* parent = nullptr);
    ~ListSortSearch() override;

    void setSpec(ListSearchSpec spec);
    const ListSearchSpec& spec() const { return spec_; }
    ListSearchHooks hooks;
    // The list the tools work on.
    void setList(db::DataSet* list) { list_ = list; }
    db::DataSet* list() const { return list_; }

    ui::CheckedComboBox* orderBox() const { return cbOrder_; }
    QToolButton* orderButton() const { return bOrder_; }
    QComboBox* findBox() const { return cbFind_; }
    QLineEdit* findEdit() const { return edFind_; }
    QPushButton* findButton() const { return bFind_; }
    // The search statement and its hits (`dstFind`); never edited.
    db::DataSet& findDataSet() const { return *dstFind_; }

    // "Order by 2 , 5 " for the ticked items 2 and 5 (their positions); "" when none is ticked.
    QString orderClause() const;
    static QString orderClause(const QString& prefix, const std::vector<int>& positions);
    // The condition of a field (with the list's prefix) and its parameters' values for the
    // typed text; nullopt with `error` set when the text does not fit the field's kind.
    struct Condition {
        QString sql;
        std::vector<std::pair<QString, QVariant>> params;
    };
    std::optional<Condition> condition(const SearchField& field, const QString& text, QString* error) const;
    // A typed date: day.month.year with or without leading zeros, or the system's short format.
    static QDate readDate(const QString& text);
    // The text with "\", "%" and "_" escaped for "like ... escape '\'".
    static QString escapeLike(const QString& text);

    // The sort button and the search button, as a click runs them.
    void sort();
    void search();
    // Untick every item, no field, empty text, caption "Найти", search dataset closed.
    void reset();
    bool stepping() const; // caption "Найти следующее"

private:
    void setStepping(bool on);
    void step();
    void startSearch();
    void showHit();
    void endSearch(bool tellEnd);
    void locateLoaded(const SearchField& field, const QString& text);

    ListSearchSpec spec_;
    db::DataSet* list_ = nullptr;
    std::unique_ptr<db::DataSet> dstFind_;
    QLabel* lOrder_;
    ui::CheckedComboBox* cbOrder_;
    QToolButton* bOrder_;
    QLabel* lFind_;
    QComboBox* cbFind_;
    QLabel* lFindValue_;
    QLineEdit* edFind_;
    QPushButton* bFind_;
};

} // namespace land::forms
