/*
 * Builds a row of ten tool buttons and maps each to one operation on the dataset behind the bound
 * DataSource. Clicks and calls from code share one path, press(): it consults beforeAction, runs
 * the operation and then emits clicked. Which buttons are enabled is worked out afresh from the
 * dataset's position, fetched count and edit state, on the source's signals and after a press. The
 * widgets sit in an array indexed by the bit number of their NavButton flag, so the enum, the
 * button table and the array size have to agree.
 */
#include "DbNavigator.h"

#include "Messages.h"
#include "platform/db/DbError.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <bit>

namespace land::ui {
namespace {

struct ButtonText {
    NavButton button;
    const char* text;
    const char* hint;
};

// The order here is the order on screen. Each NavButton value needs an entry, because
// updateButtons() uses all ten widgets without a null check.
constexpr std::array<ButtonText, 10> kButtons{{
    {NavButton::First, "|<", "Первая запись"},
    {NavButton::Prior, "<", "Предыдущая запись"},
    {NavButton::Next, ">", "Следующая запись"},
    {NavButton::Last, ">|", "Последняя запись"},
    {NavButton::Insert, "+", "Вставить запись"},
    {NavButton::Delete, "-", "Удалить запись"},
    {NavButton::Edit, "^", "Редактировать запись"},
    {NavButton::Post, "\u2714", "Сохранить изменения"},
    {NavButton::Cancel, "\u2716", "Отменить изменения"},
    {NavButton::Refresh, "\u21bb", "Обновить данные"},
}};

// Turns a single flag into its bit number: Insert is 1 << 4 = 16, so its slot is 4. Exactly one
// bit must be set; a value of 0 would give 32, far past the ten slots.
size_t slot(NavButton b) { return static_cast<size_t>(std::countr_zero(static_cast<unsigned>(b))); }

bool canModify(const db::DataSet& ds)
{
    // One statement is enough, and a statement of nothing but whitespace counts as missing.
    return !ds.insertSql().trimmed().isEmpty() || !ds.modifySql().trimmed().isEmpty()
        || !ds.deleteSql().trimmed().isEmpty();
}

} // namespace

DbNavigator::DbNavigator(QWidget* parent, NavButtons buttons) : QWidget(parent), buttons_(buttons)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (const ButtonText& t : kButtons) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(t.text));
        b->setToolTip(QString::fromUtf8(t.hint));
        // Without this a click would pull the keyboard focus away from the control the user is
        // typing in.
        b->setFocusPolicy(Qt::NoFocus);
        const NavButton which = t.button;
        connect(b, &QToolButton::clicked, this, [this, which] { press(which); });
        row->addWidget(b);
        buttonWidgets_[slot(t.button)] = b;
    }
    row->addStretch();
    // Must follow the loop, since it reaches into every slot. All ten widgets exist from here on,
    // so changing the set later only shows or hides them.
    setButtons(buttons);
}

QToolButton* DbNavigator::button(NavButton b) const { return buttonWidgets_[slot(b)]; }

void DbNavigator::setButtons(NavButtons buttons)
{
    buttons_ = buttons;
    for (const ButtonText& t : kButtons) button(t.button)->setVisible(buttons_.testFlag(t.button));
    updateButtons();
}

void DbNavigator::bind(DataSource* source)
{
    // The old source is dropped first, or its signals would go on refreshing this navigator. A
    // null source is allowed and leaves all the buttons disabled.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::recordChanged, this, &DbNavigator::updateButtons);
        connect(source_, &DataSource::dataSetChanged, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::updateButtons()
{
    db::DataSet* ds = source_ && source_->active() ? source_->dataSet() : nullptr;
    const int row = ds ? ds->recNo() : -1, count = ds ? ds->fetchedCount() : 0;
    const bool editing = ds && ds->editing(), modify = ds && canModify(*ds);
    // On row 49 of 50 fetched rows the first test fails, but while the dataset can fetch more,
    // Next and Last stay enabled.
    const bool later = ds && (row < count - 1 || ds->canFetchMore());
    auto set = [this](NavButton b, bool on) { button(b)->setEnabled(on); };
    set(NavButton::First, ds && row > 0 && !editing);
    set(NavButton::Prior, ds && row > 0 && !editing);
    set(NavButton::Next, ds && row >= 0 && later && !editing);
    set(NavButton::Last, ds && row >= 0 && later && !editing);
    set(NavButton::Insert, modify);
    set(NavButton::Delete, modify && count > 0);
    set(NavButton::Edit, modify && count > 0 && !editing);
    set(NavButton::Post, modify && editing);
    set(NavButton::Cancel, modify && editing);
    set(NavButton::Refresh, ds && !editing);
}

void DbNavigator::press(NavButton b)
{
    if (!source_ || !source_->active()) return;
    // When beforeAction declines or run() throws, the lambda ends before clicked is emitted, so
    // listeners hear only of completed actions.
    guarded([&] {
        if (beforeAction && !beforeAction(b)) return;
        run(b);
        emit clicked(b);
    });
    updateButtons();
}

void DbNavigator::run(NavButton b)
{
    // Relies on press() having checked that the source is set and active.
    db::DataSet& ds = *source_->dataSet();
    switch (b) {
    case NavButton::First: ds.first(); break;
    case NavButton::Prior: ds.prior(); break;
    case NavButton::Next: ds.next(); break;
    case NavButton::Last: ds.last(); break;
    case NavButton::Insert: ds.insert(); break;
    case NavButton::Delete:
        // A declined question leaves by exception, not by break, so that press() does not report a
        // delete that never happened.
        if (confirmDelete_ && !Confirm(QStringLiteral("Удалить запись?"))) throw db::Abort();
        ds.deleteRecord();
        break;
    case NavButton::Edit: ds.edit(); break;
    case NavButton::Post:
        // Comes before post() so that whatever it writes to the record is part of what gets
        // posted.
        source_->updateRecord();
        ds.post();
        break;
    case NavButton::Cancel: ds.cancel(); break;
    case NavButton::Refresh: ds.reopen(); break;
    }
}

} // namespace land::ui
