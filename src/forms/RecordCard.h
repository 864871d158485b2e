#pragma once

#include "Picker.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/ModalForm.h"

#include <QList>
#include <QVariantMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace land::core { class StatusMenu; }
namespace land::ui { class DbEdit; class DbGrid; class DbNavigator; class DbPickEdit; class DbStatusLabel; }

namespace land::forms {

class ListSortSearch;
struct ListSearchSpec;
class SavePrompt;

// Which rows of the districts a list shows.
enum class DistrictFilter {
    Visibility,   // the user's district, the region and rows without one (:pLocal_Prefix, :pRegion)
    ZeroMeansAll, // (:pLocal_Prefix = 0) or (LOCAL_PREFIX = :pLocal_Prefix): the card chooses
    None,
};

// A table whose live rows (status 0 to 2, not marked deleted) name a row by `keyColumn`: while
// one does, the row is not deleted, whatever its synchronisation state.
struct Dependant {
    QString table;
    QString keyColumn;
};

// What a delete of a row that is neither confirmed nor new does.
enum class DeletePolicy {
    // A synchronised row without live dependants is marked deleted in place, silently.
    CheckDependants,
    // A synchronised row is always marked deleted in place and logged as a delete.
    AlwaysTombstone,
    // Nothing is deleted: only a confirmed row goes, archived through its status procedure.
    ArchiveOnly,
};

// What follows a saved row of the list.
enum class AfterSave {
    Commit,          // hide the marker, commit
    ReopenAndLocate, // remember the ID, reopen the list, locate it, hide the marker, commit
    Reopen,          // reopen the list and locate the row, without a commit of its own
};

// What the user may do on a list. A read-only list installs no write statement at all.
struct ListActions {
    bool insert = true;
    bool edit = true;
    bool remove = true;
    static ListActions readOnly() { return {false, false, false}; }
    bool any() const { return insert || edit || remove; }
};

// The caption of a field, written once: the field's label, its grid column's title and the
// name a refused value is reported under.
struct FieldCaption {
    QString field;
    QString caption;
};

// What one list of a card is. Every name comes from the card's own code, never from the user.
struct CardListSpec {
    QString dataSetName;         // dstDoc
    QString table;               // the registry table written: T_PERSON_DOC
    QString logObject;           // access object of its log rows; empty: table
    QString requestTable;        // TABLE_NAME of its status requests; empty: table
    QString historyTable;        // table of its history; empty: table
    // The select: its columns (ID among them), tables and its own conditions in the order
    // validity at :pDate, record filter (or parent key), district filter, IDENTIFY <> 3; no
    // order clause. The refresh is the same restricted to the row's :ID.
    QString select;
    QString refreshSelect;
    QString recordParam;         // main lists: pDoc_ID (0 = every row)
    // Detail lists: the parameter bound to the parent row's `parentColumn`, and the column a
    // new row takes that value into (a document link takes the right link's RIGHT_ID).
    QString parentParam;
    QString parentKeyColumn;
    QString parentColumn = QStringLiteral("ID");
    DistrictFilter district = DistrictFilter::Visibility;
    QStringList selectRights;    // checked in order with the select right; the first missing one cancels
    QStringList executeRights;   // procedures the select calls, checked with the execute right after them
    QStringList insertColumns;   // every column a new row writes, ID first
    QStringList editableColumns; // the columns a save writes: what the user may change
    QString generator;           // G_PERSON_DOC
    QString statusProcedure;     // PR_CHANGE_STATUS_PERSON_DOC
    QString statusResult;        // VID
    bool statusMenu = true;      // the status menu opens on the list (when it has a procedure)
    // The main row's status, not the parent's, decides whether rows of this list may be added,
    // saved or deleted (a right's holders hang on a plot link but follow the right).
    bool mainStatusGates = false;

    ListActions allows;
    QList<int> deletableStatuses = {0, 1, 2};
    DeletePolicy deletePolicy = DeletePolicy::AlwaysTombstone;
    std::vector<Dependant> dependants;
    // Rows that go with a never-synchronised row when it is deleted, in the same step (an
    // object's plot links): new ones deleted, synchronised ones marked deleted. A confirmed one
    // refuses the delete, as it cannot be taken away; archived copies stay as history.
    std::vector<Dependant> removedWith;
    bool askDelete = true;       // "Удалить запись?"
    AfterSave afterSave = AfterSave::Commit;
    std::vector<std::pair<QString, QVariant>> newRowValues; // besides the bookkeeping columns
    QString requestQuestion = QStringLiteral("Продолжить?");
    QString archiveQuestion = QStringLiteral("Смена статуса необратима!\rПродолжить?");
    std::vector<FieldCaption> captions;
    QStringList hiddenFields;    // besides the bookkeeping columns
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

// A card's rule refuses an action: the action reports its failure, with `reason` when given.
// `dropEdit`: the typed row can never be saved (a confirmed row) and is dropped.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(QString reason = {}, bool dropEdit = false)
        : std::runtime_error("refused"), reason_(std::move(reason)), dropEdit_(dropEdit) {}
    const QString& reason() const { return reason_; }
    bool dropEdit() const { return dropEdit_; }

private:
    QString reason_;
    bool dropEdit_;
};

class RecordCard;

// One list of a card: its dataset, its data source, its edit marker and its place in the
// chain of lists (a detail reopens whenever its parent moves).
class CardList {
public:
    CardList(RecordCard& card, CardListSpec spec, CardList* parent);
    CardList(const CardList&) = delete;
    CardList& operator=(const CardList&) = delete;

    const CardListSpec& spec() const { return spec_; }
    db::DataSet& dataSet() { return *dataSet_; }
    ui::DataSource& source() { return *source_; }
    CardList* parent() const { return parent_; }
    const std::vector<CardList*>& children() const { return children_; }
    bool hasRow() { return dataSet_->active() && !dataSet_->isEmpty(); }
    qint64 currentId();
    // The value the list's rows hang on: the parent's `parentColumn`, or null without a row.
    QVariant parentKey();
    QLabel* marker = nullptr; // "СОХРАНИТЬ ЗАПИСЬ Ctrl+S !!!"; may stay null
    void showMarker(bool on);

private:
    friend class RecordCard;
    CardListSpec spec_;
    CardList* parent_;
    std::vector<CardList*> children_;
    std::unique_ptr<db::DataSet> dataSet_;
    std::unique_ptr<ui::DataSource> source_;
    bool inserting_ = false;
};

// The card's choices beside its lists.
struct CardOptions {
    QString prefix;                      // of the search controls: cb<prefix>Order ...
    bool searchPanel = true;             // the sort and search of the main list
    bool showAllButton = true;           // "Показать все записи"
    QString extendedSearchSuffix;        // ": Документы"; empty: no "Расширенный поиск"
    // Subjects' district ownership: the main list opens with every district, the district
    // button narrows it to the user's, and a user of a district changes only its own subjects
    // and their rows. Empty: no such scope.
    QString ownershipMessage;
};

// A record card: a modal singleton form over one registry table's main list and the lists
// that hang on its rows, in chains. The card lists, adds, edits, saves, deletes (archiving a
// confirmed row, deleting a row never synchronised, marking a synchronised one), confirms and
// archives through its status menu, and offers its typed rows for saving before anything
// leaves them. Every action ends in one outcome (done, cancelled silently, refused, failed),
// writes its log row from it and commits once. A card declares its lists, pickers and widgets
// and overrides the hooks for the rules that are its own.
class RecordCard : public ui::ModalForm {
    Q_OBJECT
public:
    RecordCard(CardOptions options, QWidget* parent = nullptr);
    ~RecordCard() override;

    // Entry: false at once when the card is shown; false when the select right is missing
    // (silently) or the card is left without OK. With OK, id := the current row's ID of the
    // main list, or -1 when the list is empty. Detail identifiers are located by locateDetails.
    bool run(double& id, bool showOK, const QList<double>& details = {});
    // The rights-gated reopen of the main list on one identifier (0: every row), the search
    // panel back at rest; false when a select right is missing (the list stays closed).
    bool openMain(double id);
    // The rights-gated reopen of any list: the main list on `id`, a detail on its parent's key.
    bool loadList(CardList& list, double id = 0);
    // The detail lists of the list's current row, reopened down the chain.
    void reopenChildren(CardList& list);
    // The search callback: the main list on one record.
    virtual void showFound(double id);
    // "Данные были изменены! Сохранить?": false when the asking operation must stop.
    bool saveQuery(const db::DataSet* except);
    // "Показать все записи" (under a district scope: every district again).
    virtual void showAll();
    // Under a district scope: the district button (narrow) and its way back.
    void showDistrict(bool narrow);

    CardList& mainList() { return *lists_.front(); }
    const std::vector<std::unique_ptr<CardList>>& lists() const { return lists_; }
    CardList* listOf(const db::DataSet* dataSet) const;
    CardList* listOf(const ui::DataSource* source) const;

    ui::DataSetActions& actions() { return *actions_; }
    core::StatusMenu& statusMenu() { return *PopupMenuStatus; }
    ListSortSearch& searchPanel() { return *panel_; }
    db::DataSet& statusList() { return *dstStatus_; }
    const CardOptions& options() const { return options_; }
    // The district the main list shows under a district scope (0: every district).
    bool narrowedToDistrict() const { return narrowed_; }
    // The picker of a list's field, and its pick as its button runs it.
    Picker* picker(CardList& list, const QString& displayField) const;
    void pick(CardList& list, const QString& displayField);

signals:
    // A card entry was registered or removed: pickers and the extended search follow.
    void pickersChanged();

public:
    QPushButton* bOK;
    QPushButton* bCancel;
    QPushButton* bAll;          // "Показать все записи"
    QPushButton* Button1;       // "Расширенный поиск"
    QPushButton* bLocal_Prefix = nullptr; // "Показать записи <район>", under a district scope
    ui::DbNavigator* navigator;
    ui::DbStatusLabel* dbtStatus;
    core::StatusMenu* PopupMenuStatus;

protected:
    // Adds a list; the first is the main list. Its dataset gets the card's handlers and a
    // lookup field lpStatus on the status list.
    CardList& addList(CardListSpec spec, CardList* parent = nullptr);
    // A picker on a list's display field; bind its edits with bindPicker and its grid column
    // comes from gridColumns.
    Picker& addPicker(CardList& list, PickerSpec spec);
    // A dataset of the card's own beside its lists (a tree level, a form's side list) that the
    // save prompt counts too, after the lists added before it.
    void addToSavePrompt(db::DataSet& dataSet, ui::DataSource* source = nullptr);
    void bindPicker(ui::DbPickEdit* edit, CardList& list, const QString& displayField);
    // A row of a card page: an edit named `name` on a field of the list, under its label.
    ui::DbEdit* addEditRow(QFormLayout* form, CardList& list, const char* name, const char* field, const char* label);
    // Grid columns of a list's fields: the bookkeeping dates and lpStatus read-only, a
    // picker's column read-only with its ellipsis (while the picker can run) and clear keys.
    std::vector<ui::GridColumn> gridColumns(CardList& list, const QStringList& fields);
    // Binds the grid to the list, with those columns, and routes its ellipsis to the pickers.
    void bindGrid(ui::DbGrid* grid, CardList& list, const QStringList& fields);
    // Call once the lists and widgets are in place: the search panel, the status menu, keys.
    void finishSetUp(const ListSearchSpec* search = nullptr);
    // The rows every card shows: navigator, search panel, "Расширенный поиск" above; "Показать
    // все записи", the district button, OK and Cancel below. Call after finishSetUp.
    QHBoxLayout* topRow();
    QHBoxLayout* bottomRow();
    // Another page of `pages` is reached only once the typed rows of every list but `except`
    // are saved or dropped; Cancel keeps the page `remembered`, which follows every change made.
    void guardPages(QTabWidget* pages, int& remembered, const db::DataSet* except);
    // Under a district scope, the main list's next reopens show the user's district only.
    void setDistrictNarrowed(bool narrow);

    // Hooks, each with one purpose. The main list's reopen after a delete, an archiving or a
    // status change (default: every row, "Показать все записи" disabled), positioned on `id`.
    virtual void reloadMain(qint64 locateId);
    // The card's own rules before a row is inserted, saved or deleted: throw Refusal.
    virtual void checkInsert(CardList&) {}
    virtual void checkSave(CardList&) {}
    virtual void checkDelete(CardList&) {}
    // The card's values of a new row, after the list's own.
    virtual void newRow(CardList&) {}
    // After a list moved to another row (its children are reopened before).
    virtual void afterScroll(CardList&) {}
    // After a list was reopened by the card.
    virtual void afterLoad(CardList&) {}
    // Before the card is shown, with the entry's detail identifiers.
    virtual void locateDetails(const QList<double>&) {}

    // Binds pDate, the record or parent parameter and the district parameters, then bindExtra.
    void bindList(CardList& list, db::DataSet& target, const QVariant& key);
    // A list's own further parameters (a tree level's parent and farm).
    virtual void bindExtra(CardList&, db::DataSet&) {}
    // "Удалить запись?" where the list asks it; false declines the delete silently.
    virtual bool confirmDelete(CardList& list);
    // The card's own insert and delete of a list (menu items), run as the actions run them:
    // one outcome, its log row and one commit, the failure said. True when done.
    bool insertInto(CardList& list);
    bool deleteFrom(CardList& list, const QString& failureText = {});
    // The ownership message when the user may not change rows of this list; empty: allowed.
    QString ownershipRefusal(CardList& list);

private:
    enum class Outcome { Done, Silent, Refused, Failed };
    struct Result {
        Outcome outcome = Outcome::Done;
        QString reason;           // shown after the action's failure text
        QString logText;          // the log row's error text
        qint64 recordId = 0;
        std::function<void()> afterCommit; // what the list shows next
    };

    void wire(CardList& list);
    void onNewRecord(CardList& list);
    void beforePost(CardList& list);
    void afterPost(CardList& list);
    void runAction(ui::DataSetAction action, CardList& list);
    void insertRow(CardList& list, Result& r);
    void editRow(CardList& list, Result& r);
    void postRow(CardList& list, Result& r);
    void deleteRow(CardList& list, Result& r);
    void removeDependants(const CardListSpec& spec, qint64 id);
    bool hasLiveDependant(const CardListSpec& spec, qint64 id, bool exceptRemovedWith);
    void finish(ui::DataSetAction action, CardList& list, Result& result);
    void reloadAfterDelete(CardList& list);
    void reloadList(CardList& list, qint64 locateId);
    bool closeQueryImpl();
    void closeAll();
    void commit();
    void commitSoon();
    bool parentAllowsChanges(CardList& list);
    struct ServerState { int status; int identify; };
    ServerState lockRow(CardList& list, qint64 id);
    CardList& targetList(ui::DataSource& source);
    void setUpDistrictScope();
    int mainDistrict() const;
    void prepareDistrictButton();
    void showScope();
    void runPicker(Picker& picker);
    bool findRowAgain(CardList& list, qint64 rowId);
    QVariantMap pickedValues(const PickerSpec& spec, qint64 id);

    CardOptions options_;
    std::vector<std::unique_ptr<CardList>> lists_;
    std::vector<std::unique_ptr<Picker>> pickers_;
    std::unique_ptr<db::DataSet> dstStatus_;
    std::unique_ptr<SavePrompt> prompt_;
    ui::DataSetActions* actions_;
    ListSortSearch* panel_;
    bool inAction_ = false;
    bool commitPending_ = false;
    bool narrowed_ = false; // the district scope: the user's district (else every district)
    bool single_ = false;   // the main list shows one record (the entry's, the extended search's)
    bool deferReloads_ = false;
    QString failureText_;
    std::vector<std::function<void()>> deferred_;
};

} // namespace land::forms
