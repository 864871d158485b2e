/*
 * Shows a dataset's rows as a one-column tree, nested by parent key or as a flat level, and keeps
 * the tree's current node and the dataset's current record in step. The model keeps one node per
 * loaded row, with nodes_[r] standing for dataset row r, while texts, hints and images are read
 * from the dataset when the view asks. Structural changes rebuild all nodes inside a model reset;
 * only a flat, unsorted level takes newly fetched rows by appending. The view reopens expanded
 * branches after a reset, and its syncing_ flag stops a move in one direction from echoing back in
 * the other.
 */
#include "DbTree.h"

#include "FieldLink.h"
#include "Messages.h"

#include <QCollator>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace land::ui {
namespace {

// One text per key value, so 5, 5LL and 5.0 are the same key.
QString keyText(const QVariant& v)
{
    // The empty text stands for "no key": rebuild() puts a row with such a parent key at the root
    // and never registers such a key as a parent.
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        // 5.0 becomes "5", the same as an integer 5, while 2.5 keeps its fraction. The 9e18 bound
        // keeps the cast within the range of qlonglong, about 9.22e18.
        if (d == std::floor(d) && std::fabs(d) < 9e18) return QString::number(static_cast<qlonglong>(d));
        return QString::number(d, 'g', 17);
    }
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::UShort:
        return QString::number(v.toLongLong());
    default:
        if (v.userType() == qMetaTypeId<db::Numeric>()) return keyText(v.value<db::Numeric>().toDouble());
        // The prefix keeps text keys apart from numbers: the string "5" becomes "s:5" and does not
        // match the number 5.
        return QStringLiteral("s:") + v.toString();
    }
}

} // namespace

// A tree node for one dataset row. The nodes are owned by nodes_; parent and children are plain
// pointers that stay valid only until the next rebuild. indexInParent lets an index be made
// without searching the siblings, and parentKey remembers the key the node was placed by, so a
// later change of it can be noticed.
struct DataSetTreeModel::Node {
    int row = -1;
    Node* parent = nullptr;
    int indexInParent = 0;
    QString parentKey;
    std::vector<Node*> children;
};

DataSetTreeModel::DataSetTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
// Defined here because destroying the owned nodes needs the complete Node type.
DataSetTreeModel::~DataSetTreeModel() = default;

void DataSetTreeModel::setDataSource(DataSource* source)
{
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) connect(source_, &DataSource::dataSetChanged, this, &DataSetTreeModel::rebuild);
    rebuild();
}

void DataSetTreeModel::setConfig(TreeConfig config)
{
    config_ = std::move(config);
    rebuild();
}

db::DataSet* DataSetTreeModel::activeDataSet() const
{
    return source_ && source_->active() ? source_->dataSet() : nullptr;
}

bool DataSetTreeModel::takesRowsOnDemand() const
{
    // Only in this case does a later row simply belong at the end. Nesting or sorting could put it
    // anywhere, so those need the whole result.
    return config_.mode == TreeConfig::Mode::Flat && !config_.sortByText;
}

void DataSetTreeModel::wire()
{
    db::DataSet* ds = source_ && source_->enabled() ? source_->dataSet() : nullptr;
    // rebuild() calls this every time, so an unchanged dataset keeps its connections and only a
    // switch to another one reconnects.
    if (ds == wired_) return;
    for (auto& c : connections_) disconnect(c);
    connections_.clear();
    wired_ = ds;
    if (!ds) return;
    connections_.push_back(connect(ds, &db::DataSet::rowInserted, this, &DataSetTreeModel::rebuild));
    connections_.push_back(connect(ds, &db::DataSet::rowRemoved, this, &DataSetTreeModel::rebuild));
    connections_.push_back(connect(ds, &db::DataSet::rowsFetched, this, &DataSetTreeModel::appendFetched));
    connections_.push_back(connect(ds, &db::DataSet::rowChanged, this, [this](int row) {
        // The signal may name a row that has no node yet.
        if (row < 0 || row >= static_cast<int>(nodes_.size())) return;
        Node* n = nodes_[static_cast<size_t>(row)].get();
        db::DataSet* d = wired_.data();
        auto parentField = d->findField(config_.parentField);
        const QString parentKey = parentField ? keyText(parentField->value()) : QString();
        // A new parent (or a row of an insert getting its parent) moves the node.
        if (config_.mode == TreeConfig::Mode::Hierarchy && (parentKey != n->parentKey || config_.sortByText)) {
            // A sorted hierarchy comes here on any change, because the new text may sort to
            // another place.
            rebuild();
            return;
        }
        const QModelIndex i = indexOf(n);
        emit dataChanged(i, i);
    }));
}

// Works in passes that depend on each other: a node per row, the parent row of each, cutting of
// cycles, filling of the child lists, sorting, and last the sibling positions. Without an active
// dataset the model ends up empty.
void DataSetTreeModel::rebuild()
{
    db::DataSet* ds = activeDataSet();
    // A hierarchy places every row under its parent, a sort needs every row: the whole result,
    // read before the reset. A flat level in dataset order starts with what is fetched.
    if (ds && !takesRowsOnDemand()) guarded([ds] { ds->fetchAll(); });
    beginResetModel();
    wire();
    nodes_.clear();
    roots_.clear();
    if (ds) {
        const int n = ds->fetchedCount();
        auto keyField = ds->findField(config_.keyField), parentField = ds->findField(config_.parentField);
        auto textField = ds->findField(config_.textField);
        nodes_.reserve(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            auto node = std::make_unique<Node>();
            node->row = r;
            if (parentField) node->parentKey = keyText(ds->value(r, parentField->position()));
            nodes_.push_back(std::move(node));
        }
        std::vector<int> parentOf(static_cast<size_t>(n), -1);
        if (config_.mode == TreeConfig::Mode::Hierarchy && keyField && parentField) {
            QHash<QString, int> rowOfKey;
            for (int r = 0; r < n; ++r) {
                const QString k = keyText(ds->value(r, keyField->position()));
                // When several rows share a key, the first one gets the children.
                if (!k.isEmpty() && !rowOfKey.contains(k)) rowOfKey.insert(k, r);
            }
            for (int r = 0; r < n; ++r) {
                const QString& pk = nodes_[static_cast<size_t>(r)]->parentKey;
                const int p = pk.isEmpty() ? -1 : rowOfKey.value(pk, -1);
                // A row that names itself as parent, or a parent that is not in the result,
                // becomes a root.
                parentOf[static_cast<size_t>(r)] = p == r ? -1 : p;
            }
            // A cycle is cut above the first of its rows a walk meets, which then stands at the root.
            std::vector<char> state(static_cast<size_t>(n), 0); // 0 new, 1 on the walk, 2 done
            // Example: row 0 has parent 1, row 1 has parent 2 and row 2 has parent 0. The walk
            // from row 0 marks 0, 1 and 2 and arrives at 0 again, so row 0 loses its parent; row 2
            // hangs under it and row 1 under row 2. Left uncut, none of the three could be reached
            // from the roots.
            std::vector<int> path;
            for (int r = 0; r < n; ++r) {
                path.clear();
                int j = r;
                while (j >= 0 && state[static_cast<size_t>(j)] == 0) {
                    state[static_cast<size_t>(j)] = 1;
                    path.push_back(j);
                    j = parentOf[static_cast<size_t>(j)];
                }
                if (j >= 0 && state[static_cast<size_t>(j)] == 1) parentOf[static_cast<size_t>(j)] = -1;
                // Later walks stop at a finished row, so each row is walked once however deep the
                // tree is.
                for (int p : path) state[static_cast<size_t>(p)] = 2;
            }
        }
        // Going in row order leaves siblings in dataset order, which is the final order when no
        // sort is configured.
        for (int r = 0; r < n; ++r) {
            Node* node = nodes_[static_cast<size_t>(r)].get();
            const int p = parentOf[static_cast<size_t>(r)];
            node->parent = p >= 0 ? nodes_[static_cast<size_t>(p)].get() : nullptr;
            (node->parent ? node->parent->children : roots_).push_back(node);
        }
        if (config_.sortByText && textField) {
            QCollator collator;
            const int tp = textField->position();
            auto byText = [&](const Node* a, const Node* b) {
                return collator.compare(ds->value(a->row, tp).toString(), ds->value(b->row, tp).toString()) < 0;
            };
            // The sort is stable, so rows with equal texts stay in dataset order.
            std::stable_sort(roots_.begin(), roots_.end(), byText);
            for (auto& node : nodes_) std::stable_sort(node->children.begin(), node->children.end(), byText);
        }
        // Has to come after the sort: indexOf() hands these positions to the view as row numbers.
        for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->indexInParent = static_cast<int>(i);
        for (auto& node : nodes_)
            for (size_t i = 0; i < node->children.size(); ++i) node->children[i]->indexInParent = static_cast<int>(i);
    }
    endResetModel();
}

void DataSetTreeModel::appendFetched(int first, int last)
{
    db::DataSet* ds = activeDataSet();
    // Rows that come before the model has taken the dataset's reset arrive with it; a
    // hierarchy or a sorted level reads its rows before its own reset.
    if (!ds || !takesRowsOnDemand() || first != static_cast<int>(nodes_.size()) || last < first
        || last >= ds->fetchedCount())
        return;
    auto parentField = ds->findField(config_.parentField);
    // Dataset rows and root positions coincide in a flat, unsorted level, so the same range serves
    // for both. With 100 nodes loaded, only a batch that starts at row 100 gets this far.
    beginInsertRows({}, first, last);
    for (int r = first; r <= last; ++r) {
        auto node = std::make_unique<Node>();
        node->row = r;
        // Taken before the push, when the size is still this node's own position.
        node->indexInParent = static_cast<int>(roots_.size());
        if (parentField) node->parentKey = keyText(ds->value(r, parentField->position()));
        roots_.push_back(node.get());
        nodes_.push_back(std::move(node));
    }
    endInsertRows();
}

DataSetTreeModel::Node* DataSetTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex DataSetTreeModel::indexOf(const Node* node) const
{
    // A null node gives the invalid index, which is how the model names the root; parent() relies
    // on this for top-level nodes.
    return node ? createIndex(node->indexInParent, 0, const_cast<Node*>(node)) : QModelIndex();
}

QModelIndex DataSetTreeModel::indexOfRow(int dataSetRow) const
{
    if (dataSetRow < 0 || dataSetRow >= static_cast<int>(nodes_.size())) return {};
    return indexOf(nodes_[static_cast<size_t>(dataSetRow)].get());
}

// Scans the loaded rows and returns the first whose key has the same keyText(), so an integer 5
// finds a key stored as 5.0. Rows not yet fetched are not found.
QModelIndex DataSetTreeModel::indexOfKey(const QVariant& key) const
{
    db::DataSet* ds = activeDataSet();
    auto keyField = ds ? ds->findField(config_.keyField) : std::nullopt;
    if (!keyField) return {};
    const QString k = keyText(key);
    for (int r = 0; r < static_cast<int>(nodes_.size()); ++r)
        if (keyText(ds->value(r, keyField->position())) == k) return indexOfRow(r);
    return {};
}

int DataSetTreeModel::dataSetRow(const QModelIndex& index) const
{
    const Node* n = nodeOf(index);
    return n ? n->row : -1;
}

QModelIndex DataSetTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return {};
    // An invalid parent means the top level, which has no node of its own and is kept in roots_.
    const std::vector<Node*>& level = parent.isValid() ? nodeOf(parent)->children : roots_;
    if (row >= static_cast<int>(level.size())) return {};
    return createIndex(row, 0, level[static_cast<size_t>(row)]);
}

QModelIndex DataSetTreeModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeOf(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int DataSetTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    return static_cast<int>(nodeOf(parent)->children.size());
}

int DataSetTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool DataSetTreeModel::canFetchMore(const QModelIndex& parent) const
{
    db::DataSet* ds = activeDataSet();
    // Only the top level can grow. fetchesHeld_ lets the view refuse a fetch for the length of a
    // layout.
    return !parent.isValid() && ds && takesRowsOnDemand() && !fetchesHeld_ && ds->canFetchMore();
}

void DataSetTreeModel::fetchMore(const QModelIndex& parent)
{
    db::DataSet* ds = activeDataSet();
    if (parent.isValid() || !ds || !takesRowsOnDemand()) return;
    guarded([ds] { ds->fetchMore(); }); // the rows come through the dataset's signal
}

QVariant DataSetTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeOf(index);
    db::DataSet* ds = activeDataSet();
    if (!n || !ds) return {};
    // A field that is not configured or not in the dataset reads as a null value, not as an error.
    auto valueOf = [&](const QString& field) -> QVariant {
        auto f = field.isEmpty() ? std::nullopt : ds->findField(field);
        return f ? ds->value(n->row, f->position()) : QVariant();
    };
    switch (role) {
    case Qt::DisplayRole: return fieldText(valueOf(config_.textField));
    case Qt::ToolTipRole: return config_.hintField.isEmpty() ? QVariant() : QVariant(fieldText(valueOf(config_.hintField)));
    case Qt::DecorationRole: {
        if (config_.imageField.isEmpty()) return {};
        const QVariant v = valueOf(config_.imageField);
        // The field's value is a position in images_. With three images, 0 to 2 show an icon,
        // while null, negative or larger values show none.
        const int i = v.isNull() ? -1 : v.toInt();
        return i >= 0 && i < static_cast<int>(images_.size()) ? QVariant(images_[static_cast<size_t>(i)]) : QVariant();
    }
    // The view reads this role to remember which branches were open.
    case Qt::UserRole: return valueOf(config_.keyField);
    default: return {};
    }
}

// ---- DbTreeView ------------------------------------------------------------------------

DbTreeView::DbTreeView(QWidget* parent) : QTreeView(parent)
{
    // Comes before the connections below: it creates the selection model they use, and it connects
    // the view's own reset handling, which has to run before the branches are reopened.
    setModel(&model_);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onViewChanged(current); });
    // Keep the opened branches across a rebuild (a reopen, an insert).
    auto expandedKeys = std::make_shared<QVariantList>();
    // This signal comes before rebuild() clears the nodes, so the old tree can still be walked.
    // The list is shared with the handler for the end of the reset.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this, expandedKeys] {
        expandedKeys->clear();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& under) {
            for (int r = 0; r < model_.rowCount(under); ++r) {
                const QModelIndex i = model_.index(r, 0, under);
                // Only open nodes are entered, so a branch left open beneath a collapsed one is
                // not remembered.
                if (isExpanded(i)) {
                    expandedKeys->push_back(i.data(Qt::UserRole));
                    walk(i);
                }
            }
        };
        walk({});
    });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this, expandedKeys] {
        // Parents were recorded before their children, so branches open from the top down. A key
        // that is gone gives an invalid index and is skipped.
        for (const QVariant& k : *expandedKeys)
            if (QModelIndex i = model_.indexOfKey(k); i.isValid()) expand(i);
        // The reset has cleared the view's current index; it is taken again from the dataset's
        // record.
        syncToDataSet();
    });
}

void DbTreeView::bind(DataSource* source, TreeConfig config)
{
    // Has to happen while the model still knows the old source, or its recordChanged would keep
    // moving this view.
    if (model_.dataSource()) disconnect(model_.dataSource(), nullptr, this, nullptr);
    model_.setConfig(std::move(config));
    model_.setDataSource(source);
    if (source) connect(source, &DataSource::recordChanged, this, &DbTreeView::syncToDataSet);
    syncToDataSet();
}

// Moves the dataset to the record with this key and lets the tree follow. False means an inactive
// source, a locate that failed or a key that was not found.
bool DbTreeView::positionOn(const QVariant& key)
{
    DataSource* s = model_.dataSource();
    if (!s || !s->active()) return false;
    bool found = false;
    if (!guarded([&] { found = s->dataSet()->locate(model_.config().keyField, key); })) return false;
    syncToDataSet();
    return found;
}

void DbTreeView::doItemsLayout()
{
    // QTreeView's layout fetches once more whatever the model holds: a level of plots would
    // read a second chunk on every reopen. The view's own check for room after the layout,
    // and the scroll bar reaching its end, still ask for the rows the view can show.
    const bool held = model_.fetchesHeld();
    model_.setFetchesHeld(true);
    // Restores the earlier value instead of plain false, so a nested layout does not end the hold
    // of an outer one. The guard also does so when the layout throws.
    const auto release = qScopeGuard([&] { model_.setFetchesHeld(held); });
    QTreeView::doItemsLayout();
}

void DbTreeView::syncToDataSet()
{
    if (syncing_) return;
    DataSource* s = model_.dataSource();
    const QModelIndex i = s && s->active() ? model_.indexOfRow(s->dataSet()->recNo()) : QModelIndex();
    // A record without a node leaves the view where it is.
    if (!i.isValid() || i == currentIndex()) return;
    // setCurrentIndex() emits currentChanged at once; the flag keeps onViewChanged() from moving
    // the dataset in reply.
    syncing_ = true;
    setCurrentIndex(i);
    scrollTo(i);
    syncing_ = false;
}

void DbTreeView::onViewChanged(const QModelIndex& current)
{
    if (syncing_ || !current.isValid()) return;
    DataSource* s = model_.dataSource();
    if (!s || !s->active()) return;
    const int row = model_.dataSetRow(current);
    if (row < 0 || row == s->dataSet()->recNo()) return;
    // While the dataset moves, its recordChanged must not set the current index again from inside
    // the view's own change.
    syncing_ = true;
    const bool moved = guarded([&] { s->dataSet()->moveTo(row); });
    syncing_ = false;
    // After a failed move the view already stands on the new node while the dataset is on the old
    // record. The return is queued so that it runs after the selection change now in progress.
    if (!moved) QTimer::singleShot(0, this, [this] {
        const bool was = syncing_;
        // Lowered because syncToDataSet() returns at once while the flag is set; the value found
        // on entry is put back afterwards.
        syncing_ = false;
        syncToDataSet();
        syncing_ = was;
    });
}

void DbTreeView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // Asks only when the press would change the node. A refusal drops the whole press, so the
    // current node stays; a press on the current node or on empty space goes through unasked.
    if (at.isValid() && at != currentIndex() && beforeNodeChange && !beforeNodeChange()) return;
    QTreeView::mousePressEvent(event);
}

void DbTreeView::keyPressEvent(QKeyEvent* event)
{
    if (keyHook && keyHook(event)) return;
    switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Right:
        // The question comes before it is known whether the key will change the node, so a Left
        // that merely collapses a branch asks as well.
        if (beforeNodeChange && !beforeNodeChange()) return;
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void DbTreeView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    emit entered();
}

} // namespace land::ui
