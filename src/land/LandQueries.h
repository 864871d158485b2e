#pragma once

#include <QString>

// The statements of the plot tree that the land card, its search and the benchmarks share.
namespace land::plots {

// One level of the plot tree (or, with a farm, every plot of that farm at any depth), in
// 19 columns: ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, STATUS, LOCAL_PREFIX, BEGIN_DATE,
// END_DATE, GUID, KOLKHOZ_ID, CAD_NUM_SORT, KOLKHOZ_NAME, UNIT_TYPE, IMAGE_INDEX,
// PARENT_CAD_NUM, IDENTIFY, INTERNAL_ID1, INTERNAL_ID2; ordered by the number without ':'.
// Binds :pParent_ID (0 = the top level), :pKolkhoz_ID (0 = the tree), :pDate,
// :pLocal_Prefix and :pRegion.
QString landLevelSelect();

// The same statement narrowed to the row :ID, to re-read a plot after its save.
QString landRefreshSelect();

// The parent and the number of the plot :pID (oqPred_Land).
QString parentOfPlotSql();

// IMAGE_INDEX: the node's picture.
enum LandImage : int {
    ImageParent = 1,      // has children, not on the map
    ImageLeaf = 2,        // no children, not on the map
    ImageBoundParent = 3, // has children, bound to a map object
    ImageBoundLeaf = 4,   // no children, bound
};

// A node that can be opened as a level.
inline bool hasChildrenImage(int imageIndex) { return imageIndex == ImageParent || imageIndex == ImageBoundParent; }

} // namespace land::plots
