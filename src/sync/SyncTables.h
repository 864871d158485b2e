#pragma once

#include <QString>
#include <vector>

// The replicated tables as the synchronisation sees them: one constant descriptor per table.
namespace land::sync {

// How a blank value is written and how a value shows in a conflict's record text.
enum class LiteralKind {
    Quoted,   // texts and dates: blank text is NULL; shown between single quotes
    Bare,     // numbers: shown as they stand
    Constant, // IDENTIFY: always 1 in the target, never shown
};

// The column's type in the schema (the values are bound with it).
enum class ColumnType { BigInt, Integer, SmallInt, Decimal18_3, Date, Text };

struct SyncColumn {
    QString name;
    LiteralKind kind = LiteralKind::Bare;
    ColumnType type = ColumnType::BigInt;
    int length = 0;          // characters, for texts (0: the schema's width)
    QString label;           // the record-text label when it departs from ", NAME="
    bool masked = false;     // a password: its value never shows in a record text
};

enum class Phase { NewRows, ChangedRows, DeletedRows };

struct SyncTableDescriptor {
    QString Name;
    // What the statements name when it is not the table itself: the users travel through a view
    // that shows and takes rows only inside a run (its mark set), so the run's roles never read
    // the users' secrets by a plain select.
    QString Relation;
    bool DistrictFilter = true;
    std::vector<SyncColumn> Columns; // in the order of every statement of the table
    // Places among the 21 tables in each phase's walk (1-based); parents come before their
    // children when rows are added and after them when rows are deleted.
    int orderNew = 0;
    int orderChanged = 0;
    int orderDeleted = 0;

    // Columns without ID: what phase B writes into the target (IDENTIFY as the constant 1).
    std::vector<const SyncColumn*> OverwriteList() const;
    // OverwriteList without IDENTIFY: the record text and what a review choice writes.
    std::vector<const SyncColumn*> ConflictText() const;
    const QString& relation() const { return Relation.isEmpty() ? Name : Relation; }
    int columnIndex(const QString& name) const; // -1 when absent
    int idIndex() const { return columnIndex(QStringLiteral("ID")); }
    int identifyIndex() const { return columnIndex(QStringLiteral("IDENTIFY")); }
    // The label that opens the pair of the n-th ConflictText column.
    QString pairLabel(int n) const;
};

// The 21 replicated tables, in the order the catalogue lists them.
const std::vector<SyncTableDescriptor>& ReplicatedTables();
// The tables in the order in which the phase walks them.
std::vector<const SyncTableDescriptor*> phaseOrder(Phase phase);
const SyncTableDescriptor* findTable(const QString& name);

} // namespace land::sync
