#pragma once

#include "platform/db/DataSet.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ModalForm.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace land::core { class StatusMenu; }
namespace land::ui { class DbNavigator; class DbStatusLabel; }

namespace land::forms {

class ListSortSearch;

// Which rows of the districts a list shows.
enum class DistrictFilter {
    Visibility,  // the user's district, the region and rows without one (:pLocal_Prefix, :pRegion)
    ZeroMeansAll, // (:pLocal_Prefix = 0) or (LOCAL_PREFIX = :pLocal_Prefix): the card chooses
    None,
};

// A table whose live rows keep a synchronised row from being deleted outright.
struct Dependant {
    QString table;
    QString keyColumn;
};

// What one list of a card is: every name comes from the card's own code, never from the user.
struct CardListSpec {
    QString dataSetName;        // dstDoc
    QString table;              // the registry table written: T_PERSON_DOC
    QString logObject;          // access object of its log rows; empty: table
    QString requestTable;       // TABLE_NAME of its status requests; empty: table
    QString historyTable;       // table of its history; empty: table
    // The select: its columns (ID among them), tables and its own conditions in the order
    // validity at :pDate, record filter (or parent key), district filter, IDENTIFY <> 3; no
    // order clause. The refresh is the same restricted to the row's :ID.
    QString select;
    QString refreshSelect;
    QString recordParam;        // main lists: pDoc_ID (0 = every row)
    QString parentParam;        // detail lists: the parameter bound to the parent's ID
    QString parentKeyColumn;    // detail lists: the column a new row takes the parent's ID into
    DistrictFilter district = DistrictFilter::Visibility;
    QStringList selectRights;   // checked in order with the select right; the first missing one cancels
    QStringList insertColumns;  // every column a new row writes, ID first
    QStringList editableColumns; // the columns a save writes: what the user may change
    QString generator;          // G_PERSON_DOC
    QString statusProcedure;    // PR_CHANGE_STATUS_PERSON_DOC
    QString statusResult;       // VID
    QString archiveQuestion;    // the status menu's archive question; empty: the common one
    std::vector<Dependant> dependants;
    bool showMarker = true;

    QString logObjectName() const { return logObject.isEmpty() ? table : logObject; }
    QString requestTableName() const { return requestTable.isEmpty() ? table : requestTable; }
    QString historyTableName() const { return historyTable.isEmpty() ? table : historyTable; }
};

// The statements a list's rights install, built from its columns.
QString cardInsertSql(const CardListSpec& spec);
// Writes only the editable columns, moves IDENTIFY 1 -> 2 on the server and touches only a
// row still in status 0 or 1 (a row confirmed meanwhile elsewhere is not reverted).
QString cardModifySql(const CardListSpec& spec);
// Only a row never synchronised is deleted physically.
QString cardDeleteSql(const CardListSpec& spec);

class RecordCard;

// One list of a card: its dataset, its data source and its edit marker.
class CardList {
public:
    CardList(RecordCard& card, CardListSpec spec, CardList* parent);
    CardList(const CardList&) = delete;
    CardList& operator=(const CardList&) = delete;

    const CardListSpec& spec() const { return spec_; }
    db::DataSet& dataSet() { return *dataSet_; }
    ui::DataSource& source() { return *source_; }
    CardList* parent() const { return parent_; }
    QLabel* marker = nullptr; // "СОХРАНИТЬ ЗАПИСЬ Ctrl+S !!!"; may stay null
    void showMarker(bool on);

private:
    CardListSpec spec_;
    CardList* parent_;
    std::unique_ptr<db::DataSet> dataSet_;
    std::unique_ptr<ui::DataSource> source_;
};

// A record card: a modal singleton form over one registry table's main list and the detail
// lists that hang on its rows. The card lists, adds, edits, saves, deletes (archiving a
// confirmed row, deleting a row never synchronised, marking a synchronised one), confirms
// and archives through its status menu, and offers its typed rows for saving before anything
// leaves them. A card builds its widgets, adds its lists and overrides the hooks it needs.
class RecordCard : public ui::ModalForm {
    Q_OBJECT
public:
    RecordCard(const QString& prefix, QWidget* parent = nullptr);
    ~RecordCard() override;

    // Entry: false at once when the card is shown; false when the select right is missing
    // (silently) or the card is left without OK. With OK, id := the current row's ID of the
    // main list, or -1 when the list is empty.
    bool run(double& id, bool showOK);
    // The rights-gated reopen of a list on one identifier (0: every row); false when a select
    // right is missing (the list stays closed).
    bool loadList(CardList& list, double id);
    // Reopen of the main list on every row after a sort, a delete or a status change.
    void reloadAll(qint64 locateId = 0);
    // The search callback: the main list on one record.
    void showFound(double id);
    // "Данные были изменены! Сохранить?": false when the asking operation must stop.
    bool saveQuery(const db::DataSet* except);
    // "Показать все записи".
    void showAll();

    CardList& mainList() { return *lists_.front(); }
    const std::vector<std::unique_ptr<CardList>>& lists() const { return lists_; }
    CardList* listOf(const db::DataSet* dataSet) const;
    CardList* listOf(const ui::DataSource* source) const;

    ui::DataSetActions& actions() { return *actions_; }
    core::StatusMenu& statusMenu() { return *PopupMenuStatus; }
    ListSortSearch& searchPanel() { return *panel_; }
    db::DataSet& statusList() { return *dstStatus_; }

    QPushButton* bOK;
    QPushButton* bCancel;
    QPushButton* bAll;      // "Показать все записи"
    QPushButton* Button1;   // "Расширенный поиск"
    ui::DbNavigator* navigator;
    ui::DbStatusLabel* dbtStatus;
    core::StatusMenu* PopupMenuStatus;

protected:
    // Adds a list; the first is the main list. Its dataset gets the card's handlers and a
    // lookup field lpStatus on the status list.
    CardList& addList(CardListSpec spec, CardList* parent = nullptr);
    // Call once the lists and widgets are in place: the search panel, the status menu, keys.
    void finishSetUp();

    // Hooks. The district of a list (ZeroMeansAll: the card's choice, 0 = all).
    virtual int listDistrict(CardList& list);
    // The ownership message when the user may not change rows of this list; empty: allowed.
    virtual QString ownershipRefusal(CardList& list);
    // After the main list moved to another row (detail lists reopened here).
    virtual void afterMainScroll() {}
    // After a reopen of the main list on every row.
    virtual void afterReloadAll() {}
    // Before the card is shown, with the entry's identifier (detail identifiers located here).
    virtual void beforeShow() {}

    // Binds pDate, the record or parent parameter and the district parameters.
    void bindList(CardList& list, db::DataSet& target, double id);

private:
    void wire(CardList& list);
    void onNewRecord(CardList& list);
    void beforePost(CardList& list);
    void deleteRow(CardList& list);
    void insertRow(CardList& list);
    void editRow(CardList& list);
    void postRow(CardList& list);
    bool closeQueryImpl();
    void closeAll();
    void commit();
    bool parentAllowsChanges(CardList& list);
    struct ServerState { int status; int identify; };
    ServerState lockRow(CardList& list, qint64 id);
    void refuse(CardList& list);
    CardList& targetList(ui::DataSource& source);

    QString prefix_;
    std::vector<std::unique_ptr<CardList>> lists_;
    std::unique_ptr<db::DataSet> dstStatus_;
    ui::DataSetActions* actions_;
    ListSortSearch* panel_;
};

} // namespace land::forms
