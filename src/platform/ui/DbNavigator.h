#pragma once

#include "DataSource.h"

#include <QFlags>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QToolButton;

namespace land::ui {

enum class NavButton : unsigned {
    First = 1u << 0, Prior = 1u << 1, Next = 1u << 2, Last = 1u << 3,
    Insert = 1u << 4, Delete = 1u << 5, Edit = 1u << 6, Post = 1u << 7, Cancel = 1u << 8, Refresh = 1u << 9,
};
Q_DECLARE_FLAGS(NavButtons, NavButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(NavButtons)

inline constexpr NavButtons kMoveButtons = NavButton::First | NavButton::Prior | NavButton::Next | NavButton::Last;
inline constexpr NavButtons kAllButtons = kMoveButtons | NavButton::Insert | NavButton::Delete | NavButton::Edit
    | NavButton::Post | NavButton::Cancel | NavButton::Refresh;

// Buttons that move through and edit a data source's dataset. The editing buttons are
// disabled when the dataset has no modifying statement at all; a delete asks "Удалить запись?".
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DbNavigator(QWidget* parent = nullptr, NavButtons buttons = kMoveButtons);

    void bind(DataSource* source);
    DataSource* dataSource() const { return source_.data(); }
    void setButtons(NavButtons buttons);
    NavButtons buttons() const { return buttons_; }
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    QToolButton* button(NavButton b) const;

    // Runs first; false skips the button's action (a form's pending-edits guard).
    std::function<bool(NavButton)> beforeAction;
    // Presses a button as a click does.
    void press(NavButton b);

signals:
    void clicked(land::ui::NavButton button); // after the action ran

private:
    void updateButtons();
    void run(NavButton b);

    QPointer<DataSource> source_;
    NavButtons buttons_;
    bool confirmDelete_ = true;
    std::array<QToolButton*, 10> buttonWidgets_{};
};

} // namespace land::ui
