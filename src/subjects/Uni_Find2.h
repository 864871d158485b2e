#pragma once

#include "platform/ui/ModalForm.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace land::db { class DataSet; }
namespace land::ui { class DataSource; class DbGrid; }

namespace land::subjects {

// The searches of the extended search, one per kind of list that opens it.
enum class TFindMode {
    fmPerson = 1,      // the natural persons card
    fmEnterprise,      // the legal entities card
    fmObject,          // the objects card
    fmDoc,             // the person documents card
    fmDocResolution,   // the basis documents card
    fmRight,           // the rights card
    fmPersonGuide,     // the data module's persons in the flat guide
    fmEnterpriseGuide, // the data module's legal entities in the flat guide
};

enum class FindRowKind {
    Text,        // anywhere in the column, regardless of case
    TextAsTyped, // anywhere in the column, with regard to case (INN, OGRN, cadastral number)
    Date,        // day, month and year
    Period,      // a whole number, equal
    FullName,    // surname, given name and patronymic typed in one row
};

struct FindRowSpec {
    QString label;  // when the caller's list gives its field no caption
    QString column; // a column or an expression of the mode's statement
    FindRowKind kind = FindRowKind::Text;
    int param = 0;  // the number in the parameter's name; 0: the row's own number
    // The caller's field the row searches, whose caption labels it; empty: the column's own
    // name (per.FAMILY: FAMILY).
    QString callerField = {};
};

// The label of a row for a caller's list: the caption the list shows for the row's field.
QString findRowLabel(const FindRowSpec& row, db::DataSet& caller);

struct FindColumnSpec {
    QString caption;
    QString field;
};

// One mode as data: its statement, its rows and the grid of its hits.
struct FindModeSpec {
    TFindMode mode;
    QString select; // ends in a where clause, so the rows' conditions append with " and "
    std::vector<std::pair<QString, QVariant>> fixedParams; // besides pDate and the district
    bool districtVisibility = false; // binds pLocal_Prefix (the user's district) and pRegion
    std::vector<FindRowSpec> rows;
    int districtRow = 0; // 1-based row prefilled with the user's district name; 0 none
    std::vector<FindColumnSpec> columns;
    int columnWidth = 120;
};

const FindModeSpec& findModeSpec(TFindMode mode);
// The mode for a caller's list: by its name, and for the persons and legal entities by its
// number of fields (the cards' lists carry more than the data module's).
TFindMode findModeFor(const db::DataSet& dataSet);

struct FindStatement {
    QString sql;
    std::vector<std::pair<QString, QVariant>> params; // the rows' parameters only
};
// The mode's statement with a condition for every row whose trimmed text is not empty;
// nullopt with `error` set to the message when a date or a period cannot be read.
std::optional<FindStatement> buildFindStatement(TFindMode mode, const QStringList& texts, QString* error);

// "Расширенный поиск по режимам": searches a caller's list by several fields at once and hands
// the chosen row's ID to the caller.
class TFormFind : public ui::ModalForm {
    Q_OBJECT
public:
    static constexpr int kRowCount = 11;
    // Narrows the caller's list to the found row. The search sets the wait cursor before the
    // call; the callback sets it back.
    using FoundCallback = std::function<void(double ID)>;

    explicit TFormFind(QWidget* parent = nullptr);
    ~TFormFind() override;

    void showFor(db::DataSet& DataSet, const QString& CaptionSuffix, FoundCallback found);

    void search();     // "Поиск", Ctrl+F
    void goToFound();  // "Перейти в режим", a double click on the hits
    void clearRows();  // the clear button

    TFindMode mode() const { return mode_; }
    int rowsShown() const { return rowsShown_; }
    db::DataSet* dstFind() const { return dstFind_.get(); }
    db::DataSet* callerDataSet() const { return caller_.data(); }

    void done(int result) override;

    QLabel* lbHeading;
    std::array<QWidget*, kRowCount> panels{};
    std::array<QLabel*, kRowCount> labels{};
    std::array<QLineEdit*, kRowCount> edits{};
    QPushButton* bClear;
    QPushButton* bFind;
    QPushButton* bGo;
    QPushButton* bCancel;
    QWidget* resultArea;
    ui::DbGrid* DBG;

private:
    QStringList texts() const;
    void showHits();
    void hideHits();
    void fillDistrict();

    QPointer<db::DataSet> caller_;
    FoundCallback found_;
    TFindMode mode_ = TFindMode::fmRight;
    int rowsShown_ = 0;
    std::unique_ptr<db::DataSet> dstFind_;
    ui::DataSource* source_;
};

// The form, created on first use; start-up creates it.
TFormFind& FormFind();

// Shows the search for the caller's list modally. The list is kept for the hand-over and is
// neither opened, closed nor changed here; `found` is called with the chosen row's ID.
void ShowFormFind(db::DataSet& DataSet, const QString& CaptionSuffix, TFormFind::FoundCallback found);

} // namespace land::subjects
