#pragma once

#include <QtGlobal>

class QWidget;

namespace land::plots {

// What the cadastral-number search (and later the map's callback) needs of the land card.
class LandTreeTarget {
public:
    virtual ~LandTreeTarget() = default;
    virtual void ReOpenLand(double KolkhozID, double ParentID) = 0; // loads a level (or a farm's plots)
    virtual bool farmFilterOn() const = 0;   // chbFilter_Land_Kolkhoz ticked
    virtual double farmId() const = 0;       // FKolkhozID
    virtual bool locatePlot(qint64 id) = 0;  // positions the tree on the plot; false when it is not on the level
    virtual void dxDBTreeViewChange() = 0;   // the plot change: reopens the satellites
    virtual void showParent(qint64 parentId) = 0; // captions and enables "<<" for a parent, disables it for 0
    virtual QWidget* window() = 0;
};

} // namespace land::plots
