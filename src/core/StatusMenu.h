#pragma once

#include "Uni_Status.h"

#include <QMenu>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;

namespace land::db { class DataSet; }

namespace land::core {

inline constexpr const char* kIrreversibleQuestion = "Смена статуса необратима!\rПродолжить?";
inline constexpr const char* kContinueQuestion = "Продолжить?";

// One list of a card on which the status menu opens.
struct StatusList {
    db::DataSet* dataSet = nullptr;
    QString table;             // the registry table: its history, and its requests unless requestTable says otherwise
    QString requestTable;      // the name a request is filed under (T_PERSON_ADDRESS for a person's address)
    QString statusProcedure;   // PR_CHANGE_STATUS_<x>
    QString outputColumn;      // its output: VID, V<TABLE>_ID
    QString requestQuestion = QString::fromUtf8(kContinueQuestion);
    QString archiveQuestion = QString::fromUtf8(kIrreversibleQuestion);
    // After a confirm or an archive (committed): reopen what the card shows and position on
    // `id`. Empty: the list itself is reopened and positioned.
    std::function<void(qint64 id)> reopen;
    // Before a confirm (2) or an archive (3) of the current row: throw to refuse it (a
    // message shown by the card, then db::Abort).
    std::function<void(db::DataSet& list, int status)> beforeChange;
};

// The status menu PopupMenuStatus of a card: confirm, archive, request and history of the
// current row of one of the card's lists.
class StatusMenu : public QMenu {
    Q_OBJECT
public:
    explicit StatusMenu(QWidget* parent = nullptr);

    QAction* itStatus1; // "Статус "Подтвержденный""
    QAction* itStatus2; // "Статус "Архивный""
    QAction* itStatus3; // "Запрос на изменение статуса"
    QAction* itStatus4; // "История записи"

    // The status procedures whose execute right makes the user the card's controller.
    void setControllerProcedures(const QStringList& procedures) { controllerProcedures_ = procedures; }
    void addList(StatusList list);
    const StatusList* list(const db::DataSet* dataSet) const;
    // The card's guard before the menu opens (its save prompt, the pending-edits guard):
    // false, or a db::Abort, keeps the menu closed.
    std::function<bool(db::DataSet& list)> beforePopup;
    // While a confirm or an archive runs, the SQL-wait cursor shows and the card's window stays
    // above the others; the administration form shows neither.
    void setBusyWhileChanging(bool on) { busyWhileChanging_ = on; }

    // Sets the items for the list's current row; false when the menu must not open.
    bool prepare(db::DataSet& list);
    // prepare, then shows the menu at the screen position.
    bool popupFor(db::DataSet& list, const QPoint& globalPos);
    // The widget's context menu (a status text, a grid) opens the menu on the list.
    void attach(QWidget* widget, db::DataSet& list);

    // The items' actions on the list the menu last opened on. They raise what the server says.
    void confirmRow();
    void archiveRow();
    void requestRow();
    void historyRow();

    StatusMenuState state() const;

private:
    void changeTo(int status);
    void run(void (StatusMenu::*action)());
    StatusList& current();

    QStringList controllerProcedures_;
    std::vector<StatusList> lists_;
    int current_ = -1;
    bool busyWhileChanging_ = true;
};

} // namespace land::core
