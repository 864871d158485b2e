#pragma once

#include "platform/ui/ModalForm.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFormLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace land::db { class DataSet; }
namespace land::ui { class DataSetActions; class DataSource; class DbGrid; class DbNavigator; class DbPickEdit; }
namespace land::forms { class ListSortSearch; class SavePrompt; }

namespace land::reference {

// What one local reference book is. Every name and statement comes from the form's own code.
struct LocalGuideSpec {
    QString prefix;       // of the sort and search controls: cb<prefix>Order, b<prefix>Find
    QString listName;     // dstSettle
    QString formName;     // fSettle
    QString caption;
    QString cardTab;
    QString listTab;
    QString gridName;     // grSettle_List
    QString table;        // the table written; its insert and update rights install the statements
    QStringList selectRights; // every table the list reads
    QString generator;    // of a new row's ID, taken unchanged
    QString select;       // columns, tables, joins and the list's own conditions; no order clause
    QString refresh;      // one row by :ID, so joined texts follow a save
    QString insertSql;
    QString modifySql;
};

// The local reference books (settlements, collective farms, unit conversions): one list on a
// card tab and a list tab, a navigator, the sort and field search panel, the red edit marker,
// the four dataset actions without an action log, pickers on read-only columns, no deletion,
// and a commit-retaining after every change. A form is a singleton shown modally.
class LocalGuideForm : public ui::ModalForm {
    Q_OBJECT
public:
    LocalGuideForm(LocalGuideSpec spec, QWidget* parent);
    ~LocalGuideForm() override;

    const LocalGuideSpec& spec() const { return spec_; }
    db::DataSet& list() const { return *list_; }
    ui::DataSource& source() const { return *source_; }
    forms::ListSortSearch& searchPanel() const { return *panel_; }
    ui::DataSetActions& actions() const { return *actions_; }

    ui::DbNavigator* navigator = nullptr;
    QTabWidget* pc = nullptr;
    QWidget* cardPage = nullptr;
    ui::DbGrid* grid = nullptr;
    QLabel* marker = nullptr; // "СОХРАНИТЬ ЗАПИСЬ Ctrl+S !!!", shown while a row is edited
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

    // A row in edit or insert asks "Данные были изменены! Сохранить?". False when the answer
    // was Cancel or the save failed; the edit then stays, so nothing typed is lost.
    bool savePending();

protected:
    // The entry's steps: -1 (form not shown) when it is shown already or the list could not be
    // opened; else the modal result, with ID set on OK to the current row's ID (-1 for an
    // empty list). ID above 0 positions the list first.
    int showList(double& ID, bool showOK);
    // Resets the panel and reopens the list on its base statement with the statements the
    // role holds; false, the list closed, when a select right is missing.
    bool openList();

    // The list's own parameters, bound on the list and on the search statement.
    virtual void bindList(db::DataSet&) {}
    virtual void beforeOpen() {}
    virtual void beforeShow() {}

    // The card's rows and the top panel, for the forms to fill.
    void addCardRow(const QString& label, QWidget* field);
    QHBoxLayout* topRow = nullptr;

    // A picker over a display field: the pick edit's button and the grid column's ellipsis
    // run `pick`; Delete, Backspace and Clear on either empty `clearFields`.
    void addPicker(ui::DbPickEdit* edit, const QString& displayField, const QStringList& clearFields,
                   std::function<void()> pick);
    // A current row.
    bool hasRow() const;
    // A current row the role may save, so a picker can write into it.
    bool rowTakesValues() const;

private:
    void layoutForm();
    void wireList();
    bool gridKey(QKeyEvent* event);
    void clearPicked(const QStringList& fields);
    void afterShow();

    LocalGuideSpec spec_;
    std::unique_ptr<db::DataSet> list_;
    std::unique_ptr<ui::DataSource> source_;
    forms::ListSortSearch* panel_ = nullptr;
    std::unique_ptr<forms::SavePrompt> prompt_;
    ui::DataSetActions* actions_ = nullptr;
    QFormLayout* cardLayout_ = nullptr;
    QHash<QString, QStringList> gridClears_;
    QHash<QString, std::function<void()>> gridPickers_;
};

} // namespace land::reference
