#pragma once

#include "platform/ui/ModalForm.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace land::db { class DataSet; class Query; }
namespace land::forms { class SavePrompt; }
namespace land::ui {
class DataSetActions;
class DataSource;
class DbEdit;
class DbGrid;
class DbLookupComboBox;
class DbMemo;
class DbNavigator;
class DbTreeView;
class HelpProvider;
}

namespace land::reference {

// The OKATO classifier, browsed and edited one level at a time: the children of one unit,
// walked down by a double-click and up by the level button. Units are hidden, never deleted;
// a change of a unit's visibility gives its whole subtree the same visibility.
class TForm_OKato : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TForm_OKato(ui::HelpProvider* help = nullptr, QWidget* parent = nullptr);
    ~TForm_OKato() override;

    // The entry: false at once when the form is already shown; true when closed with OK, ID
    // then being the current unit's (-1 for an empty level).
    bool showOkato(double& ID, bool showOK);

    // Opens the children of ParentID (0: the top level), with the write statements the role holds.
    void OpenOKATOLevel(double ParentID);

    // The level shown: 0 for the top.
    qint64 levelParent() const { return levelParent_; }
    db::DataSet& level() const { return *dstOKATO; }
    db::DataSet& searchSet() const { return *dstOKATOF; }
    ui::DataSetActions& actions() const { return *actions_; }

    // The commands, as their controls run them.
    void dxDBTreeViewDblClick();
    void bLevelClick();
    void bRefreshClick();
    void PopupMenuPopup();
    void itAddChildClick();
    void itAddClick();
    void itDelClick();
    void bFindClick();

    ui::DbNavigator* DBNavigator = nullptr;
    QComboBox* cbFind = nullptr;
    QLineEdit* edFind = nullptr;
    QPushButton* bFind = nullptr;
    QPushButton* bLevel = nullptr;
    ui::DbTreeView* dxDBTreeView = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* itAddChild = nullptr; // "Добавить потомка"
    QAction* itAdd = nullptr;      // "Добавить в корень"
    QAction* itDel = nullptr;      // "Удалить"
    QTabWidget* pc = nullptr;
    ui::DbGrid* gr = nullptr;
    QWidget* tsCard = nullptr;
    ui::DbEdit* edCode = nullptr;
    ui::DbEdit* edFullName = nullptr;
    ui::DbEdit* edName = nullptr;
    ui::DbMemo* mmNotes = nullptr;
    QWidget* pVisible = nullptr; // the visibility and origin boxes with their labels
    ui::DbLookupComboBox* lcVisible = nullptr;
    ui::DbLookupComboBox* lcOrigin = nullptr;
    QPushButton* bRefresh = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

private:
    struct Unit {
        qint64 parent = 0; // 0: a top-level unit (no parent, or its own)
        QString name;
        QString fullName;
    };
    std::optional<Unit> readUnit(qint64 id);
    // Opens a level, positions on a unit of it and sets the level button.
    void showLevel(qint64 parent, const QVariant& positionOn = {});
    void setLevelButton();
    void applyMode();
    void attachLookups();
    bool currentIsSelectedNode() const;
    // A pending edit of the level is saved, dropped or kept by the user's answer; false keeps it.
    bool resolvePendingEdit();
    void afterPost(db::DataSet& ds);
    void insertUnit(const QVariant& parentId, const QString& name, const QString& shownFullName);
    void logAction(int kind, const QString& errorText, double recordId);
    void fieldChanged();
    void valueChanged();
    void startSearch();
    void showHit();
    void endSearch(bool tellFinished);

    std::unique_ptr<db::DataSet> dstOKATO;
    std::unique_ptr<db::DataSet> dstOKATOF;
    std::unique_ptr<ui::DataSource> dsOKATO;
    std::unique_ptr<forms::SavePrompt> prompt_;
    ui::DataSetActions* actions_ = nullptr;
    bool lookupsAdded_ = false;
    qint64 levelParent_ = 0;
    QString levelName_;
    int rememberedVisible_ = 0; // IS_VISIBLE when the last edit began
    double deletedId_ = 0;
    bool settingUp_ = false;
};

TForm_OKato& Form_OKato();
// Start-up creates the form (after the data module) with the program's help.
void createFormOKato(ui::HelpProvider& help);

bool ShowOKATO(double& ID, bool ShowOK);

// The LIKE pattern of a typed search value for a field ("NAME", "CODE" or "NOTES"); none when
// nothing is to be searched (a code longer than the column).
std::optional<QString> okatoSearchPattern(const QString& field, const QString& typed);

} // namespace land::reference
