#pragma once

#include "GuideSearch.h"
#include "core/Uni_IN_LOG.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ModalForm.h"

#include <QPointer>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QHBoxLayout;
class QWidget;

namespace land::db { class DataSet; }
namespace land::ui {
class DataSource;
class DbEdit;
class DbGrid;
class DbLookupComboBox;
class DbNavigator;
}

namespace land::reference {

// What the flat and the tree guide share: a list handed in by the caller, shown in a grid
// and on a card of four fields, a navigator, the field search, the save prompt at closing,
// the commit on every close and the action log of the rows saved through it.
class GuideForm : public ui::ModalForm {
    Q_OBJECT
public:
    GuideForm(GuideKind kind, QWidget* parent);
    ~GuideForm() override;

    ui::DbNavigator* DBNavigator = nullptr;
    QComboBox* cbFind = nullptr;
    QLineEdit* edFind = nullptr;
    QPushButton* bFind = nullptr;
    QTabWidget* pc = nullptr;
    ui::DbGrid* gr = nullptr;
    std::array<QWidget*, 4> pField{};
    std::array<QLabel*, 4> lField{};
    std::array<ui::DbEdit*, 4> edField{};
    ui::DbLookupComboBox* lcVisible = nullptr;
    ui::DbLookupComboBox* lcOrigin = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

    // The list of the running call; none between calls.
    ui::DataSource* currentSource() const { return source_.data(); }
    db::DataSet* list() const;
    GuideSearch& search() { return *search_; }

    void bFindClick();

protected:
    // The common steps of a showing; returns the modal result and sets ID on OK.
    int showGuide(double& ID, ui::DataSource* source, const QString& caption, bool showOK);
    // Hooks of the two forms.
    virtual void bindList(ui::DataSource* source) = 0;
    virtual void afterListOpened() {}
    virtual void afterClosed() {}
    virtual int pixelsPerCharacter(const ui::DataSource*) const { return 12; }
    // A save at closing failed: true closes the form anyway.
    virtual bool closesAfterFailedSave() const = 0;
    virtual void afterSearch() {}

    // The log of a row the guide wrote: the action of the guide's log record, the list's first field.
    void logRow(const QString& errorText);
    void setLogAction(int action) { logRecord_.ActionID = action; }
    // Makes the list's lookup columns and combos follow the reference-book mode.
    void showColumns();
    // A pending edit of the list is saved, dropped or kept by the user's answer (the shared
    // save prompt); false keeps it. A failed save closes the flat guide without the change.
    bool resolvePendingEdit();

    QVBoxLayout* topLayout = nullptr;   // navigator and search row
    QHBoxLayout* searchRow = nullptr;
    QHBoxLayout* buttonRow = nullptr;
    QWidget* cardPage = nullptr;
    QWidget* listArea = nullptr;        // where the page control sits (the tree guide adds its tree)

private:
    bool FormCloseQuery();
    void layoutForm();
    void unbindCard();

    QPointer<ui::DataSource> source_;
    core::TLog_data logRecord_;
    std::unique_ptr<GuideSearch> search_;
};

// The two lookup fields of a classifier list.
bool hasLookup(db::DataSet& list, const char* name);
void hideLookups(db::DataSet& list);

} // namespace land::reference
