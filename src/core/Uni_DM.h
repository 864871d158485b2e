#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace land::db { class DataSet; class Transaction; }
namespace land::ui { class DataSource; }

namespace land::core {

// One classifier as the program keeps it.
struct ClassifierColumn {
    const char* name;  // the select's column (or alias)
    const char* label; // empty: never shown
    int width;         // characters
    const char* expression = nullptr; // computed in the select instead of read
    bool hidden = false;
};

struct ClassifierDef {
    const char* table;
    const char* dataSet;
    const char* caption; // the menu item's text
    const char* generator;
    bool tree;
    std::vector<ClassifierColumn> shown;
    std::vector<const char*> written; // besides ID, IS_VISIBLE and ORIGIN
    const char* subtreeProcedure = nullptr; // tree classifiers with a visibility cascade
    const char* readThrough = nullptr;      // a procedure that returns the rows instead of the table
};

const std::vector<ClassifierDef>& classifierCatalogue();
const ClassifierDef* findClassifier(const QString& dataSetName);

// The statements every classifier list shares, built from the catalogue.
QString classifierSelect(const ClassifierDef& c, bool refresh);
QString classifierInsert(const ClassifierDef& c);
QString classifierUpdate(const ClassifierDef& c);

// The datasets more than one form needs, each with its data source ("dstX" / "dsX").
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(db::Transaction& transaction, QObject* parent = nullptr);
    ~TDM() override;

    db::DataSet* dataSet(const QString& name) const;   // "dstOKOPF"; nullptr when unknown
    ui::DataSource* dataSource(const QString& name) const; // "dsOKOPF" or "dstOKOPF"

    // Before a classifier is opened as an editor or a picker: clears its write statements,
    // and with the select right installs the insert and update statements the role holds.
    // False without the select right.
    bool prepareClassifier(const QString& dataSetName);

    // Called after a visibility cascade's full commit with the posted row's list and ID, so
    // the tree guide can reopen and position its list.
    std::function<void(db::DataSet& list, qint64 id)> cascadeFinished;

private:
    db::DataSet& add(const QString& name, const QString& select);
    void setUpClassifier(const ClassifierDef& c);
    void setUpLookups();
    void runCascade(db::DataSet& ds, const ClassifierDef& c, int visible);

    db::Transaction& tx_;
    std::vector<std::unique_ptr<db::DataSet>> dataSets_;
    std::vector<std::unique_ptr<ui::DataSource>> sources_;
    QHash<QString, db::DataSet*> byName_;
    QHash<QString, ui::DataSource*> sourceByName_;
    int rememberedVisible_ = 0; // of the six tree classifiers, at the start of the last edit
};

// The program's data module; created at start after the connection form.
TDM& DM();
void createDM(db::Transaction& transaction);
void destroyDM();

} // namespace land::core
