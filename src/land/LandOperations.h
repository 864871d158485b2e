#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace land::db { class Transaction; }

namespace land::plots {

// An operation on the plot tree refused before anything was written; `text` is what the user
// is told. `keepPending`: a move stays pending (the target was the moved plot itself).
class OperationRefused : public std::runtime_error {
public:
    explicit OperationRefused(QString text, bool keepPending = false)
        : std::runtime_error("operation refused"), text_(std::move(text)), keepPending_(keepPending) {}
    const QString& text() const { return text_; }
    bool keepPending() const { return keepPending_; }

private:
    QString text_;
    bool keepPending_;
};

// A plot as the operations see it on the server.
struct PlotState {
    qint64 id = 0;
    qint64 parent = 0;
    QString cadNum;
    int status = 0;
    int identify = 0;
    int localPrefix = 0;
};

// What a merge or a split leaves to be shown: the plot to position on and its parent's level.
struct OperationResult {
    QList<qint64> created; // the new plots, in order
    qint64 show = 0;       // the merged plot, the last part, the moved row
    qint64 parent = 0;     // the level it stands on
};

// Merge, split and move of plots: every check runs before anything is written, and each
// operation is written as one unit (a savepoint) with its log rows, undone whole on any
// failure (which is logged) and committed once, in the working district and on the working
// date of the session.
class LandOperations {
public:
    explicit LandOperations(db::Transaction& transaction);

    // A new plot numbered `cadNum` under `quarter` (0: at the top), of the farm `kolkhoz` (0:
    // none), coming from the first plot; the plots are archived as deleted and name it.
    OperationResult merge(const QList<qint64>& plots, qint64 quarter, const QString& cadNum, qint64 kolkhoz);
    // New plots numbered `parts` under `quarter`, coming from `plot`, which is archived as deleted.
    OperationResult split(qint64 plot, const QStringList& parts, qint64 quarter, qint64 kolkhoz);
    // The plot that may be moved (new or active), or "Перемещение невозможно!".
    PlotState startMove(qint64 plot);
    // The plot under `target`: a new plot is re-parented; an active one is archived first and
    // its live row re-parented.
    OperationResult move(qint64 plot, qint64 target);

    // The part numbers of the split list, cut at commas and trimmed; an empty part is refused.
    static QStringList parseParts(const QString& text);
    // The plot on the server, live (not deleted); an unknown one is refused.
    PlotState plot(qint64 id);

private:
    void requireRights(bool newPlots, bool archive);
    void requireNumber(const QString& cadNum);
    void requireOperand(const PlotState& p);
    void requireQuarter(qint64 quarter, const QList<qint64>& leaving);
    bool isUnder(qint64 id, qint64 ancestor);
    bool hasLiveChildren(qint64 id);
    qint64 insertPlot(qint64 parent, const QString& cadNum, qint64 origin, qint64 kolkhoz);
    void archiveAsDeleted(qint64 id);
    void reparent(qint64 id, qint64 parent);
    template <typename F> void asOneUnit(int action, F&& write);

    db::Transaction& tx_;
};

} // namespace land::plots
