// The plot history read by the lineage's IDs returns the rows the plain filter over the whole
// table returned: the same rows, the same columns, the same order, on every shape of lineage.
#include "ServerFixture.h"

#include <QDate>

using namespace land::db;
using namespace land::servertest;

namespace {

class PlotHistory : public DemoSuite {
protected:
    void TearDown() override { tx().rollback(); }
};

// The history as a filter over every row of T_LAND: what the procedure must keep returning.
const char* const kFilterHistory =
    "with recursive LINEAGE (ID, DEPTH) as ("
    "  select L.ID, 0 from T_LAND L where L.ID = :PID or L.ID = :PINTERNAL_ID"
    "  union all"
    "  select A.ID, G.DEPTH + 1 from LINEAGE G join T_LAND C on C.ID = G.ID"
    "    join T_LAND A on A.ID = C.INTERNAL_ID1 or (A.INTERNAL_ID2 = C.ID and A.STATUS = 3)"
    "   where G.DEPTH < 64 and A.IDENTIFY <> 3) "
    "select R.ID, R.PARENT_ID, R.CAD_NUM, R.AREA, R.UNIT_TYPE_ID, R.KOLKHOZ_ID, R.GUID, R.INTERNAL_ID1, "
    "  R.INTERNAL_ID2, R.LOCAL_PREFIX, R.BEGIN_DATE, R.END_DATE, R.STATUS, R.IDENTIFY, "
    "  (select first 1 P1.CAD_NUM from T_LAND P1 where P1.ID = R.INTERNAL_ID1) as INTERNAL_CAD_NUM1, "
    "  (select first 1 P2.CAD_NUM from T_LAND P2 where P2.ID = R.INTERNAL_ID2) as INTERNAL_CAD_NUM2 "
    "from T_LAND R where R.IDENTIFY <> 3 "
    "  and (R.ID in (select ID from LINEAGE) or R.INTERNAL_ID1 = :PID or R.INTERNAL_ID2 = :PID) "
    "order by R.BEGIN_DATE, R.ID";

constexpr qint64 B = 2100000000;

struct Plot {
    qint64 id;
    QVariant internalId1;
    QVariant internalId2;
    int status;
    int identify;
};

} // namespace

TEST_F(PlotHistory, LineageByIdsReturnsTheFilteredRows)
{
    const Plot plots[] = {
        // a chain of splits, each part from the one before, the last one live
        {B + 1, {}, {}, 3, 0}, {B + 2, B + 1, {}, 3, 0}, {B + 3, B + 2, {}, 3, 0}, {B + 4, B + 3, {}, 1, 2},
        // archived copies of the live end, and a deleted one
        {B + 5, B + 4, {}, 3, 0}, {B + 6, B + 4, {}, 3, 0}, {B + 7, B + 4, {}, 3, 3},
        // B + 10 merged from B + 11 and B + 12 (archived into it); B + 13 names it but is not archived
        {B + 10, B + 11, {}, 0, 0}, {B + 11, B + 3, B + 10, 3, 0}, {B + 12, {}, B + 10, 3, 0}, {B + 13, {}, B + 10, 1, 0},
        // a cycle left by bad data, and a deleted plot inside a chain
        {B + 20, B + 21, {}, 1, 0}, {B + 21, B + 20, {}, 3, 0}, {B + 30, {}, {}, 3, 3}, {B + 31, B + 30, {}, 1, 0},
    };
    int day = 0;
    for (const Plot& p : plots)
        run(tx(), "insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, STATUS, IDENTIFY, LOCAL_PREFIX, "
                  "BEGIN_DATE, INTERNAL_ID1, INTERNAL_ID2) values (:ID, null, :CAD, 1.5, 21, :S, :I, 1, :D, :ID1, :ID2)",
            {{"ID", p.id}, {"CAD", QStringLiteral("61:02:%1").arg(p.id - B)}, {"S", p.status}, {"I", p.identify},
             // two plots share a day, so the order's second key counts too
             {"D", QDate(2023, 1, 1).addDays(day++ / 2)}, {"ID1", p.internalId1}, {"ID2", p.internalId2}});

    std::vector<std::pair<QVariant, QVariant>> cases; // (PINTERNAL_ID, PID)
    for (const Plot& p : plots) {
        cases.emplace_back(QVariant(), p.id);
        cases.emplace_back(p.id, QVariant());
        cases.emplace_back(p.id, p.id);
        if (!p.internalId1.isNull()) cases.emplace_back(p.internalId1, p.id);
    }
    cases.emplace_back(B + 99, B + 99);
    cases.emplace_back(QVariant(), QVariant());
    for (const auto& [internalId, id] : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(text(internalId), text(id)).toStdString());
        const Params params{{"PINTERNAL_ID", internalId}, {"PID", id}};
        const std::vector<Row> want = rows(tx(), kFilterHistory, params);
        EXPECT_EQ(describe(rows(tx(), "select * from pr_REC_LAND_HISTORY(:PINTERNAL_ID, :PID)", params)), describe(want));
    }
    // The fixture reaches the shapes it names: a four-part chain with its copies, a merge.
    EXPECT_EQ(ids(tx(), "select ID from pr_REC_LAND_HISTORY(null, :ID)", {{"ID", B + 4}}),
              (std::vector<qint64>{B + 1, B + 2, B + 3, B + 4, B + 5, B + 6}));
    EXPECT_EQ(ids(tx(), "select ID from pr_REC_LAND_HISTORY(null, :ID)", {{"ID", B + 10}}),
              (std::vector<qint64>{B + 1, B + 2, B + 3, B + 10, B + 11, B + 12, B + 13}));
}
