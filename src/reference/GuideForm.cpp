/*
 * Runs a modal guide over a list that belongs to the caller and is shared between calls. The
 * constructor builds the widgets and wires them; showGuide then opens the list, binds grid, card
 * and search to it, runs the dialog, reads the chosen ID and puts the list back as it was. A
 * pending edit is settled in FormCloseQuery, which also commits, so both happen while the list is
 * still open. Each write is logged from logRecord_, whose ActionID is set by the navigator's
 * handlers before the write and returns to 3 after it.
 */
#include "GuideForm.h"

#include "core/Session.h"
#include "core/Uni_DM.h"
#include "forms/SavePrompt.h"
#include "forms/UnsavedRow.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace land::reference {
namespace {

const QString kVisibleField = QStringLiteral("lpVisible");
const QString kOriginField = QStringLiteral("lpOrigin");

bool fullMode() { return core::session().work.guideMode == core::GuideMode::Full; }

// Keeps the two lookup texts out of the ordinary columns and the card panels; showColumns appends
// them itself at the end of the grid.
bool isLookupColumn(const db::FieldInfo& f)
{
    return f.name.compare(kVisibleField, Qt::CaseInsensitive) == 0 || f.name.compare(kOriginField, Qt::CaseInsensitive) == 0;
}

} // namespace

bool hasLookup(db::DataSet& list, const char* name)
{
    return list.findField(QLatin1String(name)).has_value();
}

void hideLookups(db::DataSet& list)
{
    // A list without one of these fields is accepted: the absent field is skipped.
    for (const char* name : {"lpVisible", "lpOrigin"})
        if (auto f = list.findField(QLatin1String(name))) f->info().visible = false;
}

GuideForm::GuideForm(GuideKind kind, QWidget* parent) : ui::ModalForm(parent)
{
    layoutForm();
    // The search keeps pointers to the three search widgets, so layoutForm must have created them
    // by now.
    search_ = std::make_unique<GuideSearch>(kind, this, cbFind, edFind, bFind);
    connect(bFind, &QPushButton::clicked, this, [this] { ui::guarded([this] { bFindClick(); }); });
    // A new field or a new text makes the current hits outdated, so the next click starts a search
    // instead of stepping on.
    connect(cbFind, &QComboBox::currentIndexChanged, this, [this] { search_->restart(); });
    connect(edFind, &QLineEdit::textChanged, this, [this] { search_->restart(); });
    connect(bOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    closeQuery = [this](int) { return FormCloseQuery(); };

    // The navigator's own actions that write rows go to the action log.
    auto deletedId = std::make_shared<double>(0);
    // Runs before the navigator acts, and false stops the action. The ID is taken here because the
    // row is gone when the clicked handler logs the deletion; the shared deletedId carries it from
    // one lambda to the other.
    DBNavigator->beforeAction = [this, deletedId](ui::NavButton b) {
        if (b != ui::NavButton::Delete || !list()) return true;
        if (forms::dropUnsavedRow(*list())) {
            setLogAction(3);
            return false; // nothing was written, so nothing is logged
        }
        if (!list()->isEmpty()) *deletedId = list()->field(0).asDouble();
        return true;
    };
    // Insert only sets the action to 2, and the log entry waits for Post. A new row is therefore
    // logged with 2 and an edited one with the resting 3; Cancel drops the 2 again so that it
    // can't stick to the next edit.
    connect(DBNavigator, &ui::DbNavigator::clicked, this, [this, deletedId](ui::NavButton b) {
        switch (b) {
        case ui::NavButton::Insert: setLogAction(2); break;
        case ui::NavButton::Cancel: setLogAction(3); break;
        case ui::NavButton::Post:
            logRow(QStringLiteral("  "));
            setLogAction(3);
            break;
        case ui::NavButton::Delete: {
            // The deletion is logged through a copy and with the saved ID: logRow would read the
            // first field of whichever row is current after the delete.
            core::TLog_data record = logRecord_;
            record.ActionID = 4;
            core::CurLogData() = record;
            core::LogAction({core::LogSender::Kind::DataSet, list()}, windowTitle(), QStringLiteral("  "), *deletedId);
            setLogAction(3);
            break;
        }
        default: break;
        }
    });
}

GuideForm::~GuideForm() = default;

void GuideForm::layoutForm()
{
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    DBNavigator = new ui::DbNavigator(this, ui::kAllButtons);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    top->addWidget(DBNavigator);
    searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Поиск по полю"), this));
    cbFind = new QComboBox(this);
    cbFind->setObjectName(QStringLiteral("cbFind"));
    cbFind->setMinimumWidth(160);
    searchRow->addWidget(cbFind);
    searchRow->addWidget(new QLabel(QStringLiteral("Значение"), this));
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setMinimumWidth(160);
    edFind->setMaxLength(1000);
    searchRow->addWidget(edFind, 1);
    bFind = new QPushButton(QStringLiteral("Найти"), this);
    bFind->setObjectName(QStringLiteral("bFind"));
    bFind->setAutoDefault(false);
    searchRow->addWidget(bFind);
    top->addLayout(searchRow, 1);
    main->addLayout(top);

    listArea = new QWidget(this);
    auto* area = new QHBoxLayout(listArea);
    area->setContentsMargins(0, 0, 0, 0);
    pc = new QTabWidget(listArea);
    pc->setObjectName(QStringLiteral("pc"));
    gr = new ui::DbGrid(pc);
    gr->setObjectName(QStringLiteral("gr"));
    pc->addTab(gr, QStringLiteral("Список"));
    cardPage = new QWidget(pc);
    auto* card = new QVBoxLayout(cardPage);
    for (size_t i = 0; i < pField.size(); ++i) {
        // Object names count from 1 while the arrays count from 0: pField[0] is "pField1".
        const int n = static_cast<int>(i) + 1;
        pField[i] = new QWidget(cardPage);
        pField[i]->setObjectName(QStringLiteral("pField%1").arg(n));
        auto* row = new QVBoxLayout(pField[i]);
        row->setContentsMargins(0, 0, 0, 0);
        lField[i] = new QLabel(i == 0 ? QStringLiteral("Код") : QStringLiteral("Наименование"), pField[i]);
        lField[i]->setObjectName(QStringLiteral("lField%1").arg(n));
        edField[i] = new ui::DbEdit(pField[i]);
        edField[i]->setObjectName(QStringLiteral("edField%1").arg(n));
        row->addWidget(lField[i]);
        row->addWidget(edField[i]);
        card->addWidget(pField[i]);
    }
    lcVisible = new ui::DbLookupComboBox(cardPage);
    lcVisible->setObjectName(QStringLiteral("lcVisible"));
    lcOrigin = new ui::DbLookupComboBox(cardPage);
    lcOrigin->setObjectName(QStringLiteral("lcOrigin"));
    card->addWidget(lcVisible);
    card->addWidget(lcOrigin);
    card->addStretch();
    pc->addTab(cardPage, QStringLiteral("Карточка"));
    // The guide opens on the card, the second tab, not on the grid.
    pc->setCurrentIndex(1);
    area->addWidget(pc, 1);
    main->addWidget(listArea, 1);

    buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);
    buttonRow->addWidget(bOK);
    buttonRow->addWidget(bCancel);
    main->addLayout(buttonRow);
    resize(760, 520);
}

db::DataSet* GuideForm::list() const
{
    // source_ is a QPointer, so a source destroyed elsewhere gives null here and not a dangling
    // pointer.
    return source_ ? source_->dataSet() : nullptr;
}

// Builds the grid columns and the card from the open list. It must run after hideLookups, which
// clears the visible flags that are set again here in the full mode, and it does nothing on a
// closed list.
void GuideForm::showColumns()
{
    db::DataSet* ds = list();
    if (!ds || !ds->active()) return;
    const int perChar = pixelsPerCharacter(source_);
    std::vector<ui::GridColumn> columns;
    auto column = [perChar](const db::FieldInfo& f) {
        ui::GridColumn c;
        c.field = f.name;
        // The width follows the caption, not the data: at 12 pixels a character a caption of 10
        // letters gives 120 pixels.
        c.width = perChar * static_cast<int>(f.displayLabel().size());
        return c;
    };
    std::vector<const db::FieldInfo*> shown;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const db::FieldInfo& f = ds->field(i).info();
        if (f.visible && !isLookupColumn(f)) shown.push_back(&f);
    }
    for (const db::FieldInfo* f : shown) columns.push_back(column(*f));
    // The card has four panels: a list with more fields shows its first four there.
    for (size_t i = 0; i < pField.size(); ++i) {
        if (i < shown.size()) {
            edField[i]->bind(source_, shown[i]->name);
            lField[i]->setText(shown[i]->displayLabel());
            pField[i]->show();
        } else {
            // Spare panels are unbound as well as hidden, so none keeps a field of an earlier
            // list. With three shown fields the fourth panel ends up here.
            edField[i]->bind(nullptr, {});
            lField[i]->setText(QStringLiteral("Field%1").arg(i + 1));
            pField[i]->hide();
        }
    }
    const bool full = fullMode();
    // A combo needs both the full mode and the field in this list; otherwise it is hidden below
    // and its column is left out.
    const bool visibleField = full && hasLookup(*ds, "lpVisible"), originField = full && hasLookup(*ds, "lpOrigin");
    if (visibleField) {
        db::FieldInfo& f = ds->fieldInfo(kVisibleField);
        f.visible = true;
        columns.push_back(column(f));
        // The combo edits the key field IS_VISIBLE, while the grid column shows the text field
        // lpVisible; the origin pair works the same way.
        lcVisible->bind(source_, QStringLiteral("IS_VISIBLE"));
        lcVisible->setList(core::DM().dataSource(QStringLiteral("dsVisible")), QStringLiteral("ID"), QStringLiteral("NAME"));
    }
    if (originField) {
        db::FieldInfo& f = ds->fieldInfo(kOriginField);
        f.visible = true;
        columns.push_back(column(f));
        lcOrigin->bind(source_, QStringLiteral("ORIGIN"));
        lcOrigin->setList(core::DM().dataSource(QStringLiteral("dsOrigin")), QStringLiteral("ID"), QStringLiteral("NAME"));
    }
    lcVisible->setVisible(visibleField);
    lcOrigin->setVisible(originField);
    gr->setColumns(std::move(columns));
}

// Detaches the card from the shared list before it is closed. The panels are shown again, so the
// next showColumns starts from the full set and hides what it doesn't need.
void GuideForm::unbindCard()
{
    for (size_t i = 0; i < pField.size(); ++i) {
        edField[i]->bind(nullptr, {});
        lField[i]->clear();
        pField[i]->show();
    }
    lcVisible->bind(nullptr, {});
    lcOrigin->bind(nullptr, {});
    lcVisible->setList(nullptr, {}, {});
    lcOrigin->setList(nullptr, {}, {});
}

// Works in a fixed order: bind, reopen, hide lookups, hook, locate, build columns, prepare the
// search, run. The search comes after showColumns because it reads the visible flags. ID is
// written only on OK, so a cancel or an exception leaves the caller's value alone.
int GuideForm::showGuide(double& ID, ui::DataSource* source, const QString& caption, bool showOK)
{
    if (!source || !source->dataSet()) throw db::DbError(QStringLiteral("Справочнику не передан список"));
    setWindowTitle(caption);
    source_ = source;
    bindList(source);
    db::DataSet& ds = *source->dataSet();
    // The list may still be open from another user; closing it first makes the open below run the
    // select again.
    ds.close();
    // The record outlives a call, so an action left over from the previous showing must not reach
    // this one.
    logRecord_ = core::TLog_data{};
    setLogAction(3);
    int result = QDialog::Rejected;
    try {
        ds.open();
        // The visibility and origin texts show only in the full mode, after the list's own columns.
        hideLookups(ds);
        afterListOpened();
        // The ID travels as a double and is rounded to a whole number for the lookup, so
        // 41.9999999 finds row 42. An ID of 0 or below leaves the list on the row where it opened.
        if (ID > 0) ds.locate(QStringLiteral("ID"), QVariant::fromValue<qint64>(std::llround(ID)));
        showColumns();
        bOK->setVisible(showOK);
        search_->prepare(ds);
        result = exec();
    } catch (...) {
        // The same cleanup as on the normal path, so an error in opening or in the dialog doesn't
        // leave widgets bound to the shared list.
        unbindCard();
        ds.close();
        afterClosed();
        throw;
    }
    unbindCard();
    // Must come before the close below, while the current row can still be read.
    if (result == QDialog::Accepted) ID = ds.isEmpty() ? -1 : ds.field(QStringLiteral("ID")).asDouble();
    if (ds.active()) hideLookups(ds); // the next user of the shared list sees it as it was
    ds.close();
    afterClosed();
    // The visibility and origin lists fed the two combos and are closed only after unbindCard has
    // released them.
    if (fullMode()) {
        core::DM().dataSet(QStringLiteral("dstVisible"))->close();
        core::DM().dataSet(QStringLiteral("dstOrigin"))->close();
    }
    return result == QDialog::Accepted ? 1 : 2;
}

// Logs the current row, so it must be called while that row is still the written one. Without an
// open list or a row it does nothing. LogAction gets no record as an argument, so CurLogData is
// filled first.
void GuideForm::logRow(const QString& errorText)
{
    db::DataSet* ds = list();
    if (!ds || !ds->active() || ds->isEmpty()) return;
    const double recordId = ds->field(0).asDouble();
    core::CurLogData() = logRecord_;
    core::LogAction({core::LogSender::Kind::DataSet, ds}, windowTitle(), errorText, recordId);
}

bool GuideForm::resolvePendingEdit()
{
    db::DataSet* ds = list();
    if (!ds) return true;
    const QString failure = QStringLiteral("Невозможно сохранить запись!");
    forms::SavePrompt prompt;
    // The save step. A post that throws skips the log entry and leaves the action as it was, so
    // saveFailed still logs the failure as the insert or edit it was.
    prompt.add(*ds, source_, [this, ds] {
        source_->updateRecord();
        ds->post();
        logRow(QStringLiteral("  "));
        setLogAction(3);
    });
    prompt.discarded = [this](db::DataSet&) { setLogAction(3); };
    prompt.saveFailed = [this, failure](db::DataSet&, const std::exception& e) {
        // A silent cancellation comes from the list's own error handling, which has said why.
        const bool said = dynamic_cast<const db::Abort*>(&e) != nullptr;
        if (closesAfterFailedSave()) {
            const auto* dbError = dynamic_cast<const db::DbError*>(&e);
            // Only a database error has a text of its own worth logging; an Abort or any other
            // exception is logged with the general failure text.
            logRow(said || !dbError ? failure : dbError->text());
        }
        if (!said) ui::ShowError(forms::failureMessage(failure, forms::reasonOf(e)));
    };
    // Without this handler a failed save has no way to drop the edit here; it is installed only
    // for a guide that closes regardless.
    if (closesAfterFailedSave()) {
        prompt.dropFailedSave = [this](db::DataSet& d) {
            // The form closes without the change: a pick must not hand back a row that was never saved.
            d.cancel();
            setLogAction(3);
            return true;
        };
    }
    return prompt.ask();
}

// A pending edit that is kept returns false before the commit. Otherwise the work is committed on
// the list's own transaction, or on the session's when there is no list. The commit is a retaining
// one: showGuide still reads the chosen ID from the open list afterwards.
bool GuideForm::FormCloseQuery()
{
    if (!resolvePendingEdit()) return false;
    db::DataSet* ds = list();
    (ds ? *ds->transaction() : core::session().transaction()).commitRetaining();
    return true;
}

// The hook runs after every click that had a list, whether or not a row was found.
void GuideForm::bFindClick()
{
    db::DataSet* ds = list();
    if (!ds) return;
    search_->click(*ds);
    afterSearch();
}

} // namespace land::reference
