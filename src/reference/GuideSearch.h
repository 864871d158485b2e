#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace land::db { class DataSet; struct FieldInfo; }

namespace land::reference {

// Which table of search rules a guide follows.
enum class GuideKind { Flat, Tree };

// The condition that the chosen field adds to a list's select: a predicate on the list's own
// columns, with the typed value always in parameters (":ppp1" for texts, ":pp1".. ":pp3" for
// the day, month and year of a date).
struct SearchCondition {
    QString predicate;
    bool date = false;
};

// The condition for a field of a list, or none when the field cannot be searched.
std::optional<SearchCondition> searchCondition(GuideKind kind, const db::DataSet& list, const db::FieldInfo& field);

// The list's select with the predicate added to each branch of a union (or to the whole
// statement): "and" when the branch has a WHERE clause, "where" when it has none, before a
// closing ORDER BY.
QString selectWithCondition(const QString& select, const QString& predicate);

// The LIKE pattern that finds the typed text anywhere, with "%", "_" and the escape character
// taken literally.
QString containsPattern(const QString& typed);

// A typed date: day.month.year, as the program shows dates.
std::optional<QDate> typedDate(const QString& typed);

// The field search of a guide: the field box, the value, the "Найти" / "Найти следующее"
// button and the hits list. The guide's list is positioned on each hit by its "ID".
class GuideSearch {
public:
    GuideSearch(GuideKind kind, QWidget* form, QComboBox* fields, QLineEdit* value, QPushButton* button);
    ~GuideSearch();
    GuideSearch(const GuideSearch&) = delete;
    GuideSearch& operator=(const GuideSearch&) = delete;

    // Offers the list's searchable fields and starts afresh.
    void prepare(db::DataSet& list);
    // Back to "Найти" (the field or the value changed).
    void restart();
    // One click of the button.
    void click(db::DataSet& list);
    db::DataSet& hits() { return *hits_; }

private:
    void start(db::DataSet& list);
    void step(db::DataSet& list);
    void finish(const QString& message);

    GuideKind kind_;
    QPointer<QWidget> form_;
    QPointer<QComboBox> fields_;
    QPointer<QLineEdit> value_;
    QPointer<QPushButton> button_;
    std::unique_ptr<db::DataSet> hits_;
};

} // namespace land::reference
