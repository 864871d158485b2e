#pragma once

#include "GuideForm.h"

#include <QString>

class QAction;
class QMenu;
class QPushButton;

namespace land::ui { class DataSource; class DbTreeView; class HelpProvider; }

namespace land::reference {

// The generic tree list over ID / PARENT_ID: the flat guide's grid and card with a tree of
// the same list, whose menu adds rows at the root or below a node.
class TfTree_Guide_Form : public GuideForm {
    Q_OBJECT
public:
    explicit TfTree_Guide_Form(ui::HelpProvider* help = nullptr, QWidget* parent = nullptr);
    ~TfTree_Guide_Form() override;

    int showList(double& ID, ui::DataSource* dataSource, const QString& caption, const QString& tableName, bool showOK);

    ui::DbTreeView* DBTree = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* itAddChild = nullptr; // "Добавить потомка"
    QAction* itAdd = nullptr;      // "Добавить в корень"
    QAction* itDel = nullptr;      // "Удалить"
    QPushButton* bRebuildTree = nullptr; // "Обновить"

    // The menu's items by the rights on the table, read afresh at every opening.
    void PopupMenuPopup();
    void itAddChildClick();
    void itAddClick();
    void itDelClick();
    void bRebuildTreeClick();
    // After a visibility cascade's full commit: the list again, on the posted row.
    void reopenAfterCascade(db::DataSet& list, qint64 id);

protected:
    void bindList(ui::DataSource* source) override;
    bool closesAfterFailedSave() const override { return false; }
    void afterListOpened() override;
    void afterSearch() override;

private:
    QVariant selectedKey() const;
    void insertRow(const QVariant& parentId);

    QString tableName_;
};

TfTree_Guide_Form& fTree_Guide_Form();
// Start-up creates the form (after the data module) with the program's help.
void createTreeGuideForm(ui::HelpProvider& help);

// As ShowSimpleGuide; TableName is the access object whose insert and delete rights the
// tree's menu needs.
int ShowTreeGuide(double& ID, ui::DataSource* DataSource, const QString& Caption, const QString& TableName, bool ShowOK);

} // namespace land::reference
