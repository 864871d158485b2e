// The general and form-2 report procedures against the engine, on the small register of
// ReportProcedureFixture.h: which holders each filter keeps, their hectares, the grouping of
// the general report and the lease and document texts of form 2.
#include "ReportProcedureFixture.h"

#include "reports/Form2ReportSheet.h"
#include "reports/GeneralReportSheet.h"
#include "reports/MapSelectionTable.h"

#include <QStringList>
#include <algorithm>

using namespace land;
using namespace land::test;

namespace {

// The tests here compare whole result rows as text, in the order the statement returns them, so a
// wrong figure, an extra row and a changed order fail alike.
class GeneralReportProcedure : public ReportProcedureSuite {
protected:
    // "kind|farm|category|group|type|registration1|registration2" per output row.
    static QStringList groups(const ReportFilters& f)
    {
        // A null farm name turns into empty text here, so a row without a farm shows two bars side
        // by side after its kind. The order of the fields below is the order of the figures in the
        // expected strings.
        db::Query q(tx(), reports::generalReportStatement());
        bindFilters(q, f);
        QStringList out;
        for (q.execute(); !q.eof(); q.next())
            out << QStringList{q.field(QStringLiteral("LRIGHT_NAME")).toString(),
                               q.field(QStringLiteral("KOLKHOZ_NAME")).toString(),
                               number(q.field(QStringLiteral("LAREA_CATEGORY"))),
                               number(q.field(QStringLiteral("LAREA_GROUP"))),
                               number(q.field(QStringLiteral("LAREA_TYPE"))),
                               number(q.field(QStringLiteral("LAREA_REGISTRATION1"))),
                               number(q.field(QStringLiteral("LAREA_REGISTRATION2")))}
                       .join(QLatin1Char('|'));
        return out;
    }
};

// Hand-computed: the shared ownership of plot 301 (10 ha): a half (5 ha) and 1 ha in square
// metres plus a quarter (3.5 ha), its 4 ha of arable land counted in the holders' proportion
// (2 and 1.4 ha); plot 302 (2 ha in square metres, not agricultural) owned whole by a share
// with denominator 0, its arable land outside every agricultural total; plot 303 (6 ha) owned
// by area; plot 304 without a live characteristic.
const QString kFree = QStringLiteral("Безвозмездное пользование||1|0|0|0|0");
// The quarter of 10 ha is 2.5 ha, and with the 1 ha held by area it makes 3.5; 5 + 3.5 = 8.5.
// Arable land follows the same parts: 4 × 5 / 10 = 2 and 4 × 3.5 / 10 = 1.4, together 3.4. The
// farm is blank because rows are not split by farm unless a settlement is given.
const QString kShared = QStringLiteral("Общая долевая собственность||8.5|8.5|3.4|8.5|0");
// A holder whose plot adds nothing to the totals still gets a row of zeros under the name of the
// right. That keeps it distinct from the row for an empty result, which has no kind either.
const QString kPermanent = QStringLiteral("Постоянное пользование||0|0|0|0|0");
// The sum of the two rows below: 0 + 6 in the category, 2 + 0 in the group and 2 + 0 in the second
// registration column. A filter that drops one of the two plots leaves the other's row.
const QString kOwned = QStringLiteral("Собственность||6|2|0|0|2");
const QString kOwned302 = QStringLiteral("Собственность||0|2|0|0|2");
const QString kOwned303 = QStringLiteral("Собственность||6|0|0|0|0");
// The general statement answers with one blank row of zeros when no holder passes, so a test for
// "nothing found" expects a list of one string and not an empty list.
const QString kNothing = QStringLiteral("||0|0|0|0|0");

// The name is printed when a comparison fails; it has no part in the query.
struct FilterCase {
    const char* name;
    ReportFilters filters;
    QStringList expected;
};

// Starts from the default filters, so a case differs from the unfiltered run just in what its
// lambda sets. The parameter is a plain function pointer: a lambda that captures something will
// not convert to it.
ReportFilters with(void (*change)(ReportFilters&))
{
    ReportFilters f;
    change(f);
    return f;
}

} // namespace

TEST_F(GeneralReportProcedure, SumsTheHoldersOfEachKindThatPassTheFilters)
{
    // Some filters choose plots and not holders: asking for lease rights keeps the shared owners
    // of the leased plot, not a row for the lease. Filtering by land type keeps plot 302, though
    // its arable figure stays 0. For the area filter 302 counts as 2 ha, so it fails ">= 5" and
    // passes "< 3". An unknown comparison finds nothing instead of being ignored, and ticking both
    // holder kinds equals ticking neither.
    const FilterCase cases[] = {
        {"no filter", ReportFilters{}, {kFree, kShared, kPermanent, kOwned}},
        {"one person", with([](ReportFilters& f) { f.p = 1; f.person = 1; }),
         {QStringLiteral("Общая долевая собственность||5|5|2|5|0"), kOwned303}},
        {"one legal entity", with([](ReportFilters& f) { f.p = 2; f.enterprise = 1; }),
         {QStringLiteral("Общая долевая собственность||3.5|3.5|1.4|3.5|0"), kPermanent}},
        {"persons only", with([](ReportFilters& f) { f.isPerson = 1; }),
         {kFree, QStringLiteral("Общая долевая собственность||5|5|2|5|0"), kOwned}},
        {"legal entities only", with([](ReportFilters& f) { f.isEnterprise = 1; }),
         {QStringLiteral("Общая долевая собственность||3.5|3.5|1.4|3.5|0"), kPermanent}},
        {"both kinds ticked", with([](ReportFilters& f) { f.isPerson = 1; f.isEnterprise = 1; }),
         {kFree, kShared, kPermanent, kOwned}},
        {"a plot that carries a lease", with([](ReportFilters& f) { f.rightType = 7; }), {kShared}},
        {"encumbrance of any term", with([](ReportFilters& f) { f.chargeType = 9; }), {kShared}},
        {"encumbrance of 30 days", with([](ReportFilters& f) { f.chargeType = 9; f.period = 30; f.periodUnit = 117; }),
         {kShared}},
        {"encumbrance of one month", with([](ReportFilters& f) { f.chargeType = 9; f.period = 1; f.periodUnit = 122; }),
         {kShared}},
        {"encumbrance of another term", with([](ReportFilters& f) { f.chargeType = 9; f.period = 2; f.periodUnit = 117; }),
         {kNothing}},
        {"area of 5 ha and more", with([](ReportFilters& f) { f.area = 5; f.areaCond = QStringLiteral(">="); }),
         {kFree, kShared, kPermanent, kOwned303}},
        {"area below 3 ha, in square metres", with([](ReportFilters& f) { f.area = 3; f.areaCond = QStringLiteral("<"); }),
         {kOwned302}},
        {"an unknown comparison", with([](ReportFilters& f) { f.area = 5; f.areaCond = QStringLiteral("=>"); }), {kNothing}},
        {"land category", with([](ReportFilters& f) { f.category = 1; }), {kFree, kShared, kOwned303}},
        {"land group (a deleted characteristic counts not)", with([](ReportFilters& f) { f.group = 1; }),
         {kShared, kOwned302}},
        {"investment plots", with([](ReportFilters& f) { f.investment = 1; }), {kOwned302}},
        {"category changed", with([](ReportFilters& f) { f.translate = 1; }), {kFree, kOwned303}},
        {"permitted use", with([](ReportFilters& f) { f.permittedUse = 5; }), {kShared}},
        {"land type", with([](ReportFilters& f) { f.landType = 1; }), {kShared, kOwned302}},
        {"object on the plot", with([](ReportFilters& f) { f.object = 77; }), {kPermanent}},
        {"rights without registration", with([](ReportFilters& f) { f.notRegistered = 1; }),
         {kFree, kPermanent, kOwned303}},
        {"registration kind", with([](ReportFilters& f) { f.registrationType = 2; }), {kOwned302}},
        {"a plot as the boundary", with([](ReportFilters& f) { f.land = 303; }), {kFree, kOwned303}},
        {"a date before every row", with([](ReportFilters& f) { f.date = QDate(2019, 6, 1); }), {kNothing}},
    };
    // The loop uses EXPECT, so one failing case does not hide the results of the later ones.
    for (const FilterCase& c : cases) EXPECT_EQ(groups(c.filters), c.expected) << c.name;
}

// With a settlement set, the farm joins the kind as a grouping key. The ownership row 6|2|0|0|2 of
// the unfiltered report therefore comes apart: 0|2|0|0|2 under one farm in settlement 1 and
// 6|0|0|0|0 under another in settlement 2.
TEST_F(GeneralReportProcedure, WithASettlementGroupsByFarmAndKind)
{
    ReportFilters f;
    f.settle = 1;
    EXPECT_EQ(groups(f), (QStringList{QStringLiteral("Общая долевая собственность|Колхоз Альфа|8.5|8.5|3.4|8.5|0"),
                                      QStringLiteral("Собственность|Колхоз Бета|0|2|0|0|2")}));
    f.settle = 2;
    EXPECT_EQ(groups(f), (QStringList{QStringLiteral("Безвозмездное пользование|Колхоз Гамма|1|0|0|0|0"),
                                      QStringLiteral("Собственность|Колхоз Гамма|6|0|0|0|0")}));
    // A plot without a farm has no settlement: the settlement filter leaves it out.
    f.settle = 2;
    // Without a settlement this object finds the permanent-use row, so the empty result below
    // comes from the settlement filter and not from an object that matches nothing.
    f.object = 77;
    EXPECT_EQ(groups(f), QStringList{kNothing});

    // Queried directly because groups() leaves out the two columns checked here. The first row is
    // read straight after execute(), without a loop.
    db::Query q(tx(), reports::generalReportStatement());
    // Resets the object filter left from the step above; with it still set, settlement 1 would be
    // tested together with the object.
    f = {};
    f.settle = 1;
    bindFilters(q, f);
    q.execute();
    EXPECT_EQ(q.field(QStringLiteral("SETTLE_NAME")).toString(), QStringLiteral("Луговое"));
    EXPECT_TRUE(q.field(QStringLiteral("FGUID")).isNull());
}

// Goes through three states of the selection: a table with no rows, a table with two plots, and
// the selection switched off.
TEST_F(GeneralReportProcedure, TheMapSelectionKeepsOnlyTheSelectedPlots)
{
    const QString table = reports::MapSelectionTable::makeName(QDateTime(QDate(2024, 6, 1), QTime(12, 0)), QStringLiteral("SYSDBA"));
    // The table name goes into the text of the statement because SQL takes parameters for values,
    // not for identifiers. The commit that follows makes the new table available to the report
    // statement.
    exec(QStringLiteral("create table %1 (GUID varchar(256) not null)").arg(table));
    tx().commitRetaining();
    ReportFilters f;
    f.mapTable = table;
    // Zero puts the selection in force. An empty table then means that no plot is selected, not
    // that the filter is absent.
    f.noMap = 0;
    EXPECT_EQ(groups(f), QStringList{kNothing}) << "an empty selection";

    // G-301 brings the shared ownership and G-304 the permanent use. Plots 302 and 303 stay
    // unselected, so both the ownership row and the free-use row disappear.
    exec(QStringLiteral("insert into %1 (GUID) values (:G)").arg(table), {{"G", QStringLiteral("G-301")}});
    exec(QStringLiteral("insert into %1 (GUID) values (:G)").arg(table), {{"G", QStringLiteral("G-304")}});
    tx().commitRetaining();
    EXPECT_EQ(groups(f), (QStringList{kShared, kPermanent}));

    f.noMap = 1; // the table is not read at all then
    f.mapTable.clear();
    EXPECT_EQ(groups(f), (QStringList{kFree, kShared, kPermanent, kOwned}));
}

namespace {

// Form 2 gives a row per holder where the general report gives sums. Besides the common register,
// these tests build plots of their own with chosen leases and documents, each under a separate
// boundary so that one row can be picked out by filtering on it.
class Form2ReportProcedure : public ReportProcedureSuite {
protected:
    struct Holder {
        QString settle, kind, owner;
        friend bool operator<(const Holder& a, const Holder& b)
        {
            return std::tie(a.settle, a.kind, a.owner) < std::tie(b.settle, b.kind, b.owner);
        }
        friend bool operator==(const Holder&, const Holder&) = default;
    };
    // Returns the rows in the statement's order, each as a map from column name to text, so that
    // tests can look up columns by name whatever their position.
    static std::vector<std::map<QString, QString>> rows(const ReportFilters& f)
    {
        db::Query q(tx(), reports::form2ReportStatement());
        bindFilters(q, f);
        std::vector<std::map<QString, QString>> out;
        for (q.execute(); !q.eof(); q.next()) {
            std::map<QString, QString> r;
            for (const auto& c : q.columns()) {
                const QVariant v = q.field(c.name);
                // Area columns go through number() before the null check, so the word NULL appears
                // just for the others. It lets a test tell a null from an empty text, which
                // toString() alone would make equal.
                r[c.name] = c.name.startsWith(QLatin1String("AREA_")) ? number(v) : v.isNull() ? QStringLiteral("NULL") : v.toString();
            }
            out.push_back(std::move(r));
        }
        return out;
    }
    static std::vector<Holder> holders(const ReportFilters& f)
    {
        std::vector<Holder> out;
        // The operator[] lookup gives empty text for a column that is not there, where at() would
        // throw; a renamed column shows up here as blank values.
        for (auto& r : rows(f)) out.push_back({r[QStringLiteral("SETTLE_NAME")], r[QStringLiteral("RIGHT_NAME")], r[QStringLiteral("OWNER_NAME")]});
        return out;
    }
    // A plot of its own under its own boundary, owned by person 1, with the given leases.
    struct Lease {
        // The defaults describe an open-ended lease to legal entity 2 with one dated document. The
        // cases below fill the fields by position, so their order matters: Lease{none, none, 5,
        // 123} sets begin, end, period and unit, and leaves the document as it is here.
        QVariant begin = QDate(2016, 1, 1);
        QVariant end, period, unit;
        QVariant docNum = QStringLiteral("Д");
        QVariant docDate = QDate(2016, 1, 1);
        bool withDocument = true;
        qint64 lessee = 2;
    };
    // Identifiers run on from base: the boundary is base, the plot and its owner's right are base
    // + 1, and the leases start at base + 2. Callers must leave enough room between bases; two
    // leases at 10000 use up to 10003. The result is the boundary, to be passed to onlyRow(), and
    // not the plot.
    static qint64 plotWithLeases(qint64 base, const std::vector<Lease>& leases)
    {
        exec(QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (:B, 100, 'Г', NULL, 21, DATE '2020-01-01')"), {{"B", base}});
        exec(QStringLiteral("insert into T_LAND (ID, PARENT_ID, CAD_NUM, AREA, UNIT_TYPE_ID, BEGIN_DATE) values (:ID, :B, 'У', 4, 21, DATE '2020-01-01')"), {{"ID", base + 1}, {"B", base}});
        // Kind 3 is one the form reports, so this owner supplies the single row in whose texts the
        // leases appear.
        addRight(base + 1, base + 1, 3, {}, {}, {}, {}, 1, QStringLiteral("Физическое лицо"));
        qint64 id = base + 2;
        for (const Lease& l : leases) {
            addRight(id, base + 1, 7, l.begin, l.end, l.period, l.unit, l.lessee, QStringLiteral("Юридическое лицо"));
            // The document takes the lease's own identifier and is tied to the lease right, not to
            // the owner's right at base + 1.
            if (l.withDocument) addDocument(id, id, l.docNum, l.docDate);
            ++id;
        }
        tx().commitRetaining();
        return base;
    }
    // One identifier serves the right, its link to the plot and its holder row, so it must be
    // unused in all three tables. The begin and end passed in are the term of the right itself;
    // BEGIN_DATE of each row is fixed and separate from it. An empty QVariant stands for an
    // unknown value.
    static void addRight(qint64 id, qint64 land, int kind, const QVariant& begin, const QVariant& end, const QVariant& period,
                         const QVariant& unit, qint64 holder, const QString& ownerType)
    {
        exec(QStringLiteral("insert into T_RIGHT (ID, RIGHT_TYPE_ID, RIGHT_BEGIN_DATE, RIGHT_END_DATE, PERIOD, UNIT_TYPE_ID, BEGIN_DATE) "
                            "values (:ID, :K, :RB, :RE, :PER, :U, DATE '2020-01-01')"),
             {{"ID", id}, {"K", kind}, {"RB", begin}, {"RE", end}, {"PER", period}, {"U", unit}});
        exec(QStringLiteral("insert into T_LAND_RIGHT (ID, RIGHT_ID, LAND_ID, BEGIN_DATE) values (:ID, :ID, :L, DATE '2020-01-01')"),
             {{"ID", id}, {"L", land}});
        // The holder's number goes into either the person or the enterprise column and the other
        // stays null, so the owner type text has to match the word compared here exactly.
        const bool person = ownerType == QStringLiteral("Физическое лицо");
        exec(QStringLiteral("insert into T_RIGHT_OWNER (ID, LAND_RIGHT_ID, PERSON_ID, ENTERPRISE_ID, OWNER_TYPE, AREA, UNIT_TYPE_ID, BEGIN_DATE) "
                            "values (:ID, :ID, :PERSON, :ENTERPRISE, :T, 1, 21, DATE '2020-01-01')"),
             {{"ID", id}, {"PERSON", person ? QVariant(holder) : QVariant()}, {"ENTERPRISE", person ? QVariant() : QVariant(holder)}, {"T", ownerType}});
    }
    // Expects the identifier of a right, not of a plot. Number and date may each be empty, which
    // the tests of the document texts rely on.
    static void addDocument(qint64 id, qint64 right, const QVariant& num, const QVariant& date)
    {
        exec(QStringLiteral("insert into T_ENTERPRISE_DOC (ID, DOC_TYPE_ID, NUM, DOC_DATE, BEGIN_DATE) values (:ID, 3, :N, :D, DATE '2020-01-01')"),
             {{"ID", id}, {"N", num}, {"D", date}});
        exec(QStringLiteral("insert into T_ENTERPRISE_DOC_RIGHT (ID, RIGHT_ID, ENTERPRISE_DOC_ID, BEGIN_DATE) values (:ID, :R, :ID, DATE '2020-01-01')"),
             {{"ID", id}, {"R", right}});
    }
    // Even a plot with sixty leases must give one row, since leases are texts in the owner's row
    // and not rows of their own. If the statement returns nothing, the empty map makes the
    // caller's at() throw instead of front() being called on an empty vector.
    static std::map<QString, QString> onlyRow(qint64 boundary)
    {
        ReportFilters f;
        f.land = boundary;
        auto rs = rows(f);
        EXPECT_EQ(rs.size(), 1u);
        return rs.empty() ? std::map<QString, QString>{} : rs.front();
    }
};

} // namespace

// The row without a settlement comes first, then settlements by name, and kinds by name within
// each.
TEST_F(Form2ReportProcedure, ReportsTheFormsKindsBySettlementThenKind)
{
    const auto got = holders({});
    // Plot 304 has no farm, so no settlement; kinds 2 and 56 are not the form's, 48 is.
    const std::vector<std::pair<QString, QString>> order = {
        {QString(), QStringLiteral("Постоянное пользование")},
        {QStringLiteral("Заречное"), QStringLiteral("Сервитут")},
        {QStringLiteral("Заречное"), QStringLiteral("Собственность")},
        {QStringLiteral("Луговое"), QStringLiteral("Общая долевая собственность")},
        {QStringLiteral("Луговое"), QStringLiteral("Общая долевая собственность")},
        {QStringLiteral("Луговое"), QStringLiteral("Собственность")}};
    // ASSERT stops the test here on a wrong count, because the loop below indexes both lists by
    // the same number.
    ASSERT_EQ(got.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // rows() writes a null settlement as the word NULL; it is turned back to an empty string
        // to match the first expected entry.
        EXPECT_EQ(got[i].settle == QLatin1String("NULL") ? QString() : got[i].settle, order[i].first) << i;
        EXPECT_EQ(got[i].kind, order[i].second) << i;
    }

    struct HolderCase {
        const char* name;
        ReportFilters filters;
        std::vector<QString> owners;
    };
    // A name appears once per right held, so the same person or entity is expected twice. Unlike
    // the general report, form 2 returns no row at all when nobody passes, hence the empty list in
    // the last case.
    const HolderCase cases[] = {
        {"one person", with([](ReportFilters& f) { f.p = 1; f.person = 1; }),
         {QStringLiteral("Антонов Иван Ильич"), QStringLiteral("Антонов Иван Ильич")}},
        {"one legal entity", with([](ReportFilters& f) { f.p = 2; f.enterprise = 1; }),
         {QStringLiteral("ООО \"Нива\""), QStringLiteral("ООО \"Нива\"")}},
        {"legal entities only", with([](ReportFilters& f) { f.isEnterprise = 1; }),
         {QStringLiteral("ООО \"Нива\""), QStringLiteral("ООО \"Нива\"")}},
        {"a settlement", with([](ReportFilters& f) { f.settle = 2; }),
         {QStringLiteral("Антонов Иван Ильич"), QStringLiteral("Борисова Анна Петровна")}},
        {"an unset holder switch", with([](ReportFilters& f) { f.p = -1; }), {}},
    };
    for (const HolderCase& c : cases) {
        std::vector<QString> owners;
        for (const Holder& h : holders(c.filters)) owners.push_back(h.owner);
        // These cases check who is kept, not the order of rows, so the names are sorted and the
        // expected lists are written in sorted order.
        std::sort(owners.begin(), owners.end());
        EXPECT_EQ(owners, c.owners) << c.name;
    }
}

// Person 1 also holds a right in settlement 2; person and settlement together narrow the result to
// a single row.
TEST_F(Form2ReportProcedure, GivesTheHoldersHectaresAndThePlotsTexts)
{
    ReportFilters f;
    f.p = 1;
    f.person = 1;
    f.settle = 1;
    const auto rs = rows(f);
    ASSERT_EQ(rs.size(), 1u);
    // AREA_TYPE is the plot's whole arable land, 4 ha, although this holder has half of the plot
    // and AREA_CATEGORY is 5 of 10 ha. The general report counts 2 ha for the same holder.
    const std::map<QString, QString> expected = {
        {"SETTLE_NAME", "Луговое"}, {"KOLKHOZ_NAME", "Колхоз Альфа"}, {"RIGHT_NAME", "Общая долевая собственность"},
        {"OWNER_NAME", "Антонов Иван Ильич"}, {"RIGHT_OWNER_ID", "1"}, {"LAND_ID", "301"}, {"KOLKHOZ_ID", "1"},
        {"AREA_CATEGORY", "5"}, {"AREA_GROUP", "5"}, {"AREA_TYPE", "4"}, {"AREA_REGISTRATION1", "5"},
        {"AREA_REGISTRATION2", "0"}, {"CAD_NUM", "99:01:1"}, {"LEASE_DATE", "2015-03-01"}, {"LEASE_TERM", "30 дней"},
        {"LEASE_OWNER", "ЗАО \"Арендатор\""}, {"DOC_RIGHT", "№С-7, 2019-05-20"}, {"FGUID", "G-301"}};
    // Checks the listed columns and ignores others the statement may return; a listed column that
    // is absent makes at() throw.
    for (const auto& [column, value] : expected) EXPECT_EQ(rs.front().at(column), value) << column.toStdString();
}

TEST_F(Form2ReportProcedure, WritesTheLeaseTermsAsTheRightsGiveThem)
{
    struct LeaseCase {
        const char* name;
        std::vector<Lease> leases;
        const char* owner;
        const char* date;
        const char* term;
    };
    const QVariant none;
    // The lease date is that of the document: it stays 2016-01-01 even when the lease begins on
    // 2015-03-01 or has no begin. A term comes from the period and its unit, or from two dates as
    // a count of days (1 to 31 March is 30), or is open-ended when just the begin is known.
    // Without a document the lease is missing from all three texts; without a document date, from
    // the dates alone. Several leases are joined by a space.
    const LeaseCase cases[] = {
        {"a begin, no period and no end", {Lease{}}, "ЗАО \"Арендатор\"", "2016-01-01", "бессрочный"},
        {"nothing known of the term", {Lease{none, none, none, none}}, "ЗАО \"Арендатор\"", "2016-01-01", ""},
        {"term dates 30 days apart", {Lease{QDate(2015, 3, 1), QDate(2015, 3, 31), none, none}}, "ЗАО \"Арендатор\"", "2016-01-01", "30 дней"},
        {"an end without a begin", {Lease{none, QDate(2016, 1, 1), 0, none}}, "ЗАО \"Арендатор\"", "2016-01-01", "0 дней"},
        {"a period in years", {Lease{none, none, 5, 123}}, "ЗАО \"Арендатор\"", "2016-01-01", "5 Год"},
        // A period without a unit is written alone and the next lease's term still follows.
        {"a period without a unit", {Lease{none, none, 5, none}, Lease{QDate(2017, 1, 1), none, none, none, QStringLiteral("Е"), QDate(2017, 1, 1), true, 1}},
         "ЗАО \"Арендатор\" ООО \"Нива\"", "2016-01-01 2017-01-01", "5 бессрочный"},
        {"a lease without a title document", {Lease{none, none, 5, 123, none, none, false}}, "", "", ""},
        {"a document without a date", {Lease{none, none, 5, 123, QStringLiteral("Ж"), none}}, "ЗАО \"Арендатор\"", "", "5 Год"},
    };
    qint64 base = 10000;
    for (const LeaseCase& c : cases) {
        const auto r = onlyRow(plotWithLeases(base, c.leases));
        // Moves to fresh identifiers, so the next case has its own boundary and does not pick up
        // the leases of this one.
        base += 100;
        EXPECT_EQ(r.at("LEASE_OWNER"), QString::fromUtf8(c.owner)) << c.name;
        EXPECT_EQ(r.at("LEASE_DATE"), QString::fromUtf8(c.date)) << c.name;
        EXPECT_EQ(r.at("LEASE_TERM"), QString::fromUtf8(c.term)) << c.name;
    }
}

TEST_F(Form2ReportProcedure, ListsTheTitleDocumentsOfTheHoldersRight)
{
    // No leases are needed: these documents belong to the owner's right, whose identifier is base
    // + 1, and go to DOC_RIGHT and not to the lease columns.
    const qint64 base = plotWithLeases(20000, {});
    addDocument(20010, base + 1, QStringLiteral("12"), QDate(2019, 1, 1));
    addDocument(20011, base + 1, QVariant(), QDate(2020, 2, 2));
    addDocument(20012, base + 1, QVariant(), QVariant()); // neither number nor date: left out
    tx().commitRetaining();
    // Entries are separated by two spaces. A missing number leaves the sign with nothing after it,
    // and the date still follows.
    EXPECT_EQ(onlyRow(base).at("DOC_RIGHT"), QStringLiteral("№12, 2019-01-01  №, 2020-02-02"));
}

TEST_F(Form2ReportProcedure, ALongListStopsAtItsWidthWithAVisibleCut)
{
    // Sixty lessees of 200 characters each: twelve thousand characters of names.
    std::vector<Lease> leases;
    for (int i = 0; i < 60; ++i) {
        const qint64 entity = 30100 + i;
        // A three-digit number and 197 letters make 200 characters. The number tells the lessees
        // apart and shows which of them survive the cut.
        exec(QStringLiteral("insert into T_ENTERPRISE (ID, FULL_NAME, BEGIN_DATE) values (:ID, :N, DATE '2020-01-01')"),
             {{"ID", entity}, {"N", QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + QString(197, QChar(u'ж'))}});
        Lease l;
        l.lessee = entity;
        leases.push_back(l);
    }
    const auto r = onlyRow(plotWithLeases(30000, leases));
    const QString owners = r.at("LEASE_OWNER");
    // The ellipsis is counted in the width: 9999 characters of the joined names and the mark make
    // 10000.
    EXPECT_EQ(owners.size(), 10000);
    EXPECT_TRUE(owners.endsWith(QStringLiteral("…")));
    // The first lessee is still at the start, so the list is shortened at its end.
    EXPECT_TRUE(owners.startsWith(QStringLiteral("000ж")));
    // The terms take 60 × 10 letters plus separators, far below the width, so all sixty remain:
    // cutting the names does not drop leases from the neighbouring column.
    EXPECT_EQ(r.at("LEASE_TERM").count(QStringLiteral("бессрочный")), 60);
}
