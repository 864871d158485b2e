#pragma once

#include <QString>
#include <functional>

class QAbstractItemView;
class QAction;
class QMenu;
class QWidget;

namespace land::reference {

// The context menu of a classifier tree: "Добавить потомка", "Добавить в корень", "Удалить".
struct TreePopupMenu {
    QMenu* menu = nullptr;
    QAction* addChild = nullptr;
    QAction* add = nullptr;
    QAction* del = nullptr;
};

// Builds the menu on the tree's context-menu request; `prepare` sets the items before it
// shows. Each handler's error goes to the program's error display.
TreePopupMenu createTreePopupMenu(QWidget* owner, QAbstractItemView* tree, std::function<void()> prepare,
                                  std::function<void()> addChild, std::function<void()> add,
                                  std::function<void()> del);

} // namespace land::reference
