#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace land::plots {

class TfLand;

// "Операции над объектами": the merge and split groups of the land card, and the card's
// pending move ("Переместить" / "Привязать"). The work itself is LandOperations'.
class LandOperationsTab : public QWidget {
    Q_OBJECT
public:
    explicit LandOperationsTab(TfLand& card);

    // The tree menu's items: "Объединить" on the current plot, and either click of the move.
    void joint();
    void moveClick();
    // The quarter of the merged plot or of the split parts, chosen among the plots.
    void pickQuarter(bool forMerge);
    void addPart();
    void merge();
    void separate();
    void clearMerge();
    void clearSeparate();
    // The card's entry ends a pending move; its close empties the merge list with its memo.
    void endMove();
    bool movePending() const { return MoveLandID != 0; }

    QList<qint64> MergeLandIDs;
    qint64 MergeParentID = 0;
    qint64 SplitParentID = 0;
    qint64 MoveLandID = 0;
    int MoveLandStatus = -1;
    int MoveLandIdentify = 0;

    QPlainTextEdit* Memo_Merge;
    QLineEdit* edCadNum_Merge;
    QToolButton* bCadNum_Merge;
    QLineEdit* edCad_Num_Merge;
    QPushButton* Button_Merge;
    QPushButton* Button_Clear;
    QPlainTextEdit* Memo_Separate;
    QLineEdit* edCadNum_Separate;
    QToolButton* bCadNum_Separate;
    QLineEdit* edCad_Num_Separate;
    QPushButton* Button_Add;
    QPushButton* Button_Separate;
    QPushButton* Button_Clear1;

private:
    // Runs an operation with the card's pending edits saved first; a refusal or a failure is
    // said, and false returned.
    template <typename F> bool run(F&& operation);
    void showResult(qint64 parent, qint64 plot);
    TfLand& card_;
};

} // namespace land::plots
