/*
 * Gathers the input for merging, splitting and moving plots, runs LandOperations on it and shows
 * the outcome in the card's tree. Merge input builds up in MergeLandIDs, one plot per joint()
 * call; split input builds up as text through addPart(); a move takes two calls of moveClick().
 * merge() and separate() go through run(), which settles the card's pending edits first and
 * reports refusals; only after success does showResult() reload the level and the inputs get
 * cleared. A failed merge or split therefore leaves its inputs as they were, ready for another
 * try.
 */
#include "LandOperationsTab.h"

#include "LandOperations.h"
#include "LandQueries.h"
#include "Uni_Land.h"
#include "core/Access.h"
#include "core/Session.h"
#include "core/Uni_DM.h"
#include "forms/CardEntries.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbTree.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace land::plots {
namespace {

// The two captions of the card's itMove item: moveClick() shows the second while a move waits for
// its target, and endMove() puts the first back.
const QString kMove = QStringLiteral("Переместить");
const QString kBind = QStringLiteral("Привязать");

core::Session& s() { return core::session(); }

QPlainTextEdit* memo(const char* name)
{
    auto* m = new QPlainTextEdit;
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setMaximumHeight(72);
    return m;
}

QLineEdit* numberEdit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(25);
    return e;
}

// The quarter's picker: its number, shown only, and the button that chooses it.
QHBoxLayout* quarterPicker(QLineEdit*& edit, QToolButton*& button, const char* name)
{
    edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    button = new QToolButton;
    // Skipping two characters drops the "ed" prefix, so "edCadNum_Merge" gives the button the name
    // "bCadNum_Merge". A name passed here must be at least two characters long.
    button->setObjectName(QStringLiteral("b%1").arg(QString::fromLatin1(name + 2)));
    button->setText(QStringLiteral("..."));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

QPushButton* button(const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Builds the memo as a ", " separated list: "A" followed by "B" gives "A, B". For a split this
// text is the input itself, which separate() hands to parseParts(), so the separator matters; for
// a merge it is display only, beside MergeLandIDs.
void append(QPlainTextEdit* memo, const QString& number)
{
    const QString text = memo->toPlainText();
    memo->setPlainText(text.isEmpty() ? number : text + QStringLiteral(", ") + number);
}

} // namespace

LandOperationsTab::LandOperationsTab(TfLand& card) : card_(card)
{
    setObjectName(QStringLiteral("tshLand_Operation"));
    auto* column = new QVBoxLayout(this);

    auto* mergeGroup = new QGroupBox(QStringLiteral("Объединение земельных участков"));
    auto* mform = new QFormLayout(mergeGroup);
    Memo_Merge = memo("Memo_Merge");
    mform->addRow(QStringLiteral("Участки для объединения"), Memo_Merge);
    mform->addRow(QStringLiteral("Кадастровый номер квартала"), quarterPicker(edCadNum_Merge, bCadNum_Merge, "edCadNum_Merge"));
    edCad_Num_Merge = numberEdit("edCad_Num_Merge");
    mform->addRow(QStringLiteral("Кадастровый номер участка"), edCad_Num_Merge);
    Button_Merge = button("Button_Merge", "Объединить участки");
    Button_Clear = button("Button_Clear", "Очистить");
    auto* mbuttons = new QHBoxLayout;
    mbuttons->addStretch(1);
    mbuttons->addWidget(Button_Merge);
    mbuttons->addWidget(Button_Clear);
    mform->addRow(mbuttons);
    column->addWidget(mergeGroup);

    auto* splitGroup = new QGroupBox(QStringLiteral("Раздел земельных участков"));
    auto* sform = new QFormLayout(splitGroup);
    Memo_Separate = memo("Memo_Separate");
    sform->addRow(QStringLiteral("Новые участки"), Memo_Separate);
    sform->addRow(QStringLiteral("Кадастровый номер квартала"),
                  quarterPicker(edCadNum_Separate, bCadNum_Separate, "edCadNum_Separate"));
    edCad_Num_Separate = numberEdit("edCad_Num_Separate");
    sform->addRow(QStringLiteral("Кадастровый номер участка"), edCad_Num_Separate);
    Button_Add = button("Button_Add", "Добавить участок");
    Button_Separate = button("Button_Separate", "Разбить участки");
    Button_Clear1 = button("Button_Clear1", "Очистить");
    auto* sbuttons = new QHBoxLayout;
    sbuttons->addStretch(1);
    sbuttons->addWidget(Button_Add);
    sbuttons->addWidget(Button_Separate);
    sbuttons->addWidget(Button_Clear1);
    sform->addRow(sbuttons);
    column->addWidget(splitGroup);
    column->addStretch(1);

    connect(bCadNum_Merge, &QToolButton::clicked, this, [this] { ui::guarded([this] { pickQuarter(true); }); });
    connect(bCadNum_Separate, &QToolButton::clicked, this, [this] { ui::guarded([this] { pickQuarter(false); }); });
    connect(Button_Add, &QPushButton::clicked, this, [this] { ui::guarded([this] { addPart(); }); });
    connect(Button_Merge, &QPushButton::clicked, this, [this] { ui::guarded([this] { merge(); }); });
    connect(Button_Separate, &QPushButton::clicked, this, [this] { ui::guarded([this] { separate(); }); });
    connect(Button_Clear, &QPushButton::clicked, this, [this] { clearMerge(); });
    connect(Button_Clear1, &QPushButton::clicked, this, [this] { clearSeparate(); });
    // Enter in the number field does the same as the add button, so several parts can be typed in
    // a row; addPart() empties the field each time.
    connect(edCad_Num_Separate, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { addPart(); }); });
}

template <typename F> bool LandOperationsTab::run(F&& operation)
{
    // The operation's commit and the reload would otherwise carry or drop what is typed.
    if (!card_.Fland_Save_ClosQuery(nullptr)) return false;
    // Set only after the question about pending edits has been answered, so the wait cursor covers
    // just the operation.
    ui::WaitCursor wait;
    try {
        operation();
        return true;
    } catch (const OperationRefused& e) {
        ui::ShowError(e.text());
    } catch (const db::Abort&) {
    } catch (const std::exception& e) {
        ui::ShowError(db::userReason(e));
    }
    // Reached after each failure. The callers take false as the sign to skip both the reload and
    // the clearing of their inputs.
    return false;
}

void LandOperationsTab::showResult(qint64 parent, qint64 plot)
{
    // The level the plot now stands on (the farm's plots under the farm filter), positioned on it.
    const bool farm = card_.farmFilterOn();
    // The order matters: the level is loaded first, then the plot is located in it, and only then
    // are the satellite lists reopened, so that they belong to the located plot.
    card_.dxDBTreeView->clearSelection();
    card_.ReOpenLand(farm ? card_.FKolkhozID : 0, static_cast<double>(parent));
    card_.locatePlot(plot);
    card_.dxDBTreeViewChange();
    card_.showParent(farm ? 0 : parent);
    card_.dxDBTreeView->setFocus();
}

void LandOperationsTab::joint()
{
    db::DataSet& ds = card_.dstLand();
    if (!ds.active() || ds.isEmpty()) return;
    // The identifier and the number are taken before the tab is switched, because the switch
    // settles pending edits and a save can reload the plot list.
    const qint64 id = card_.mainList().currentId();
    const QString number = ds.field(QStringLiteral("CAD_NUM")).asString();
    card_.pc->setCurrentWidget(this);
    if (card_.pc->currentWidget() != this) return; // the pending edits' question was cancelled
    if (MergeLandIDs.contains(id)) {
        ui::ShowError(QStringLiteral("Участок %1 уже выбран для объединения!").arg(number));
        return;
    }
    append(Memo_Merge, number);
    // The list and the memo grow together. merge() works from the identifiers, so a number shown
    // without its identifier would not take part.
    MergeLandIDs << id;
}

void LandOperationsTab::pickQuarter(bool forMerge)
{
    if (!core::CheckAccess(QStringLiteral("T_LAND"), core::Select)) return;
    db::DataSet* plots = core::DM().dataSet(QStringLiteral("dstLand"));
    ui::DataSource* source = core::DM().dataSource(QStringLiteral("dstLand"));
    if (!plots || !source) return;
    // The plots' dataset belongs to the shared data module, so it is closed, given the working
    // date and reopened for this pick, then closed again once the guide returns.
    plots->close();
    plots->setParam(QStringLiteral("pDate"), s().work.WorkingDate);
    plots->open();
    double picked = 0;
    const int shown =
        forms::cardEntries().showGuide(forms::entry::SimpleGuide, picked, source, QStringLiteral("Земельные участки"), true);
    plots->close();
    // A pick from an empty list hands back -1: nothing was chosen.
    if (shown != 1 || picked <= 0) return;
    const qint64 id = static_cast<qint64>(picked);
    // The dataset is closed by now, so the number is read by a query of its own. If no row is
    // found the field is left empty although the identifier is kept.
    db::Query q(s().transaction(), QStringLiteral("select CAD_NUM from T_LAND where ID = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    const QString number = q.eof() ? QString() : q.value(0).toString();
    (forMerge ? MergeParentID : SplitParentID) = id;
    (forMerge ? edCadNum_Merge : edCadNum_Separate)->setText(number);
}

void LandOperationsTab::addPart()
{
    const QString number = edCad_Num_Separate->text().trimmed();
    if (number.isEmpty()) return;
    append(Memo_Separate, number);
    edCad_Num_Separate->clear();
}

void LandOperationsTab::merge()
{
    OperationResult result;
    // Zero tells the operation that no farm filter is in force; the remembered FKolkhozID counts
    // only while the box is ticked.
    const qint64 farm = card_.farmFilterOn() ? static_cast<qint64>(card_.FKolkhozID) : 0;
    if (!run([&] {
            result = LandOperations(s().transaction()).merge(MergeLandIDs, MergeParentID, edCad_Num_Merge->text(), farm);
        }))
        return;
    showResult(result.parent, result.show);
    clearMerge();
}

void LandOperationsTab::separate()
{
    OperationResult result;
    const qint64 farm = card_.farmFilterOn() ? static_cast<qint64>(card_.FKolkhozID) : 0;
    if (!run([&] {
            // The checks sit inside the operation so that run() reports their refusals like the
            // others, after the pending edits are settled. The plot to split is the tree's current
            // one at that moment, not one remembered earlier.
            const QString parts = Memo_Separate->toPlainText();
            if (parts.trimmed().isEmpty()) throw OperationRefused(QStringLiteral("Не заданы Участки для разбиения!"));
            if (!card_.mainList().hasRow()) throw OperationRefused(QStringLiteral("Не выбран участок для разбиения!"));
            result = LandOperations(s().transaction())
                         .split(card_.mainList().currentId(), LandOperations::parseParts(parts), SplitParentID, farm);
        }))
        return;
    showResult(result.parent, result.show);
    clearSeparate();
}

void LandOperationsTab::clearMerge()
{
    edCadNum_Merge->clear();
    Memo_Merge->clear();
    edCad_Num_Merge->clear();
    MergeLandIDs.clear();
    MergeParentID = 0;
}

void LandOperationsTab::clearSeparate()
{
    edCadNum_Separate->clear();
    Memo_Separate->clear();
    edCad_Num_Separate->clear();
    SplitParentID = 0;
}

void LandOperationsTab::endMove()
{
    card_.itMove->setText(kMove);
    // Zero is what movePending() reads as "no move".
    MoveLandID = 0;
    MoveLandStatus = -1;
}

// The first click remembers the plot, the second gives it a new parent. Clicking on plot 12 sets
// MoveLandID to 12 and changes the caption; clicking later on plot 40 calls move(12, 40). The
// first click changes no data, so it does not ask about pending edits.
void LandOperationsTab::moveClick()
{
    if (!card_.mainList().hasRow()) return;
    const qint64 current = card_.mainList().currentId();
    LandOperations ops(s().transaction());
    if (MoveLandID == 0) {
        try {
            const PlotState p = ops.startMove(current);
            MoveLandID = p.id;
            MoveLandStatus = p.status;
            MoveLandIdentify = p.identify;
            card_.itMove->setText(kBind);
        } catch (const OperationRefused& e) {
            ui::ShowError(e.text());
        }
        return;
    }
    if (!card_.Fland_Save_ClosQuery(nullptr)) return;
    ui::WaitCursor wait;
    try {
        const OperationResult r = ops.move(MoveLandID, current);
        // The pending state ends before the reload, so the menu is back to its first caption when
        // the moved plot is shown.
        endMove();
        showResult(r.parent, r.show);
    } catch (const OperationRefused& e) {
        // A refusal that keeps the move pending lets the user choose another target straight away;
        // other outcomes forget the remembered plot.
        if (!e.keepPending()) endMove();
        ui::ShowError(e.text());
    } catch (const db::Abort&) {
        endMove();
    } catch (const std::exception& e) {
        endMove();
        ui::ShowError(db::userReason(e));
    }
}

} // namespace land::plots
