/*
 * Builds and runs a modal reference book from a LocalGuideSpec: one data set shown on a card and
 * in a grid, with pickers, a sort and search panel and a save prompt. The constructor lays out the
 * controls, wires the list's events and connects panel, prompt and closing to savePending(). Each
 * showing goes through showList(), which opens the list by the role's rights, runs the dialog,
 * reads the chosen ID and cleans up in afterShow(). Changes are committed with commitRetaining()
 * on the session's shared transaction, which stays usable for the next step.
 */
#include "LocalGuideForm.h"

#include "core/Session.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataSetActions.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/FieldLink.h"
#include "platform/ui/Messages.h"
#include "forms/GatedOpen.h"
#include "forms/ListSortSearch.h"
#include "forms/SavePrompt.h"
#include "forms/UnsavedRow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace land::reference {
namespace {

db::Transaction& tx() { return core::session().transaction(); }

bool isClearKey(const QKeyEvent* e)
{
    return (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Clear)
        && e->modifiers() == Qt::NoModifier;
}

} // namespace

// The initializers depend on the member order in the header: the list reads its name from spec_,
// and the source and prompt follow the list they work on.
LocalGuideForm::LocalGuideForm(LocalGuideSpec spec, QWidget* parent)
    : ui::ModalForm(parent),
      spec_(std::move(spec)),
      list_(std::make_unique<db::DataSet>(tx(), spec_.listName)),
      source_(std::make_unique<ui::DataSource>(list_.get())),
      prompt_(std::make_unique<forms::SavePrompt>())
{
    setObjectName(spec_.formName);
    setWindowTitle(spec_.caption);
    // Must come before the wiring: it creates panel_, used further down, and the marker that the
    // list's event handlers show and hide.
    layoutForm();
    wireList();

    actions_ = new ui::DataSetActions(this);
    // Rows of these books are never deleted: no delete statement is installed, so a delete
    // the user confirms fails.
    actions_->hooks(ui::DataSetAction::Delete).before = [](ui::DataSource& s) {
        // When dropUnsavedRow() returns true, Abort ends the action before the question is asked.
        // A refusal of the question ends it in the same way.
        if (forms::dropUnsavedRow(*s.dataSet())) throw db::Abort();
        if (!ui::Confirm(QStringLiteral("Удалить запись?"))) throw db::Abort();
    };

    prompt_->add(*list_, source_.get());
    // These books say no more than that the save failed; the edit stays for a correction.
    prompt_->saveFailed = [](db::DataSet&, const std::exception&) {
        ui::ShowError(QStringLiteral("Невозможно сохранить запись!"));
    };

    panel_->setList(list_.get());
    panel_->hooks.saveQuery = [this] { return savePending(); };
    panel_->hooks.bindParams = [this](db::DataSet& target) { bindList(target); };

    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The modal result is ignored, so the same save question applies to OK and Cancel. The commit
    // is reached only when savePending() has returned true.
    closeQuery = [this](int) {
        if (!savePending()) return false;
        tx().commitRetaining();
        return true;
    };
}

// Defined here, where the types that the header only forward-declares are complete for their
// unique_ptr members.
LocalGuideForm::~LocalGuideForm() = default;

void LocalGuideForm::layoutForm()
{
    auto* main = new QVBoxLayout(this);
    topRow = new QHBoxLayout;
    navigator = new ui::DbNavigator(this, ui::kMoveButtons);
    navigator->setObjectName(QStringLiteral("DBNavigator"));
    navigator->bind(source_.get());
    topRow->addWidget(navigator);
    panel_ = new forms::ListSortSearch(spec_.prefix, tx(), this);
    topRow->addWidget(panel_, 1);
    main->addLayout(topRow);

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    cardPage = new QWidget(pc);
    auto* card = new QVBoxLayout(cardPage);
    cardLayout_ = new QFormLayout;
    cardLayout_->setRowWrapPolicy(QFormLayout::WrapAllRows);
    card->addLayout(cardLayout_);
    marker = ui::createEditMarker(QStringLiteral("lSave"), cardPage);
    card->addWidget(marker);
    card->addStretch(1);
    pc->addTab(cardPage, spec_.cardTab);
    grid = new ui::DbGrid(pc);
    grid->setObjectName(spec_.gridName);
    grid->bind(source_.get());
    grid->keyHook = [this](QKeyEvent* e) { return gridKey(e); };
    connect(grid, &ui::DbGrid::editButtonClicked, this, [this](const QString& field) {
        // Looked up at the moment of the click, so pickers that a derived form adds after this
        // layout are found too. A column without a picker ignores the click.
        const auto it = gridPickers_.constFind(field.toUpper());
        if (it != gridPickers_.constEnd()) ui::guarded(*it);
    });
    pc->addTab(grid, spec_.listTab);
    main->addWidget(pc, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    for (QPushButton* b : {bOK, bCancel}) {
        // In a dialog an auto-default button can be triggered by Enter; switching this off keeps
        // Enter in a card field from closing the form.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    main->addLayout(buttons);
    resize(820, 520);
}

void LocalGuideForm::wireList()
{
    db::DataSetEvents& ev = list_->events;
    ev.onNewRecord = [this](db::DataSet& ds) {
        // RDB$DATABASE holds exactly one row, so the generator advances once per new record: from
        // 41 it yields 42. Generators stand outside transaction control, so a cancelled insert
        // leaves a gap in the numbers.
        db::Query q(tx(), QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(spec_.generator));
        q.execute();
        ds.field(QStringLiteral("ID")).setValue(q.value(0));
    };
    auto editing = [this](db::DataSet&) { marker->show(); };
    // Shared by post, cancel and delete: after each of them no edit is open, so the marker goes
    // and the work so far is committed.
    auto done = [this](db::DataSet&) {
        marker->hide();
        tx().commitRetaining();
    };
    ev.afterEdit = editing;
    // Unlike the start of an edit, the start of an insert also commits. The new row gets its own
    // commit in afterPost.
    ev.afterInsert = [this](db::DataSet&) {
        marker->show();
        tx().commitRetaining();
    };
    ev.afterPost = done;
    ev.afterCancel = done;
    ev.afterDelete = done;
}

void LocalGuideForm::addCardRow(const QString& label, QWidget* field)
{
    auto* l = new QLabel(label, cardPage);
    l->setBuddy(field);
    cardLayout_->addRow(l, field);
}

// One guarded pick serves both the card's button and the grid's ellipsis, so the check for a
// writable row cannot differ between them. The keys are stored in upper case because the grid
// lookups convert the column name likewise. Adding the same display field again replaces its grid
// entries.
void LocalGuideForm::addPicker(ui::DbPickEdit* edit, const QString& displayField, const QStringList& clearFields,
                                std::function<void()> pick)
{
    edit->bind(source_.get(), displayField);
    edit->setClearFields(clearFields);
    // A pick writes into the row: none while the role may not save it.
    auto guardedPick = [this, pick = std::move(pick)] {
        if (rowTakesValues()) pick();
    };
    connect(edit, &ui::DbPickEdit::buttonClicked, this, [guardedPick] { ui::guarded(guardedPick); });
    gridClears_.insert(displayField.toUpper(), clearFields);
    gridPickers_.insert(displayField.toUpper(), guardedPick);
}

bool LocalGuideForm::hasRow() const
{
    // The activity test comes first, so the record number is asked only of an open list.
    return list_->active() && list_->recNo() >= 0;
}

bool LocalGuideForm::rowTakesValues() const
{
    return hasRow() && ui::takesValues(*list_);
}

// True means the key was used up here. That also holds when the row takes no values: the key is
// swallowed and clearPicked() changes nothing.
bool LocalGuideForm::gridKey(QKeyEvent* event)
{
    if (!isClearKey(event)) return false;
    const auto it = gridClears_.constFind(grid->selectedField().toUpper());
    if (it == gridClears_.constEnd()) return false;
    // The picked columns are read-only for typing, yet their keys still empty the reference.
    clearPicked(*it);
    return true;
}

void LocalGuideForm::clearPicked(const QStringList& fields)
{
    if (!rowTakesValues()) return;
    ui::guarded([&] {
        // The row must be in edit state before its fields are written. All fields of the reference
        // are emptied together, so no display text stays behind without its key; the change
        // remains pending until the row is saved.
        source_->ensureEditing();
        for (const QString& f : fields) list_->field(f).clear();
    });
}

bool LocalGuideForm::savePending()
{
    return prompt_->ask();
}

bool LocalGuideForm::openList()
{
    panel_->reset();
    marker->hide();
    // Rows of these books are never deleted: no delete statement.
    const forms::ListRights rights{spec_.selectRights, spec_.table, spec_.insertSql, spec_.modifySql, {}};
    return forms::openByRights(*list_, rights, spec_.select, [this](db::DataSet& ds) {
        ds.setRefreshSql(spec_.refresh);
        bindList(ds);
    });
}

int LocalGuideForm::showList(double& ID, bool showOK)
{
    // The form is a single modal instance and cannot be run twice at once. The -1 differs from
    // both dialog results, 0 for rejected and 1 for accepted.
    if (isVisible()) return -1;
    // Runs before it is known whether the list can be opened, so an override cannot count on
    // beforeShow() or afterShow() following.
    beforeOpen();
    // Without the rights to read the list the form is not shown at all: an empty form with a
    // closed list would only fail on the first click.
    if (!openList()) return -1;
    bOK->setVisible(showOK);
    int result = QDialog::Rejected;
    try {
        beforeShow();
        // The key travels as a double and is rounded to the nearest whole number, so 41.9999999
        // finds row 42. An ID of zero or below leaves the list where it opened.
        if (ID > 0) list_->locate(QStringLiteral("ID"), QVariant::fromValue<qint64>(std::llround(ID)));
        result = exec();
        // The ID has to be read here, because afterShow() closes the list.
        if (result == QDialog::Accepted) ID = list_->isEmpty() ? -1 : list_->field(QStringLiteral("ID")).asDouble();
    } catch (...) {
        // The cleanup is needed on this path too; otherwise the reused form would keep its list
        // open after an exception.
        afterShow();
        throw;
    }
    afterShow();
    return result;
}

// Shared end of a showing, normal or by exception. It commits before closing the list and resets
// the panel, so the next showing does not inherit its state.
void LocalGuideForm::afterShow()
{
    marker->hide();
    tx().commitRetaining();
    list_->close();
    panel_->reset();
}

} // namespace land::reference
