/*
 * Shows a parent-child list as a tree beside the grid, and adds or deletes its records through a
 * popup menu. ShowTreeGuide leads to showList, which keeps the table name for the access checks,
 * registers the cascade callback and runs the base class's showGuide. Tree, grid and navigator
 * share one data source, but commands take the key from the selected tree node and locate that
 * record first. After the list is reopened the tree model is rebuilt, and only then is a node
 * positioned on.
 */
#include "Uni_Tree_Guide_Form.h"

#include "TreePopupMenu.h"
#include "core/Access.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "forms/UnsavedRow.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/DbTree.h"
#include "platform/ui/Messages.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <cmath>

namespace land::reference {
namespace {

TfTree_Guide_Form* g_form = nullptr;

const QString kId = QStringLiteral("ID");
const QString kParentId = QStringLiteral("PARENT_ID");

} // namespace

TfTree_Guide_Form::TfTree_Guide_Form(ui::HelpProvider* help, QWidget* parent) : GuideForm(GuideKind::Tree, parent)
{
    setObjectName(QStringLiteral("fTree_Guide_Form"));
    setWindowTitle(QStringLiteral("Форма древовидного справочника"));
    // No insert or delete buttons are listed: those operations go through the popup commands,
    // which set the parent and ask for confirmation.
    DBNavigator->setButtons(ui::kMoveButtons | ui::NavButton::Post | ui::NavButton::Cancel | ui::NavButton::Refresh);
    bCancel->setText(QStringLiteral("Отмена"));

    DBTree = new ui::DbTreeView(listArea);
    DBTree->setObjectName(QStringLiteral("DBTree"));
    DBTree->setHeaderHidden(true);
    // The cast relies on listArea having a QHBoxLayout; index 0 puts the tree ahead of the widgets
    // already there.
    static_cast<QHBoxLayout*>(listArea->layout())->insertWidget(0, DBTree, 1);

    const TreePopupMenu popup = createTreePopupMenu(
        this, DBTree, [this] { PopupMenuPopup(); }, [this] { itAddChildClick(); }, [this] { itAddClick(); },
        [this] { itDelClick(); });
    PopupMenu = popup.menu;
    itAddChild = popup.addChild;
    itAdd = popup.add;
    itDel = popup.del;

    bRebuildTree = new QPushButton(QStringLiteral("Обновить"), this);
    bRebuildTree->setObjectName(QStringLiteral("bRebuildTree"));
    bRebuildTree->setAutoDefault(false);
    buttonRow->insertWidget(0, bRebuildTree);
    connect(bRebuildTree, &QPushButton::clicked, this, [this] { ui::guarded([this] { bRebuildTreeClick(); }); });
    if (help) setHelp(help, QStringLiteral("About_Guides"));
    resize(980, 560);
}

TfTree_Guide_Form::~TfTree_Guide_Form() = default;

// A list shown here needs the fields ID, PARENT_ID and FULL_NAME; the last serves as both node
// text and hint.
void TfTree_Guide_Form::bindList(ui::DataSource* source)
{
    gr->bind(source);
    DBNavigator->bind(source);
    ui::TreeConfig config;
    config.keyField = kId;
    config.parentField = kParentId;
    config.textField = QStringLiteral("FULL_NAME");
    config.hintField = QStringLiteral("FULL_NAME");
    config.sortByText = true;
    DBTree->bind(source, config);
}

void TfTree_Guide_Form::afterListOpened()
{
    DBTree->treeModel().rebuild();
}

void TfTree_Guide_Form::afterSearch()
{
    DBTree->setFocus();
}

int TfTree_Guide_Form::showList(double& ID, ui::DataSource* dataSource, const QString& caption, const QString& tableName,
                                bool showOK)
{
    // Must be set before the form is shown, because PopupMenuPopup checks the role's rights
    // against this table.
    tableName_ = tableName;
    // A visibility cascade of the list shown here reopens it on the posted row.
    core::DM().cascadeFinished = [](db::DataSet& changed, qint64 id) {
        // The callback stays registered after the form closes; reopenAfterCascade ignores calls
        // that come while the form is hidden or that concern another list.
        if (g_form) g_form->reopenAfterCascade(changed, id);
    };
    return showGuide(ID, dataSource, caption, showOK);
}

void TfTree_Guide_Form::reopenAfterCascade(db::DataSet& changed, qint64 id)
{
    if (!isVisible() || list() != &changed) return;
    {
        ui::WaitCursor wait;
        changed.close();
        changed.open();
        hideLookups(changed);
        afterListOpened();
        showColumns();
    }
    // Positioning follows the rebuild, since the node for this ID has to be in the new tree.
    DBTree->positionOn(QVariant::fromValue(id));
    DBTree->setFocus();
}

// Maps the selected node to its data set row and reads the ID by row number. A closed list, a
// missing ID field or no selected node gives an invalid QVariant, which callers detect with
// isNull().
QVariant TfTree_Guide_Form::selectedKey() const
{
    db::DataSet* ds = list();
    if (!ds || !ds->active()) return {};
    const int row = DBTree->treeModel().dataSetRow(DBTree->currentIndex());
    auto key = ds->findField(kId);
    if (row < 0 || !key) return {};
    return ds->value(row, key->position());
}

void TfTree_Guide_Form::PopupMenuPopup()
{
    const bool open = list() && list()->active();
    // With no open list the access check is skipped and the menu items are disabled.
    const bool mayInsert = open && core::CheckAccess(tableName_, core::Insert);
    const bool mayDelete = open && core::CheckAccess(tableName_, core::Delete);
    itAddChild->setEnabled(mayInsert);
    itAdd->setEnabled(mayInsert);
    itDel->setEnabled(mayDelete);
}

// Starts a new record without posting it; the caller must have made sure the list exists. An
// invalid parentId makes a top-level record by clearing PARENT_ID, while a value of 12 makes a
// child of record 12.
void TfTree_Guide_Form::insertRow(const QVariant& parentId)
{
    db::DataSet& ds = *list();
    ds.append();
    setLogAction(2);
    if (parentId.isValid()) ds.field(kParentId).setValue(parentId);
    else ds.field(kParentId).clear();
    // The new row is filled in on the card.
    pc->setCurrentWidget(cardPage);
}

void TfTree_Guide_Form::itAddChildClick()
{
    const QVariant key = selectedKey();
    db::DataSet* ds = list();
    // A null key also covers a missing list, so ds is dereferenced only when it exists. Locating
    // makes the selected node's record current before its fields are read.
    if (key.isNull() || !ds->locate(kId, key)) return;
    // Taken before insertRow appends, because the appended row then becomes the current one.
    const QVariant parentId = ds->field(kId).value();
    const QString name = ds->field(QStringLiteral("FULL_NAME")).asString();
    if (!ui::Confirm(QStringLiteral("Добавить потомка для \"%1\"?").arg(name))) return;
    insertRow(parentId);
}

void TfTree_Guide_Form::itAddClick()
{
    if (!list() || !list()->active()) return;
    if (!ui::Confirm(QStringLiteral("Добавить в корень?"))) return;
    insertRow(QVariant());
}

void TfTree_Guide_Form::itDelClick()
{
    // A new row is only dropped: locating its node would first save it (or drop it and land
    // on another row) and then delete that.
    if (list() && forms::dropUnsavedRow(*list())) {
        setLogAction(3);
        return;
    }
    const QVariant key = selectedKey();
    db::DataSet* ds = list();
    if (key.isNull() || !ds->locate(kId, key)) return;
    if (!ui::Confirm(QStringLiteral("Удалить?"))) return;
    // Kept before the delete, since the log needs the ID once the record is gone.
    const double id = ds->field(kId).asDouble();
    // Serves both outcomes: an empty text records a successful delete, otherwise the text carries
    // the failure.
    auto log = [&](const QString& errorText) {
        core::TLog_data record;
        record.ActionID = 4;
        record.RecordID = id;
        core::CurLogData() = record;
        core::LogAction({core::LogSender::Kind::DataSet, ds}, windowTitle(), errorText, id);
    };
    QString failure;
    try {
        ds->deleteRecord();
        log({});
        setLogAction(3);
        return;
    } catch (const db::Abort&) {
        failure = QStringLiteral("Невозможно удалить запись!"); // the list has said so already
    } catch (const db::DbError& e) {
        failure = e.text();
    }
    // Reached only when the delete failed, as the successful path returns inside the try block.
    // The failure is logged before the message is shown.
    log(failure);
    ui::ShowError(QStringLiteral("Ошибка при удалении!"));
}

void TfTree_Guide_Form::bRebuildTreeClick()
{
    db::DataSet* ds = list();
    // Reopening rereads the list, so a pending edit must be settled first; a false answer leaves
    // list and tree as they are.
    if (!ds || !ds->active() || !resolvePendingEdit()) return;
    ui::WaitCursor wait;
    ds->reopen();
    DBTree->treeModel().rebuild();
    // An empty list has no current record to take an ID from, so an invalid key is passed instead.
    DBTree->positionOn(ds->isEmpty() ? QVariant() : ds->field(kId).value());
}

TfTree_Guide_Form& fTree_Guide_Form()
{
    if (!g_form) g_form = new TfTree_Guide_Form;
    return *g_form;
}

void createTreeGuideForm(ui::HelpProvider& help)
{
    // Has to run before the first fTree_Guide_Form() call for the help to be attached, because an
    // existing form is left unchanged.
    if (!g_form) g_form = new TfTree_Guide_Form(&help);
}

int ShowTreeGuide(double& ID, ui::DataSource* DataSource, const QString& Caption, const QString& TableName, bool ShowOK)
{
    return fTree_Guide_Form().showList(ID, DataSource, Caption, TableName, ShowOK);
}

} // namespace land::reference
