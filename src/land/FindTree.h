#pragma once

#include "platform/ui/ModalForm.h"

#include <QPointer>
#include <QString>

class QLineEdit;
class QPushButton;

namespace land::plots {

class LandTreeTarget;

// The search statement of dstLand_Find_CadNUM: every column of the plots whose number matches
// :pCad_Num with LIKE, the live version valid on :pDate first.
QString findByCadNumSql();

// The land card's tool window that finds a plot by its cadastral number and puts the card's
// tree on the plot's own level.
class TFind_Tree_num : public ui::ModalForm {
    Q_OBJECT
public:
    explicit TFind_Tree_num(QWidget* parent = nullptr);
    ~TFind_Tree_num() override;

    // Shown over the card without blocking it; the search then works on that card.
    void showOver(LandTreeTarget& card);
    LandTreeTarget* target() const { return target_; }

    void FormShow();
    void Bit_OKClick();
    void BitBtn2Click();
    // The search itself, on the card; the number is Cad_num's text.
    void FindLandByCadNum(LandTreeTarget& card);

    QLineEdit* Cad_num = nullptr;
    QPushButton* Bit_OK = nullptr;  // "OK"
    QPushButton* BitBtn2 = nullptr; // "Cancel"

protected:
    void showEvent(QShowEvent* event) override;

private:
    LandTreeTarget* target_ = nullptr;
};

TFind_Tree_num& Find_Tree_num();

// Ctrl+F of the land card's tree and holder grid.
void showCadastralSearch(LandTreeTarget& card);

} // namespace land::plots
