#include "LandQueries.h"

#include "core/SqlFragments.h"

#include <QStringList>

namespace land::plots {

namespace {

// The row is live, valid on the working date and visible to the user's district.
QString liveVisible(const QString& alias)
{
    return QStringLiteral("%1.IDENTIFY <> 3 and %2 and %3")
        .arg(alias, core::ValidityWindow(alias), core::DistrictVisibility(alias));
}

enum class Children { None, Some, Any };
enum class Mode { Tree, Farm };

struct Branch {
    Mode mode;
    Children children;
    bool bound;
    int image;
};

// The six selects: a plot falls in exactly one of them for one mode.
constexpr Branch kBranches[] = {
    {Mode::Tree, Children::None, false, ImageLeaf},
    {Mode::Tree, Children::Some, false, ImageParent},
    {Mode::Farm, Children::Any, false, ImageLeaf},
    {Mode::Tree, Children::None, true, ImageBoundLeaf},
    {Mode::Tree, Children::Some, true, ImageBoundParent},
    {Mode::Farm, Children::Any, true, ImageBoundLeaf},
};

QString branchSelect(const Branch& b, bool oneRow)
{
    // Every branch yields the same column types, as a union demands: constants are cast.
    QString sql = QStringLiteral(
        "select l.ID, l.PARENT_ID, l.CAD_NUM, l.AREA, l.UNIT_TYPE_ID, l.STATUS, l.LOCAL_PREFIX, "
        "l.BEGIN_DATE, l.END_DATE, l.GUID, l.KOLKHOZ_ID, "
        "cast(replace(l.CAD_NUM, ':', '') as varchar(25)) as CAD_NUM_SORT, "
        "k.NAME as KOLKHOZ_NAME, u.SHORT_NAME as UNIT_TYPE, "
        "cast(%1 as integer) as IMAGE_INDEX, %2 as PARENT_CAD_NUM, "
        "l.IDENTIFY, l.INTERNAL_ID1, l.INTERNAL_ID2 "
        "from T_LAND l "
        "left join T_KOLKHOZ k on k.ID = l.KOLKHOZ_ID "
        "left join T_UNIT_TYPE u on u.ID = l.UNIT_TYPE_ID ")
        .arg(b.image)
        .arg(b.mode == Mode::Farm ? QStringLiteral("cast(p.CAD_NUM as varchar(25))")
                                  : QStringLiteral("cast('' as varchar(25))"));
    if (b.mode == Mode::Farm)
        // The parent's number only from a parent the user may see on the date.
        sql += QStringLiteral("left join T_LAND p on p.ID = l.PARENT_ID and %1 ").arg(liveVisible(QStringLiteral("p")));

    QStringList where{liveVisible(QStringLiteral("l"))};
    if (b.mode == Mode::Tree) {
        where << QStringLiteral("cast(:pKolkhoz_ID as bigint) = 0")
              // The top level (0) is the plots without a parent. One comparison, not an "or" over
              // the parameter, so the PARENT_ID index serves the root and a child level alike;
              // in the farm view it looks for a parent no plot has, so these selects read nothing.
              << QStringLiteral("l.PARENT_ID is not distinct from iif(cast(:pKolkhoz_ID as bigint) = 0, "
                                "nullif(cast(:pParent_ID as bigint), 0), -1)");
        // Walked along the PARENT_ID index (the order asks for it), the test stops at the first
        // live child instead of gathering every child of the plot first. The district's column is
        // read as a value, so that no LOCAL_PREFIX index joins the walk.
        const QString child =
            QStringLiteral("exists (select 1 from T_LAND c where c.PARENT_ID = l.ID and %1 order by c.PARENT_ID)")
                .arg(liveVisible(QStringLiteral("c"))
                         .replace(QStringLiteral("c.LOCAL_PREFIX"), QStringLiteral("(c.LOCAL_PREFIX + 0)")));
        where << (b.children == Children::Some ? child : QStringLiteral("not ") + child);
    } else {
        where << QStringLiteral("cast(:pKolkhoz_ID as bigint) <> 0") << QStringLiteral("l.KOLKHOZ_ID = :pKolkhoz_ID");
    }
    // A GUID of blanks or the empty text binds nothing. Written so that no index serves it: the
    // unbound plots are most of the table, and a GUID index range would read them all.
    where << (b.bound ? QStringLiteral("coalesce(l.GUID, '') <> ''") : QStringLiteral("coalesce(l.GUID, '') = ''"));
    if (oneRow) where << QStringLiteral("l.ID = :ID");
    return sql + QStringLiteral("where ") + where.join(QStringLiteral(" and "));
}

QString levelUnion(bool oneRow)
{
    QStringList selects;
    for (const Branch& b : kBranches) selects << branchSelect(b, oneRow);
    // Column 12 is the number without ':', so numbers sort by their digits.
    return selects.join(QStringLiteral("\nunion\n")) + QStringLiteral("\norder by 12, 1");
}

} // namespace

QString landLevelSelect() { return levelUnion(false); }

QString landRefreshSelect() { return levelUnion(true); }

QString parentOfPlotSql() { return QStringLiteral("select PARENT_ID, CAD_NUM from T_LAND where ID = :pID"); }

} // namespace land::plots
