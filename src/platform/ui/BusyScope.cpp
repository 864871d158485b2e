/*
 * QApplication keeps override cursors on a stack, so each constructor's push is paired with its
 * destructor's pop, and nested scopes leave the outer cursor in place.
 */
#include "BusyScope.h"

#include <QApplication>

namespace land::ui {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

BusyScope::BusyScope(QWidget* form) : form_(form)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (form_ && form_->isVisible()) {
        form_->raise();
        form_->activateWindow();
    }
}

BusyScope::~BusyScope()
{
    QApplication::restoreOverrideCursor();
}

} // namespace land::ui
