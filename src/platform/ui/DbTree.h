#pragma once

#include "DataAware.h"
#include "DataSource.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

namespace land::ui {

struct TreeConfig {
    enum class Mode {
        Flat,      // the dataset's rows as one level, in dataset order (a level a form loads by itself)
        Hierarchy, // the whole list by parent key
    };
    QString keyField = QStringLiteral("ID");
    QString parentField = QStringLiteral("PARENT_ID");
    QString textField;
    QString imageField; // optional: the state picture's index
    QString hintField;  // optional: a tool tip
    Mode mode = Mode::Hierarchy;
    bool sortByText = false;
};

// Nodes over a data source's rows. In a hierarchy a row whose parent is not in the list, and
// the row of a cycle that closes it, stand at the root, so every row shows exactly once.
// A hierarchy and a sorted level need the whole result; a flat level in dataset order shows
// the rows fetched so far and takes the rest as the view or the dataset fetches them.
class DataSetTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit DataSetTreeModel(QObject* parent = nullptr);
    ~DataSetTreeModel() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_.data(); }
    void setConfig(TreeConfig config);
    const TreeConfig& config() const { return config_; }
    // A picture per image index, for the state pictures.
    void setImages(std::vector<QIcon> images) { images_ = std::move(images); }

    // Among the nodes built so far: neither fetches (DbTreeView::positionOn does).
    QModelIndex indexOfRow(int dataSetRow) const;
    QModelIndex indexOfKey(const QVariant& key) const;
    int dataSetRow(const QModelIndex& index) const; // -1 for none
    void rebuild();
    // While held the root offers no more rows (see DbTreeView::doItemsLayout).
    void setFetchesHeld(bool held) { fetchesHeld_ = held; }
    bool fetchesHeld() const { return fetchesHeld_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Node;
    db::DataSet* activeDataSet() const;
    bool takesRowsOnDemand() const;
    void wire();
    void appendFetched(int first, int last);
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;

    QPointer<DataSource> source_;
    QPointer<db::DataSet> wired_;
    std::vector<QMetaObject::Connection> connections_;
    TreeConfig config_;
    std::vector<QIcon> images_;
    std::vector<std::unique_ptr<Node>> nodes_; // one per dataset row, by row
    std::vector<Node*> roots_;
    bool fetchesHeld_ = false;
};

// The dataset-bound tree: the selected node follows the current record both ways.
class DbTreeView : public QTreeView, public DataAware {
    Q_OBJECT
public:
    explicit DbTreeView(QWidget* parent = nullptr);

    void bind(DataSource* source, TreeConfig config);
    DataSetTreeModel& treeModel() { return model_; }
    DataSource* dataSource() const override { return model_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::Tree; }
    // Positions the dataset and the tree on a key; false when no row has it.
    bool positionOn(const QVariant& key);
    void doItemsLayout() override;

    // Asked before a mouse press or a key moves to another node; false keeps the node.
    std::function<bool()> beforeNodeChange;
    std::function<bool(QKeyEvent*)> keyHook;

signals:
    void entered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void syncToDataSet();
    void onViewChanged(const QModelIndex& current);

    DataSetTreeModel model_;
    bool syncing_ = false;
};

} // namespace land::ui
