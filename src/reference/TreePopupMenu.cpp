/*
 * Builds a three-item context menu for a tree view and ties it to the view's context-menu request,
 * running the caller's preparation before each showing.
 */
#include "TreePopupMenu.h"

#include "platform/ui/Messages.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>

namespace land::reference {

namespace {

QAction* item(QMenu* menu, const char* caption, const char* name, std::function<void()> run)
{
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    // The action is also the connection's context, so the handler goes away together with its
    // item.
    QObject::connect(a, &QAction::triggered, a, [run = std::move(run)] { ui::guarded(run); });
    return a;
}

} // namespace

TreePopupMenu createTreePopupMenu(QWidget* owner, QAbstractItemView* tree, std::function<void()> prepare,
                                  std::function<void()> addChild, std::function<void()> add,
                                  std::function<void()> del)
{
    TreePopupMenu p;
    p.menu = new QMenu(owner);
    p.menu->setObjectName(QStringLiteral("PopupMenu"));
    p.addChild = item(p.menu, "Добавить потомка", "itAddChild", std::move(addChild));
    p.add = item(p.menu, "Добавить в корень", "itAdd", std::move(add));
    p.del = item(p.menu, "Удалить", "itDel", std::move(del));
    // Without this policy Qt would not emit the request signal connected below.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu* menu = p.menu;
    QObject::connect(tree, &QWidget::customContextMenuRequested, owner,
                     [tree, menu, prepare = std::move(prepare)](const QPoint& at) {
                         ui::guarded(prepare);
                         // For item views the signal gives the point in viewport coordinates, so
                         // it is the viewport that maps it to the screen.
                         menu->exec(tree->viewport()->mapToGlobal(at));
                     });
    return p;
}

} // namespace land::reference
