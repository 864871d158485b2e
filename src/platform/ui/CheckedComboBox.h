#pragma once

#include <QComboBox>
#include <QList>
#include <QStandardItemModel>
#include <QStringList>

namespace land::ui {

// A drop-down list of items with ticks (the sort-column chooser): a click ticks or unticks an
// item and keeps the list open (opening the list toggles nothing); the box shows the ticked
// items, separated by commas.
class CheckedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CheckedComboBox(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    void setChecked(int index, bool on);
    bool isChecked(int index) const;
    void toggle(int index);
    void showPopup() override;
    void uncheckAll();
    // The ticked items in the list's order.
    QList<int> checkedIndexes() const;
    QStringList checkedTexts() const;
    QString summary() const { return checkedTexts().join(QStringLiteral(", ")); }

signals:
    void checkedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QStandardItemModel model_;
    int pressedRow_ = -1; // the item a press in the open list began on
};

} // namespace land::ui
