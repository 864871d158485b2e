/*
 * Builds the constant catalogue of replicated tables and answers questions about it. buildTables
 * fills one descriptor per table with its columns, its district filter and its place in each of
 * the three phases; ReplicatedTables runs it once and keeps the result for the life of the
 * program. phaseOrder and findTable hand out pointers into that one vector, and the descriptor's
 * column lists point into its Columns, so the catalogue must stay unmodified once built. The order
 * of the columns matters as much as their names, because statements and record texts follow it.
 */
#include "SyncTables.h"

#include <algorithm>

namespace land::sync {

namespace {

// The numeric helpers differ only in ColumnType, which decides how a value is bound. The empty
// label makes pairLabel build its default text, and the closing false leaves the value unmasked.
SyncColumn big(const char* name) { return {QString::fromLatin1(name), LiteralKind::Bare, ColumnType::BigInt, 0, {}, false}; }
SyncColumn integer(const char* name) { return {QString::fromLatin1(name), LiteralKind::Bare, ColumnType::Integer, 0, {}, false}; }
SyncColumn small(const char* name) { return {QString::fromLatin1(name), LiteralKind::Bare, ColumnType::SmallInt, 0, {}, false}; }
SyncColumn decimal(const char* name) { return {QString::fromLatin1(name), LiteralKind::Bare, ColumnType::Decimal18_3, 0, {}, false}; }
// Dates share Quoted with the texts, so a blank date is written as NULL and a shown one stands
// between quotes.
SyncColumn date(const char* name) { return {QString::fromLatin1(name), LiteralKind::Quoted, ColumnType::Date, 0, {}, false}; }
// A length of 0 sets no limit here and leaves the width to the schema, as for DB_PASSWORD and
// OWNER_TYPE.
SyncColumn text(const char* name, int length) { return {QString::fromLatin1(name), LiteralKind::Quoted, ColumnType::Text, length, {}, false}; }
// Constant keeps IDENTIFY in OverwriteList but out of ConflictText: a review choice neither shows
// nor writes it through that list.
SyncColumn identify() { return {QStringLiteral("IDENTIFY"), LiteralKind::Constant, ColumnType::Integer, 0, {}, false}; }

// The label replaces the whole opening of the pair, separator and equals sign included. Nothing is
// added to it later, so a label for any pair but the first has to bring its own comma.
SyncColumn labelled(SyncColumn c, const char* label)
{
    c.label = QString::fromLatin1(label);
    return c;
}

// Masking concerns the record text alone. The column stays in OverwriteList and ConflictText, so
// its value still travels.
SyncColumn masked(SyncColumn c)
{
    c.masked = true;
    return c;
}

// The order of the add calls is the catalogue order that ReplicatedTables promises. The three
// numbers of each call are independent of it, and in each phase they use every place from 1 to 21
// once; a new table needs a free place in all three.
std::vector<SyncTableDescriptor> buildTables()
{
    std::vector<SyncTableDescriptor> t;
    // The numbers are passed as new, changed, deleted. T_OBJECT with 8, 13, 14 is thus eighth when
    // rows are added and fourteenth when they are deleted.
    const auto add = [&t](const char* name, bool filter, int a, int b, int c, std::vector<SyncColumn> columns) {
        SyncTableDescriptor d;
        d.Name = QString::fromLatin1(name);
        d.DistrictFilter = filter;
        d.Columns = std::move(columns);
        d.orderNew = a;
        d.orderChanged = b;
        d.orderDeleted = c;
        t.push_back(std::move(d));
    };

    // Objects, users and requests.
    add("T_OBJECT", true, 8, 13, 14,
        {big("ID"), big("OBJECT_TYPE_ID"), text("CAD_NUM", 25), text("NAME", 200), text("NOTES", 2000),
         integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"), integer("STATUS"), identify(),
         big("INTERNAL_ID")});
    // Users come first when rows are added and last (21) when they are deleted, because T_CALLS
    // refers to them by USER_ID. Both passwords are masked.
    add("T_USER", true, 1, 20, 21,
        {big("ID"), big("ROLE_ID"), big("POSITION_ID"), text("LOGIN", 200), masked(text("USER_PASSWORD", 200)),
         text("FAMILY", 200), text("NAME", 200), text("LAST_NAME", 200),
         labelled(text("DB_USER", 200), " , DB_USER="), masked(text("DB_PASSWORD", 0)), date("BEGIN_DATE"),
         date("END_DATE"), small("STATUS"), integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID")});
    // back() is the T_USER entry only while this line directly follows its add. relation() then
    // gives the view, while Name stays T_USER for findTable; the other tables leave Relation blank
    // and fall back to Name.
    t.back().Relation = QStringLiteral("V_SYNC_USER"); // db/11-sync.sql
    // A request is added last, after the user it names, and deleted first, before that user. It
    // has no INTERNAL_ID column, so code that walks the tables can't count on one.
    add("T_CALLS", true, 21, 21, 1,
        {big("ID"), text("TABLE_NAME", 50), big("OBJECT_ID"), big("USER_ID"), text("NOTES", 2000),
         integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"), identify()});

    // Plots, uses, rights links and object links.
    add("T_LAND", true, 9, 12, 13,
        {big("ID"), big("PARENT_ID"), text("CAD_NUM", 25), decimal("AREA"), big("UNIT_TYPE_ID"), big("KOLKHOZ_ID"),
         date("BEGIN_DATE"), date("END_DATE"), small("STATUS"), integer("LOCAL_PREFIX"), identify(),
         text("GUID", 40), big("INTERNAL_ID1"), big("INTERNAL_ID2")});
    add("T_LAND_USE", true, 10, 11, 12,
        {big("ID"), big("LAND_ID"), big("PERMITTED_USE_TYPE_ID"), text("FACTUAL_USE", 500), date("BEGIN_DATE"),
         date("END_DATE"), small("STATUS"), integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID")});
    add("T_LAND_RIGHT", true, 11, 10, 11,
        {big("ID"), big("RIGHT_ID"), big("LAND_ID"), integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"),
         integer("STATUS"), identify(), big("INTERNAL_ID")});
    // A link needs both its ends: it is added at 12, after T_OBJECT (8) and T_LAND (9), and
    // deleted at 10, before T_LAND (13) and T_OBJECT (14).
    add("T_LAND_OBJECT", true, 12, 9, 10,
        {big("ID"), big("OBJECT_ID"), big("LAND_ID"), integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"),
         integer("STATUS"), identify(), big("INTERNAL_ID")});

    // Locations, OKATO links, characteristics and land types.
    add("T_LAND_LOCATION", true, 13, 8, 9,
        {big("ID"), big("LAND_ID"), big("ADDRESS_PLAN_ID"), text("NOTES", 2000), small("STATUS"),
         integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"), identify(), big("INTERNAL_ID")});
    // Hangs on T_LAND_LOCATION, not on the plot: added at 14 after the location's 13, deleted at 8
    // before its 9.
    add("T_LAND_LOCATION_OKATO", true, 14, 7, 8,
        {big("ID"), big("LAND_LOCATION_ID"), big("OKATO_ID"), integer("LOCAL_PREFIX"), date("BEGIN_DATE"),
         date("END_DATE"), integer("STATUS"), identify(), big("INTERNAL_ID")});
    add("T_LAND_CHARACTERISTIC", true, 15, 5, 6,
        {big("ID"), big("LAND_GROUP_ID"), big("LAND_CATEGORY_ID"), big("LAND_ID"), date("BEGIN_DATE"),
         date("END_DATE"), small("IS_INVESTMENT"), decimal("CAD_PRICE"), big("UNIT_TYPE_ID"), small("STATUS"),
         text("NOTES", 2000), integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID"),
         // Read by the free plots' report: copied too, so the two databases never differ on it.
         big("LAND_TYPE_ID")});
    add("T_LAND_LAND_TYPE", true, 16, 6, 7,
        {big("ID"), big("LAND_ID"), big("LAND_TYPE_ID"), decimal("AREA"), big("UNIT_TYPE_ID"),
         integer("SHARE_NUMERATOR"), integer("SHARE_DENOMINATOR"), date("BEGIN_DATE"), date("END_DATE"),
         small("STATUS"), integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID")});

    // Persons, legal entities and their details: shared by every district but the documents.
    add("T_PERSON", false, 4, 16, 18,
        {big("ID"), text("FAMILY", 200), text("NAME", 200), text("LAST_NAME", 200), date("BIRTHDAY"),
         text("BIRTHPLACE", 200), integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"),
         integer("STATUS"), identify(), big("INTERNAL_ID")});
    // Changed rows go person (16) then document (17), but deleted rows go document (17) then
    // person (18), so a person is not removed ahead of the documents that refer to it.
    add("T_PERSON_DOC", true, 5, 17, 17,
        {big("ID"), big("PERSON_ID"), text("DOC_TYPE", 20), text("SERIA", 25), text("NUM", 15), text("WHOM", 2000),
         date("DOC_DATE"), integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"), integer("STATUS"),
         identify(), big("INTERNAL_ID")});
    // ID stands eighth here, so its position must be looked up with idIndex and not taken as 0.
    // FULL_NAME has no comma in its label because it opens the record text; a column put before it
    // would run into it without a separator.
    add("T_ENTERPRISE", false, 6, 15, 16,
        {labelled(text("FULL_NAME", 200), "FULL_NAME = "), labelled(text("SHORT_NAME", 200), ", SHORT_NAME = "),
         labelled(text("INN", 25), ", INN = "), labelled(text("OGRN", 20), ", OGRN = "),
         labelled(date("BEGIN_DATE"), ", BEGIN_DATE = "), labelled(date("END_DATE"), ", END_DATE = "),
         labelled(integer("STATUS"), ", STATUS = "), big("ID"), labelled(integer("LOCAL_PREFIX"), ", LOCAL_PREFIX = "),
         labelled(big("OKOGU_ID"), ", OKOGU_ID = "), labelled(big("OKOPF_ID"), ", OKOPF_ID = "),
         labelled(big("OWNERSHIP_TYPE_ID"), ", OWNERSHIP_TYPE_ID = "), labelled(big("PARENT_ID"), ", PARENT_ID = "),
         identify(), labelled(big("INTERNAL_ID"), ", INTERNAL_ID = ")});
    add("T_ENTERPRISE_CHARACTERISTIC", false, 19, 2, 3,
        {big("ID"), labelled(big("OKONX_ID"), "OKONX_ID = "), labelled(big("ACTIVITY_TYPE_ID"), ", ACTIVITY_TYPE_ID = "),
         labelled(big("ENTERPRISE_ID"), ", ENTERPRISE_ID ="), date("BEGIN_DATE"), date("END_DATE"), small("STATUS"),
         integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID")});
    // An address can refer to an enterprise or a person, so it is added after both (20 against 6
    // and 4) and deleted before both (2 against 16 and 18).
    add("T_SUBJECT_ADDRESS", false, 20, 1, 2,
        {big("ID"), big("ENTERPRISE_ID"), big("PERSON_ID"), big("COUNTRY_ID"), text("ADDRESS_TYPE", 20),
         big("ADDRESS_PLAN_ID"), small("FLAT"), text("NOTES", 200), labelled(integer("LOCAL_PREFIX"), " , LOCAL_PREFIX="),
         date("BEGIN_DATE"), date("END_DATE"), integer("STATUS"), identify(), big("INTERNAL_ID")});

    // Rights, holders, registrations and basis documents.
    add("T_RIGHT", true, 2, 19, 20,
        {big("ID"), big("RESTRICTION_TYPE_ID"), big("CHARGE_TYPE_ID"), big("RIGHT_TYPE_ID"), date("BEGIN_DATE"),
         date("END_DATE"), date("RIGHT_BEGIN_DATE"), date("RIGHT_END_DATE"), integer("PERIOD"), big("UNIT_TYPE_ID"),
         small("STATUS"), integer("LOCAL_PREFIX"), text("NOTES", 255), identify(), big("INTERNAL_ID")});
    add("T_RIGHT_REGISTRATION_TYPE", true, 3, 18, 19,
        {big("ID"), big("REGISTRATION_TYPE_ID"), big("RIGHT_ID"), integer("LOCAL_PREFIX"), date("BEGIN_DATE"),
         date("END_DATE"), integer("STATUS"), identify(), big("INTERNAL_ID")});
    add("T_RIGHT_OWNER", true, 7, 14, 15,
        {big("ID"), big("LAND_RIGHT_ID"), big("ENTERPRISE_ID"), big("PERSON_ID"), text("OWNER_TYPE", 0),
         decimal("AREA"), big("UNIT_TYPE_ID"), integer("LOCAL_PREFIX"), date("BEGIN_DATE"), date("END_DATE"),
         integer("STATUS"), integer("SHARE_NUMERATOR"), integer("SHARE_DENOMINATOR"), identify(),
         big("INTERNAL_ID")});
    add("T_ENTERPRISE_DOC", true, 17, 4, 5,
        {big("ID"), big("DOC_TYPE_ID"), big("ENTERPRISE_ID"), text("SERIA", 45), text("NUM", 45), date("DOC_DATE"),
         text("WHOM", 2000), text("NOTES", 2000), date("BEGIN_DATE"), date("END_DATE"), small("STATUS"),
         integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID")});
    // Joins a right to an enterprise's document: added at 18 after T_RIGHT (2) and
    // T_ENTERPRISE_DOC (17), deleted at 4 before their 20 and 5.
    add("T_ENTERPRISE_DOC_RIGHT", true, 18, 3, 4,
        {big("ID"), big("RIGHT_ID"), big("ENTERPRISE_DOC_ID"), date("BEGIN_DATE"), date("END_DATE"),
         integer("STATUS"), integer("LOCAL_PREFIX"), identify(), big("INTERNAL_ID")});
    return t;
}

} // namespace

// The pointers lead into this descriptor's own Columns, so they last only as long as it does and
// must not be taken from a temporary copy.
std::vector<const SyncColumn*> SyncTableDescriptor::OverwriteList() const
{
    std::vector<const SyncColumn*> out;
    for (const SyncColumn& c : Columns)
        if (c.name != QLatin1String("ID")) out.push_back(&c);
    return out;
}

// Positions in this list are the n of pairLabel. They differ from positions in Columns wherever ID
// or IDENTIFY comes earlier: DB_USER of T_USER is 8 in Columns but 7 here.
std::vector<const SyncColumn*> SyncTableDescriptor::ConflictText() const
{
    std::vector<const SyncColumn*> out;
    for (const SyncColumn& c : Columns)
        if (c.name != QLatin1String("ID") && c.kind != LiteralKind::Constant) out.push_back(&c);
    return out;
}

// The comparison is case-sensitive, unlike that of findTable.
int SyncTableDescriptor::columnIndex(const QString& name) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].name == name) return static_cast<int>(i);
    return -1;
}

// For T_OBJECT, n = 0 gives "OBJECT_TYPE_ID=" and n = 1 gives ", CAD_NUM=", while n = 7 of T_USER
// returns its own label " , DB_USER=". An n outside the list, a negative one included, makes at()
// throw std::out_of_range.
QString SyncTableDescriptor::pairLabel(int n) const
{
    const auto list = ConflictText();
    const SyncColumn& c = *list.at(static_cast<std::size_t>(n));
    if (!c.label.isEmpty()) return c.label;
    return (n == 0 ? QString() : QStringLiteral(", ")) + c.name + QLatin1Char('=');
}

const std::vector<SyncTableDescriptor>& ReplicatedTables()
{
    // Built on the first call; the language guarantees a single initialisation even when threads
    // race for it.
    static const std::vector<SyncTableDescriptor> tables = buildTables();
    return tables;
}

// Sorts pointers, so the catalogue keeps its own order and each call returns a fresh list.
std::vector<const SyncTableDescriptor*> phaseOrder(Phase phase)
{
    std::vector<const SyncTableDescriptor*> out;
    for (const SyncTableDescriptor& d : ReplicatedTables()) out.push_back(&d);
    const auto place = [phase](const SyncTableDescriptor* d) {
        switch (phase) {
        case Phase::NewRows: return d->orderNew;
        case Phase::ChangedRows: return d->orderChanged;
        case Phase::DeletedRows: return d->orderDeleted;
        }
        // Reached only with a value outside the three phases. Every table then ties at 0, and the
        // stable sort leaves the catalogue order.
        return 0;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&place](const SyncTableDescriptor* a, const SyncTableDescriptor* b) { return place(a) < place(b); });
    return out;
}

// Accepts a name in any letter case and returns null for a table that is not replicated, so
// callers must check the result.
const SyncTableDescriptor* findTable(const QString& name)
{
    for (const SyncTableDescriptor& d : ReplicatedTables())
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

} // namespace land::sync
