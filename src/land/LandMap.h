#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace land::plots {

class TfLand;

// The land card's side of the map link: the items of the tree menu's submenu "Карта" and the
// program's answer when the user picks an object on the map.
class LandMap : public QObject {
    Q_OBJECT
public:
    LandMap(TfLand& card, QMenu& submenu);
    ~LandMap() override;

    QAction* Connect_Guide; // "Открыть карту"
    QAction* GUID_Create;   // "Создать GUID"
    QAction* GUID_Delete;   // "Удалить GUID"
    QAction* getarea;       // "Площадь участка"
    QAction* SubObj;        // "Показать на карте"
    QAction* FindGuide;     // "Поиск земельного участка"
    QAction* Disconnect;    // "Закрыть карту"

    // Showing the card: the items follow whether the map is linked.
    void setItemsByLink();
    // Opening the submenu: "Удалить GUID" only for a bound plot.
    void beforeSubmenu();

    void Connect_GuideClick();
    void GUID_CreateClick();
    void GUID_DeleteClick();
    void getareaClick();
    void SubObjClick();
    void FindGuideClick();
    void DisconnectClick();

    // The map asks for the data of the plot bound to the picked object.
    qint32 OnGetSemanticData(const QString& fguid);

private:
    struct Plot {
        qint64 id = 0;
        qint64 parent = 0;
        QString guid;
        int status = 0;
    };
    void setLinked(bool open);
    bool currentPlot(Plot& plot);
    bool mayChangeBinding(const Plot& plot);
    void showPlotAgain(qint64 id, qint64 parent);
    bool cardIsFree() const;

    TfLand& card_;
    bool busy_ = false;  // one of the items is at work (it may wait in a question)
};

} // namespace land::plots
