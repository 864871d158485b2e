/*
 * Keeps the ticks as check states in a one-column model and paints their joined texts where a
 * combo box shows its current item. The event filter takes clicks and the Space and Enter keys of
 * the open list before the combo box can treat them as a choice and close. A tick changed by hand
 * or by setChecked ends in the model's itemChanged, which repaints the box and emits
 * checkedChanged.
 */
#include "CheckedComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStylePainter>
#include <utility>

namespace land::ui {

CheckedComboBox::CheckedComboBox(QWidget* parent) : QComboBox(parent)
{
    setModel(&model_);
    setEditable(false);
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    connect(&model_, &QStandardItemModel::itemChanged, this, [this] {
        update();
        emit checkedChanged();
    });
}

void CheckedComboBox::setItems(const QStringList& items)
{
    model_.clear();
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item without a check state is drawn without a tick box. The state is set before the
        // item joins the model, so filling the list emits no checkedChanged.
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        model_.appendRow(item);
    }
    update();
}

void CheckedComboBox::setChecked(int index, bool on)
{
    // An index outside the list yields no item and is ignored; setting the state an item already
    // has emits nothing.
    if (QStandardItem* item = model_.item(index)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool CheckedComboBox::isChecked(int index) const
{
    const QStandardItem* item = model_.item(index);
    return item && item->checkState() == Qt::Checked;
}

void CheckedComboBox::toggle(int index) { setChecked(index, !isChecked(index)); }

void CheckedComboBox::uncheckAll()
{
    for (int i = 0; i < model_.rowCount(); ++i) setChecked(i, false);
}

QList<int> CheckedComboBox::checkedIndexes() const
{
    QList<int> out;
    for (int i = 0; i < model_.rowCount(); ++i)
        if (isChecked(i)) out.push_back(i);
    return out;
}

QStringList CheckedComboBox::checkedTexts() const
{
    QStringList out;
    for (int i : checkedIndexes()) out.push_back(model_.item(i)->text());
    return out;
}

bool CheckedComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // The press that opens the list ends with a release over whatever item then lies under the
    // pointer: only a press and a release on the same item are a click that toggles it.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A press below the last item gives row -1, which no valid release can match.
        pressedRow_ = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
        return true;
    }
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex i = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const int pressed = std::exchange(pressedRow_, -1);
        if (i.isValid() && i.row() == pressed) toggle(i.row());
        return true; // the list stays open
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Space || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (view()->currentIndex().isValid()) toggle(view()->currentIndex().row());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CheckedComboBox::showPopup()
{
    // The press that opens the list lands on the box, not in the list, so the row stays -1 and the
    // release that follows, say over row 0, toggles nothing.
    pressedRow_ = -1;
    QComboBox::showPopup();
}

void CheckedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = summary();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace land::ui
