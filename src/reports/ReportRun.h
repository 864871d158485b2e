#pragma once

#include "ReportParams.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace land::db { class Database; class Transaction; }
namespace land::excel { class FileOpener; class Workbook; }

namespace land::reports {

class MapSelectionSource;
class MapSelectionTable;

// The reports the form's buttons build.
enum class ReportKind { Main, FreePlots, General, Form2 };

// The column widths of the report options, in characters, within what a sheet holds.
struct ReportWidths {
    static constexpr int kCount = 11;
    std::array<int, kCount> values{30, 15, 5, 5, 5, 5, 15, 5, 15, 15, 15};
    // Option i (0 is "SpinEdit"), times a factor, kept within 1..255.
    double width(int index, int factor = 1) const;
};

// Counts the rows a report reads: the status bar shows the count and the message loop runs
// after each row; the shared transaction is committed with retaining once, when the count
// reaches 1000.
class RowProgress {
public:
    RowProgress(db::Transaction& transaction, std::function<void(int)> show);
    void start();
    // One row read. A report that commits only on some rows says so with mayCommit.
    void row(bool mayCommit = true);
    void finish();
    int count() const { return count_; }
    bool committed() const { return committed_; }

private:
    db::Transaction& tx_;
    std::function<void(int)> show_;
    int count_ = 0;
    bool committed_ = false;
};

// What a report's own part gets from the run.
struct ReportContext {
    db::Transaction& transaction;
    const ReportInputs& inputs;
    const ReportParams& params;
    const ReportWidths& widths;
    excel::Workbook& workbook;
    RowProgress& progress;
    MapSelectionTable* map; // nullptr when the report is not limited to the map
    // The map filter of a row: true when the report is not limited to the map, or the plot's
    // GUID (NULL never matches) is among the selected ones.
    bool selected(const QVariant& guid) const;
};

// One report: its guards and rights, its file name and its statement and sheet.
struct ReportDefinition {
    bool boundaryPlotGuard = true; // the common guard on the boundary plot
    // The report's own guard on the boundary plot, before the folder's; throws ReportRefused.
    std::function<void(const ReportInputs&)> guard;
    // Access object and type, asked before anything is made; a missing one stops the run.
    std::vector<std::pair<QString, int>> rights;
    QString fileSuffix = QStringLiteral(".xls");
    // Executes the statement and writes the sheet: fixed part, rows, totals.
    std::function<void(ReportContext&)> build;
};

// The one dispatch point from a report kind to its definition.
ReportDefinition reportDefinition(ReportKind kind);

// What the run needs around it.
struct ReportEnvironment {
    db::Database* database = nullptr;
    db::Transaction* transaction = nullptr;
    QString dbUser;
    QDate workingDate;
    ReportWidths widths;
    std::function<bool(const QString& object, int accessType)> checkAccess;
    std::function<void(int)> showCount;   // status counter and a turn of the message loop
    MapSelectionSource* map = nullptr;    // the map's selection, when there is a map link
    excel::FileOpener* opener = nullptr;  // "Visible"
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Ends the shared transaction fully (what is typed in the open forms offered first); only
    // when the map table cannot be dropped while it runs.
    std::function<void()> endSharedTransaction;
};

// The run the report buttons share. check() is the part before anything is shown; execute()
// makes the map table, writes, saves and opens the workbook, and on every ending, by error
// too, leaves no map table behind.
class ReportRun {
public:
    // guardKind: the report whose guards run first (the free-plots report of the form-2 button
    // keeps the form-2 guards).
    ReportRun(ReportKind kind, ReportKind guardKind, ReportInputs inputs, ReportEnvironment env);
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // Guards and rights; throws ReportRefused.
    void check();
    // Returns the saved file's path.
    QString execute();
    // Whether the saved file was handed to the desktop's application.
    bool opened() const { return opened_; }
    // A failure after the file was saved that the user is told of (the map table's drop).
    const QString& warning() const { return warning_; }

    // "<folder>/dd.mm.yyyy hh.mm.ss<suffix>", with " (2)", " (3)"... before the suffix when a
    // file of that name exists, so a second run within the same second keeps the first file.
    static QString reportFileName(const QString& folder, const QDateTime& when, const QString& suffix);

private:
    ReportInputs inputs_;
    ReportEnvironment env_;
    ReportDefinition definition_;
    ReportDefinition guards_;
    bool opened_ = false;
    QString warning_;
};

} // namespace land::reports
