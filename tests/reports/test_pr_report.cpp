// PR_REPORT over a small fixture: which holder rows each filter keeps, and what a row says.
#include "ReportsFixture.h"
#include "reports/MainReport.h"

#include <set>

using namespace land;
using reports::ReportParams;

namespace {

// One result row. The areas stand in the order of the field list in report(): category, group,
// type, registration 1, registration 2.
struct Row {
    qint64 owner = 0;
    QString right, name, cad, lease, leaseOwner, docRight, kolkhoz, settle, guid;
    double areas[5] = {};
    QVariant landId;
};

class PrReport : public test::ReportsFixture {
protected:
    // The base has to run first: it empties the rights and characteristics tables that
    // insertReportData() then fills.
    void SetUp() override
    {
        ReportsFixture::SetUp();
        insertReportData();
    }
    // Only the date and the boundary plot are set. A test adds its filter to this, and a member it
    // leaves alone must not restrict the report.
    static ReportParams base()
    {
        ReportParams p;
        p.pDate = workDate();
        p.pLand_ID = 9100;
        return p;
    }
    // Runs the program's own statement with the program's own binding, so both are under test.
    // Fields are read by name, and the order of the columns does not matter.
    std::vector<Row> report(const ReportParams& p)
    {
        db::Query q(core::session().transaction(), reports::mainReportStatement());
        p.bind(q);
        std::vector<Row> out;
        for (q.execute(); !q.eof(); q.next()) {
            Row r;
            r.right = q.field("RIGHT_NAME").toString();
            r.name = q.field("OWNER_NAME").toString();
            r.owner = q.field("RIGHT_OWNER_ID").toLongLong();
            r.landId = q.field("LAND_ID");
            const char* areas[] = {"AREA_CATEGORY", "AREA_GROUP", "AREA_TYPE", "AREA_REGISTRATION1", "AREA_REGISTRATION2"};
            // A null area becomes 0 here, so the tests cannot tell it from a real zero.
            for (int i = 0; i < 5; ++i) r.areas[i] = q.field(QString::fromLatin1(areas[i])).toDouble();
            r.cad = q.field("CAD_NUM").toString();
            r.lease = q.field("LEASE").toString();
            r.leaseOwner = q.field("LEASE_OWNER").toString();
            r.docRight = q.field("DOC_RIGHT").toString();
            r.kolkhoz = q.field("KOLKHOZ_NAME").toString();
            r.settle = q.field("SETTLE_NAME").toString();
            r.guid = q.field("FGUID").toString();
            out.push_back(r);
        }
        return out;
    }
    // A set drops repeated holders and the order of rows; tests that care about those use report()
    // directly.
    std::set<qint64> owners(const ReportParams& p)
    {
        std::set<qint64> ids;
        for (const Row& r : report(p)) ids.insert(r.owner);
        return ids;
    }
};

} // namespace

TEST_F(PrReport, EachFilterKeepsItsHolders)
{
    struct Case {
        const char* name;
        std::function<void(ReportParams&)> set;
        std::set<qint64> expected;
    };
    // Many filters look at the plot and keep all its reported holders. Kind 7 is the lease on
    // 9101, so 9601 and 9602 stay although their own right is of kind 3. The charge belongs to
    // right 9405, yet 9603 stays as a holder of the same plot 9102. Registration is judged by the
    // holder's own right: 9605 is unregistered, 9603 is not. Plot 9102 has 50 000 m2, or 5 ha, so
    // it passes ">= 5" and fails "> 6". An unknown comparison keeps nobody instead of being
    // ignored.
    const std::vector<Case> cases = {
        {"no filter", [](ReportParams&) {}, {9601, 9602, 9603, 9605}},
        {"one person", [](ReportParams& p) { p.p = 1; p.pPerson_ID = 9201; }, {9601}},
        {"one entity", [](ReportParams& p) { p.p = 2; p.pEnterprise_ID = 9301; }, {9602, 9605}},
        {"entities only", [](ReportParams& p) { p.pIs_Enterprise = 1; }, {9602, 9605}},
        {"persons only", [](ReportParams& p) { p.pIs_Person = 1; }, {9601, 9603}},
        {"both kinds ticked", [](ReportParams& p) { p.pIs_Person = p.pIs_Enterprise = 1; }, {9601, 9602, 9603, 9605}},
        {"plot with a lease", [](ReportParams& p) { p.pRight_Type_ID = 7; }, {9601, 9602}},
        {"area >= 5 ha after conversion", [](ReportParams& p) { p.pArea = 5; p.pArea_Cond = ">="; }, {9601, 9602, 9603, 9605}},
        {"area > 6 ha", [](ReportParams& p) { p.pArea = 6; p.pArea_Cond = ">"; }, {9601, 9602}},
        {"area = 10 ha", [](ReportParams& p) { p.pArea = 10; p.pArea_Cond = "="; }, {9601, 9602}},
        {"area < 5 ha", [](ReportParams& p) { p.pArea = 5; p.pArea_Cond = "<"; }, {}},
        {"unknown comparison", [](ReportParams& p) { p.pArea = 5; p.pArea_Cond = "<>"; }, {}},
        {"permitted use", [](ReportParams& p) { p.pPermitted_Use_Type_ID = 1; }, {9603, 9605}},
        {"land category 2", [](ReportParams& p) { p.pLand_Category_ID = 2; }, {9603, 9605}},
        {"land group 1", [](ReportParams& p) { p.pLand_Group_ID = 1; }, {9601, 9602, 9603, 9605}},
        {"land type 1", [](ReportParams& p) { p.pLand_Type_ID = 1; }, {9601, 9602}},
        {"investment plots", [](ReportParams& p) { p.pIs_Investment = 1; }, {9601, 9602}},
        {"category changed", [](ReportParams& p) { p.pTranslate_Category = 1; }, {9603, 9605}},
        {"object on the plot", [](ReportParams& p) { p.pObject_ID = 9951; }, {9601, 9602}},
        {"never registered", [](ReportParams& p) { p.pNot_Registration_Type = 1; }, {9605}},
        {"registration kind 2", [](ReportParams& p) { p.pRegistration_Type_ID = 2; }, {9603}},
        {"charge of any term", [](ReportParams& p) { p.pCharge_Type_ID = 1; }, {9603, 9605}},
        {"charge for 3 years", [](ReportParams& p) { p.pCharge_Type_ID = 1; p.pPeriod = 3; p.pUnit_Type_ID = 123; }, {9603, 9605}},
        {"charge for the term's 1096 days", [](ReportParams& p) { p.pCharge_Type_ID = 1; p.pPeriod = 1096; p.pUnit_Type_ID = 117; }, {9603, 9605}},
        {"charge for 4 years", [](ReportParams& p) { p.pCharge_Type_ID = 1; p.pPeriod = 4; p.pUnit_Type_ID = 123; }, {}},
        {"settlement 1", [](ReportParams& p) { p.pSettle_ID = 1; }, {9601, 9602}},
        {"settlement 2", [](ReportParams& p) { p.pSettle_ID = 2; }, {9603, 9605}},
        {"another boundary", [](ReportParams& p) { p.pLand_ID = 9199; }, {9607}},
        {"a date before the rights", [](ReportParams& p) { p.pDate = QDate(2019, 1, 1); }, {}},
    };
    // Each case starts from a fresh base(), so filters do not add up, and a failed case does not
    // stop the others.
    for (const Case& c : cases) {
        ReportParams p = base();
        c.set(p);
        EXPECT_EQ(owners(p), c.expected) << c.name;
    }
}

TEST_F(PrReport, HectaresLeasesAndDocumentsOfARow)
{
    std::map<qint64, Row> byOwner;
    // The map's [] makes an empty Row for a missing holder, so the size is checked before any row
    // is used.
    for (const Row& r : report(base())) byOwner[r.owner] = r;
    ASSERT_EQ(byOwner.size(), 4u);
    // Land type 1 on 9101 is 3 ha plus a tenth of 10 ha, so 4 ha, and both its holders show that
    // whole figure. The other columns follow the holder's part. 9605 has 1 ha in the group column
    // only, because its plot is of category 2 and its right is unregistered.
    struct Expect { qint64 owner; double areas[5]; };
    // Category, group, land type 1 of the whole plot, registrations 1 and 2.
    const Expect expected[] = {
        {9601, {5, 5, 4, 5, 0}},  // half of 10 ha
        {9602, {2, 2, 4, 2, 0}},  // its own 2 ha
        {9603, {0, 5, 0, 0, 5}},  // 1/0: the whole 5 ha of 50 000 m2; category 2
        {9605, {0, 1, 0, 0, 0}},
    };
    for (const Expect& e : expected)
        for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(byOwner[e.owner].areas[i], e.areas[i]) << e.owner << " area " << i;

    const Row& ivanov = byOwner[9601];
    EXPECT_EQ(ivanov.name, QStringLiteral("Иванов Иван Иванович"));
    EXPECT_EQ(ivanov.right, QStringLiteral("Собственность"));
    EXPECT_EQ(ivanov.cad, QStringLiteral("01:01:01"));
    EXPECT_EQ(ivanov.guid, QStringLiteral("{G-9101}"));
    // Both blanks before "от" belong to the text. They are there without a series, as here, and
    // also after the series 77 in the right's document below.
    EXPECT_EQ(ivanov.lease, QStringLiteral("Договор аренды №12  от 2010-03-01"));
    EXPECT_EQ(ivanov.leaseOwner, QStringLiteral("ООО Лизинг"));
    EXPECT_EQ(ivanov.docRight, QStringLiteral("Свидетельство №А-1 77  от 2015-05-05"));
    EXPECT_EQ(ivanov.landId.toLongLong(), 9101); // the plot, for the totals
    EXPECT_TRUE(ivanov.kolkhoz.isEmpty());

    const Row& petrov = byOwner[9603];
    // Petrov has no third name, and the blank that would precede it remains at the end.
    EXPECT_EQ(petrov.name, QStringLiteral("Петров Петр "));
    // Plot 9102 has no lease: the contract text is then an asterisk, while the lessee is empty.
    EXPECT_EQ(petrov.lease, QStringLiteral("*"));
    EXPECT_EQ(petrov.leaseOwner, QString());
    EXPECT_EQ(petrov.docRight, QString());
}

TEST_F(PrReport, OrderedByFarmThenKindWithNamesOnlyForASettlement)
{
    std::vector<QString> kinds;
    for (const Row& r : report(base())) kinds.push_back(r.right);
    ASSERT_EQ(kinds.size(), 4u);
    // Compares the kinds by character code, so the database's sorting has to agree with that for
    // the kinds used here.
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    ReportParams p = base();
    // Settlement 1 keeps 9601 and 9602, both on plot 9101, and each row must carry the farm and
    // the settlement by name.
    p.pSettle_ID = 1;
    for (const Row& r : report(p)) {
        EXPECT_EQ(r.kolkhoz, QStringLiteral("Колхоз \"Рассвет\""));
        EXPECT_EQ(r.settle, QStringLiteral("Луговое сельское поселение"));
    }
}

TEST_F(PrReport, ALeaseReachedTwiceIsListedOnceAndLongTextsEndVisiblyCut)
{
    // A second link of the same lease to the plot brings the same lessee and contract.
    sql("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, BEGIN_DATE) values (9509, 9403, 9101, '2020-01-01')");
    // Owner 9609 is the same enterprise 9302 on the same right 9403, reached through link 9509
    // instead of 9503.
    sql("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, ENTERPRISE_ID, BEGIN_DATE) "
        "values (9609, 9509, 'Юридическое лицо', 9302, '2020-01-01')");
    ReportParams p = base();
    // Narrows the report to Ivanov's single row on 9101, whose lease texts the test watches.
    p.p = 1;
    p.pPerson_ID = 9201;
    // ASSERT rather than EXPECT, since front() of an empty vector is undefined.
    ASSERT_EQ(report(p).size(), 1u);
    EXPECT_EQ(report(p).front().leaseOwner, QStringLiteral("ООО Лизинг"));

    // Enough lessees with contracts to outgrow the lease texts.
    for (int i = 0; i < 120; ++i) {
        // Numbers from 20000 stay clear of the fixture's 9xxx. Each serves as the key of both the
        // enterprise and its owner row.
        const int id = 20000 + i;
        // The number at the end makes each name different, so that none is merged as a repeat.
        // Names of 191 to 193 characters, 120 times, come to 23 050, well over the limit of 10
        // 000.
        sql(QStringLiteral("insert into T_ENTERPRISE (ID, FULL_NAME, BEGIN_DATE) values (%1, '%2', '2000-01-01')")
                .arg(id).arg(QString(190, QChar(u'Я')) + QString::number(i)));
        // Link 9503 ties the lease to plot 9101, so every new enterprise becomes one more lessee
        // there.
        sql(QStringLiteral("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, OWNER_TYPE, ENTERPRISE_ID, BEGIN_DATE) "
                           "values (%1, 9503, 'Юридическое лицо', %1, '2020-01-01')").arg(id));
    }
    // More lessees lengthen the text of the row but must not multiply the row itself.
    const std::vector<Row> rows = report(p);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_LE(rows.front().leaseOwner.size(), 10000);
    // The ellipsis counts within the 10 000 characters and shows the reader that the list goes on.
    EXPECT_TRUE(rows.front().leaseOwner.endsWith(QStringLiteral("…")));
}
