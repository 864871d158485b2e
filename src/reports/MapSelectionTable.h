#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace land::db { class Database; class Query; class Transaction; }
namespace land::gis { class IQuillonStarter; }

namespace land::reports {

// What a report reads of the map: the objects the user selected and their GUIDs. Both calls
// throw when the map cannot answer (it is not open, it has gone away).
class MapSelectionSource {
public:
    virtual ~MapSelectionSource() = default;
    virtual int selectedCount() = 0;
    virtual QString selectedGuid(int index) = 0;
};

// The selection as the GIS application's starter object gives it: the number of selected
// objects, and each one's GUID through the object it hands out.
class StarterMapSelection : public MapSelectionSource {
public:
    // The starter object the map link holds; nullptr while the map is not open.
    explicit StarterMapSelection(std::function<gis::IQuillonStarter*()> starter);
    int selectedCount() override;
    QString selectedGuid(int index) override;

private:
    gis::IQuillonStarter& starter();
    std::function<gis::IQuillonStarter*()> starter_;
};

// The table of one report run holding the GUIDs selected on the map. Its statements run on a
// transaction of their own on the program's connection, so creating, filling and dropping it
// never ends the shared transaction under the lists of the open forms.
class MapSelectionTable {
public:
    MapSelectionTable(db::Database& database, QString dbUser);
    ~MapSelectionTable();
    MapSelectionTable(const MapSelectionTable&) = delete;
    MapSelectionTable& operator=(const MapSelectionTable&) = delete;

    // "T_" dd_mm_yy H_mm_ss and the user's part: a plain identifier of at most 31 characters.
    // The user's part is the database user name in upper case when it fits and is plain; else
    // its plain beginning and a digest of the whole name, so one user always gets the same part.
    static QString makeName(const QDateTime& when, const QString& dbUser);
    static QString userPart(const QString& dbUser);
    // Whether a table name is one a run of this user makes.
    static bool isRunTable(const QString& tableName, const QString& dbUser);

    const QString& name() const { return name_; }
    void forget() { name_.clear(); }

    // Each throws ReportRefused with the run's message; nothing is left half done.
    void create(const QDateTime& when);
    // Copies the selection and returns how many it holds; an empty selection leaves the table
    // empty, a map that cannot answer stops the run with nothing copied.
    int fill(MapSelectionSource& map);
    bool hasGuid(const QString& guid);
    bool exists();
    // A statement of the shared transaction that read the table (the general report's lookup
    // inside its procedure) keeps it in use until that transaction ends: releaseShared ends it,
    // and the drop is tried once more.
    void drop(const std::function<void()>& releaseShared = {});

    // Drops the tables earlier runs of this user left behind (a failure leaves one as it is:
    // another session of the same user may be using it). Returns how many went.
    static int dropLeftovers(db::Database& database, const QString& dbUser);

private:
    db::Database& database_;
    QString dbUser_;
    QString name_;
    std::unique_ptr<db::Transaction> tx_;
    std::unique_ptr<db::Query> lookup_;
};

} // namespace land::reports
