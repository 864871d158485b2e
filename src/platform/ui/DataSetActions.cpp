/*
 * Gives a form four shortcut actions that work on the dataset behind the focused control. A
 * shortcut runs trigger, which finds the source from the focus, makes it the target, and calls the
 * before hook, the operation and the after hook in that order inside one try block. The target
 * follows the focus for those who listen to targetChanged, but it does not decide what trigger
 * works on. An application-wide event filter keeps focused editors from taking the shortcuts' keys
 * first.
 */
#include "DataSetActions.h"

#include "Messages.h"
#include "platform/db/DbError.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace land::ui {
namespace {

struct ActionText {
    const char* name;
    const char* text;
    QKeySequence keys;
    const char* failure;
};

// The rows stand in the order of DataSetAction, because the enum's value is the index here and in
// the actions, hooks and accepted kinds; a new action needs its row at the same place.
const std::array<ActionText, 4>& actionTexts()
{
    static const std::array<ActionText, 4> texts{{
        {"DataSetInsert", "Вставить запись", QKeySequence(Qt::CTRL | Qt::Key_Insert), "Невозможно вставить запись!"},
        {"DataSetEdit", "Редактировать запись", QKeySequence(Qt::CTRL | Qt::Key_E), "Невозможно изменить запись!"},
        {"DataSetDelete", "Удалить запись", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Невозможно удалить запись!"},
        {"DataSetPost", "Сохранить изменения", QKeySequence(Qt::CTRL | Qt::Key_S), "Невозможно сохранить запись!"},
    }};
    return texts;
}

} // namespace

DataSetActions::DataSetActions(QWidget* form, ControlKinds accepted) : QObject(form), form_(form)
{
    accepted_.fill(accepted);
    for (size_t i = 0; i < actions_.size(); ++i) {
        const ActionText& t = actionTexts()[i];
        auto* a = new QAction(QString::fromUtf8(t.text), this);
        a->setObjectName(QString::fromLatin1(t.name));
        a->setShortcut(t.keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        const auto which = static_cast<DataSetAction>(i);
        connect(a, &QAction::triggered, this, [this, which] { trigger(which); });
        form_->addAction(a);
        actions_[i] = a;
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
    // The form's actions come before a focused edit's own use of the same keys.
    qApp->installEventFilter(this);
}

DataSetActions::~DataSetActions()
{
    if (qApp) qApp->removeEventFilter(this);
}

QString DataSetActions::failureText(DataSetAction a) { return QString::fromUtf8(actionTexts()[index(a)].failure); }

bool DataSetActions::inForm(QWidget* w) const { return w && (w == form_ || form_->isAncestorOf(w)); }

void DataSetActions::setTarget(DataSource* source)
{
    if (source == target_) return;
    target_ = source;
    emit targetChanged(source);
}

void DataSetActions::onFocusChanged(QWidget* now)
{
    // Focus that leaves the form, or enters a control without a data source, keeps the previous
    // target. One action accepting the control's kind is enough to move it.
    if (!inForm(now)) return;
    DataAware* d = dataAwareOf(now);
    if (!d || !d->dataSource()) return;
    bool accepted = false;
    for (const ControlKinds& k : accepted_) accepted = accepted || k.testFlag(d->controlKind());
    if (accepted) setTarget(d->dataSource());
}

DataSource* DataSetActions::sourceOfFocus(DataSetAction a) const
{
    // Stricter than onFocusChanged: the kind must be accepted by this very action, so a control
    // can be the target and still refuse, for example, Delete.
    QWidget* focus = QApplication::focusWidget();
    if (!inForm(focus)) return nullptr;
    DataAware* d = dataAwareOf(focus);
    if (!d || !accepted_[index(a)].testFlag(d->controlKind())) return nullptr;
    return d->dataSource();
}

bool DataSetActions::trigger(DataSetAction a)
{
    DataSource* source = sourceOfFocus(a);
    if (!source || !source->active()) return false;
    setTarget(source);
    DataSetActionHooks& h = hooks_[index(a)];
    try {
        if (h.before) h.before(*source);
        perform(a, *source);
        if (h.after) h.after(*source);
        return true;
    } catch (const db::Abort&) {
        return false;
    } catch (...) {
        // Rethrowing inside the handler sorts out the error's text in one place. An exception of
        // an unknown type leaves it empty. The text goes to the failed hook alone; the box shows
        // the action's fixed message.
        QString text;
        try {
            throw;
        } catch (const db::DbError& e) {
            text = e.text();
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
        }
        if (!h.failed || h.failed(*source, text)) ShowError(failureText(a));
        return false;
    }
}

void DataSetActions::perform(DataSetAction a, DataSource& source)
{
    const DataSetActionHooks& h = hooks_[index(a)];
    if (h.perform) {
        h.perform(source);
        return;
    }
    db::DataSet& ds = *source.dataSet();
    switch (a) {
    case DataSetAction::Insert: ds.insert(); break;
    case DataSetAction::Edit: ds.edit(); break;
    case DataSetAction::Delete: ds.deleteRecord(); break;
    case DataSetAction::Post:
        // Text still held by the controls must reach the record before the post. A refusal throws
        // db::Abort here, which skips the post and makes trigger return false without a message.
        source.updateRecord();
        ds.post();
        break;
    }
}

bool DataSetActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && inForm(static_cast<QWidget*>(watched))) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(k->keyCombination());
        for (QAction* act : actions_)
            if (act->isEnabled() && act->shortcut() == pressed) {
                // An accepted ShortcutOverride would hand the key to the focused editor as
                // ordinary input. Ignoring it and stopping it here lets Qt go on to match the
                // action's shortcut.
                event->ignore();
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace land::ui
