/*
 * Shows a dataset as a table and writes back what the user changes in it. The model maps shown
 * columns to field positions, keeps its own count of the rows announced to the view and follows
 * the dataset's signals. The delegate paints cells and opens editors; their values go to the
 * model, which moves the dataset to the row and starts an edit before writing. The view's current
 * row and the dataset's record follow each other: syncing_ stops one direction from answering the
 * other, and restructuring_ marks row changes caused by inserts, removals and resets. After a
 * reset the view measures its columns again and returns to the dataset's record.
 */
#include "DbGrid.h"

#include "CellText.h"
#include "DbControls.h"
#include "FieldLink.h"
#include "Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace land::ui {
namespace {

bool isNumeric(db::FieldType t)
{
    switch (t) {
    case db::FieldType::SmallInt: case db::FieldType::Integer: case db::FieldType::BigInt:
    case db::FieldType::Numeric: case db::FieldType::Double:
        return true;
    default:
        return false;
    }
}

// Null gives an empty text, not a zero. A db::Numeric is rescaled in its own type, without a
// detour through double; other types are formatted as a double, so 2.5 with two decimals becomes
// "2.50".
QString fixed(const QVariant& v, int decimals)
{
    if (v.isNull()) return {};
    if (v.userType() == qMetaTypeId<db::Numeric>()) return v.value<db::Numeric>().rescaled(decimals).toString();
    return QString::number(v.toDouble(), 'f', decimals);
}

// Check boxes painted in the middle of their cell, ellipsis buttons at a cell's right edge,
// list editors for lookup columns and plain line editors for the rest.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // A square as high as the cell, or the whole cell when it is narrower than that.
    // QRect::right() is the last pixel inside, hence the + 1: in a cell 100 wide and 20 high
    // starting at 0, right() is 99 and the button covers 80 to 99.
    static QRect buttonRect(const QRect& cell)
    {
        const int w = std::min(cell.height(), cell.width());
        return {cell.right() - w + 1, cell.top(), w, cell.height()};
    }

    // The grid's lines are the cells' own right and bottom edges, filled: the view would stroke
    // each column's line down the whole viewport, which the raster engine spreads over threads.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect& r = option.rect;
        // Leaves the last pixel column and row free for the two line fills below, so contents and
        // backgrounds do not run into the lines.
        const QRect inside = r.adjusted(0, 0, -1, -1);
        const GridColumn& c = grid_->gridModel().shownColumn(index.column());
        if (c.checkBox || c.editButton) {
            QStyleOptionViewItem inner(option);
            inner.rect = inside;
            paintControlCell(painter, inner, index);
        } else {
            paintText(painter, option, inside, index);
        }
        const QColor line = gridLineColor(option);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
        // One pixel shorter than the cell, because the vertical line above has already filled the
        // corner.
        painter->fillRect(QRect(r.left(), r.bottom(), r.width() - 1, 1), line);
    }

    // A check box, or a text with an ellipsis button at its right.
    void paintControlCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        const GridColumn& c = grid_->gridModel().shownColumn(index.column());
        if (c.checkBox) {
            QStyleOptionViewItem o(option);
            initStyleOption(&o, index);
            // Without the indicator and text the style draws just the item's background and
            // selection; its own indicator would sit at the cell's edge, and the box is drawn
            // centred below.
            o.features &= ~QStyleOptionViewItem::HasCheckIndicator;
            o.text.clear();
            QStyle* style = o.widget ? o.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
            QStyleOptionButton box;
            // Asked for the indicator's size; the position it comes with is replaced by the cell's
            // centre on the next line.
            box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, o.widget);
            box.rect.moveCenter(option.rect.center());
            box.state = QStyle::State_Enabled
                | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            // A cell that flags() does not report as checkable gets a greyed box, matching
            // toggle(), which leaves its value alone.
            if (!(index.flags() & Qt::ItemIsUserCheckable)) box.state &= ~QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, o.widget);
            return;
        }
        QRect text = option.rect;
        const QRect button = buttonRect(option.rect);
        text.setRight(button.left() - 1);
        paintText(painter, option, text, index);
        QStyleOptionButton b;
        b.rect = button;
        b.text = QStringLiteral("...");
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &b, painter, option.widget);
    }

    // True means the event is used up here; false lets the view go on with its own handling, such
    // as opening an editor.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const GridColumn& c = grid_->gridModel().shownColumn(index.column());
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::LeftButton) return false;
            if (c.checkBox) return toggle(model, index);
            // The view passes the rectangle from DbGrid::visualRect, which already leaves out the
            // line pixels, so this is the same button rectangle that paint() drew from its
            // `inside`.
            if (c.editButton && buttonRect(option.rect).contains(m->position().toPoint())) {
                emit grid_->editButtonClicked(c.field);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick && c.checkBox) {
            return true; // no line editor in a check box cell
        } else if (event->type() == QEvent::KeyPress && c.checkBox) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Space) return toggle(model, index);
        }
        return false;
    }

    // The dataset is moved to the row and put into edit before an editor exists. If that fails,
    // null is returned and the cell stays closed, so the user does not type into a record that
    // cannot be changed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        DataSetModel& m = grid_->gridModel();
        if (!guarded([&] { m.beginEdit(index.row()); })) return nullptr;
        const db::FieldInfo* f = m.fieldInfo(index.column());
        if (f && f->kind == db::FieldKind::Lookup && f->lookupDataSet) {
            auto* box = new QComboBox(parent);
            db::DataSet* list = f->lookupDataSet;
            // A list that is not active, or lacks the result field, leaves the box empty instead
            // of failing.
            if (auto text = list->active() ? list->findField(f->lookupResultField) : std::nullopt) {
                guarded([&] { list->fetchAll(); }); // every choice of the list
                for (int r = 0; r < list->fetchedCount(); ++r) box->addItem(fieldText(list->value(r, text->position())));
            }
            return box;
        }
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        if (f && f->passwordMask) edit->setEchoMode(QLineEdit::Password);
        // A cell takes only what its column can hold: numbers by the column's type and scale,
        // texts up to its length (one byte a character in WIN1251).
        if (QValidator* v = createNumberValidator(f, edit)) edit->setValidator(v);
        // The limit applies to stored string columns alone; a size on another type or on a field
        // of another kind says nothing about how many characters may be typed.
        const bool sized = f && f->kind == db::FieldKind::Data
            && (f->column.type == db::FieldType::String || f->column.type == db::FieldType::FixedString);
        if (sized && f->column.size > 0) edit->setMaxLength(static_cast<int>(f->column.size));
        Q_UNUSED(option);
        return edit;
    }

    // A text missing from the list makes findText return -1, which leaves the box with no choice
    // rather than with the first item.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentIndex(box->findText(text));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->setText(text);
    }

    // No choice in a box and an empty line are both written as null, not as an empty string.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentIndex() < 0 ? QVariant() : QVariant(box->currentText()), Qt::EditRole);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const QString text = edit->text();
            // An untouched text is not written back. With fixed decimals the editor holds a
            // rounded text, so a stored 1.2345 opened as "1.23" would otherwise lose its last
            // digits just by being visited.
            if (text != index.data(Qt::EditRole).toString())
                model->setData(index, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole);
        }
    }

private:
    // The cell's text in `cell`: from the glyph table where it can be, else by the style.
    void paintText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& cell,
                   const QModelIndex& index) const
    {
        // paintPlainText has painted nothing when it returns false, so the style starts on an
        // untouched cell.
        if (paintPlainText(painter, option, cell, index)) return;
        QStyleOptionViewItem o(option);
        o.rect = cell;
        QStyledItemDelegate::paint(painter, o, index);
    }

    // Nearly every cell is a line of plain text away from the current cell: drawn from the glyph
    // table, as the style would draw it, at a fraction of the style's text layout. False leaves
    // the cell (current, elided, or needing shaping) to the style.
    bool paintPlainText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& cell,
                        const QModelIndex& index) const
    {
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) return false;
        const QVariant aligned = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment alignment = aligned.isValid() ? aligned.value<Qt::Alignment>() : Qt::AlignLeft;
        // The table drawing is used for left and right alignment; centred text goes to the style.
        if (alignment & Qt::AlignHCenter) return false;
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        // The same side margin that Qt's common style puts around an item's text, so cells drawn
        // either way line up.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
        const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
        CellText& text = grid_->cellText(option.font);
        // Both refusals must come before the background is filled. A text that cannot be laid out
        // needs shaping, and one wider than the cell needs an ellipsis; the style does both.
        if (!text.layOut(index.data(Qt::DisplayRole).toString()) || text.laidOutWidth() > textRect.width())
            return false;
        if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid())
            painter->fillRect(cell, background.value<QColor>());
        const QVariant foreground = index.data(Qt::ForegroundRole);
        // Picks the palette group as the style does: disabled first, then inactive when the window
        // is not the active one. A colour from the model overrides it below.
        QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
        painter->setPen(foreground.isValid() ? foreground.value<QColor>() : option.palette.color(group, QPalette::Text));
        // Draws what layOut() prepared above. The CellText is shared by the whole grid, so no
        // other text may be laid out between the two calls.
        text.drawLaidOut(*painter, textRect, alignment);
        return true;
    }

    // The style derives the colour from the palette on every call; a grid asks it per cell.
    QColor gridLineColor(const QStyleOptionViewItem& option) const
    {
        // The palette's cache key changes when the palette does, so the stored colour is asked for
        // again after a change of colours and otherwise reused.
        if (option.palette.cacheKey() != lineColorKey_ || !lineColor_.isValid()) {
            const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            lineColor_ = QColor::fromRgba(static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, option.widget)));
            lineColorKey_ = option.palette.cacheKey();
        }
        return lineColor_;
    }

    // Returns true for a cell that may not be changed as well, so the click or Space ends here and
    // does not reach the view's own handling.
    static bool toggle(QAbstractItemModel* model, const QModelIndex& index)
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable)) return true;
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }

    DbGrid* grid_;
    // Mutable because paint() is const and fills this cache on the way.
    mutable QColor lineColor_;
    mutable qint64 lineColorKey_ = 0;
};

} // namespace

// ---- DataSetModel ----------------------------------------------------------------------

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

// The old source is let go before the new one is stored; otherwise its dataSetChanged would go on
// resetting this model. reset() then wires the new source's dataset.
void DataSetModel::setDataSource(DataSource* source)
{
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) connect(source_, &DataSource::dataSetChanged, this, &DataSetModel::reset);
    reset();
}

void DataSetModel::setColumns(std::vector<GridColumn> columns)
{
    // An empty list means automatic columns: they are rebuilt from the dataset's visible fields at
    // each reset. A list that is given is kept as it stands.
    autoColumns_ = columns.empty();
    columns_ = std::move(columns);
    reset();
}

// Changes each column that shows the field, whatever the case of its name. Hiding one renumbers
// those after it, hence the full reset.
void DataSetModel::setColumnVisible(const QString& field, bool visible)
{
    for (auto& c : columns_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0) c.visible = visible;
    reset();
}

// Moves the signal connections to the source's present dataset; a disabled source counts as having
// none.
void DataSetModel::reconnect()
{
    db::DataSet* ds = source_ && source_->enabled() ? source_->dataSet() : nullptr;
    // The same dataset keeps its connections. Connecting again would run the handlers twice and
    // count one inserted row as two.
    if (ds == wired_) return;
    for (auto& c : dsConnections_) disconnect(c);
    dsConnections_.clear();
    wired_ = ds;
    if (!ds) return;
    // Structure changes come as they happen; a reset comes through the source.
    dsConnections_.push_back(connect(ds, &db::DataSet::rowInserted, this, [this](int at) {
        // The view may move its current cell by itself while rows shift. The raised counter makes
        // DbGrid::onViewRowChanged ignore that, so the dataset is not dragged to another record.
        // rows_ changes between begin and end, as Qt's model contract asks.
        ++restructuring_;
        beginInsertRows({}, at, at);
        ++rows_;
        endInsertRows();
        --restructuring_;
    }));
    dsConnections_.push_back(connect(ds, &db::DataSet::rowRemoved, this, [this](int at) {
        // A row the view was not told about cannot be removed from it.
        if (at < 0 || at >= rows_) return;
        ++restructuring_;
        beginRemoveRows({}, at, at);
        --rows_;
        endRemoveRows();
        --restructuring_;
    }));
    dsConnections_.push_back(connect(ds, &db::DataSet::rowsFetched, this, [this](int first, int last) {
        // Rows that come before the model has taken the dataset's reset arrive with it.
        if (first != rows_ || last < first) return;
        ++restructuring_;
        beginInsertRows({}, first, last);
        // The range has to continue the known rows without a gap: with 50 rows known, a signal for
        // 50 to 99 makes 100, while one starting at 60 was turned away above.
        rows_ = last + 1;
        endInsertRows();
        --restructuring_;
    }));
    dsConnections_.push_back(connect(ds, &db::DataSet::rowChanged, this, [this](int row) {
        // Without shown columns the last index would be in column -1, which is no valid range to
        // announce.
        if (row >= 0 && row < rows_ && !shown_.empty())
            emit dataChanged(index(row, 0), index(row, shownCount() - 1));
    }));
}

// The order matters: connections and columns are settled and the rows counted before
// endResetModel(), when the view starts asking for data. columnsRebuilt comes last, with
// restructuring_ lowered again, since the grid reads the finished model to measure its columns.
void DataSetModel::reset()
{
    ++restructuring_;
    beginResetModel();
    reconnect();
    resolveColumns();
    rows_ = source_ && source_->active() ? source_->dataSet()->fetchedCount() : 0;
    endResetModel();
    --restructuring_;
    emit columnsRebuilt();
}

// Fills shown_ with pairs of an index in columns_ and a field position. With columns A, B (hidden)
// and C, shown column 1 is C, paired with index 2. A column whose field the dataset lacks is left
// out without an error.
void DataSetModel::resolveColumns()
{
    shown_.clear();
    db::DataSet* ds = source_ && source_->active() ? source_->dataSet() : nullptr;
    if (autoColumns_) {
        columns_.clear();
        if (ds)
            for (int p = 0; p < ds->fieldCount(); ++p) {
                const db::FieldInfo& f = ds->field(p).info();
                if (!f.visible) continue;
                GridColumn c;
                c.field = f.name;
                columns_.push_back(c);
            }
    }
    if (!ds) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (!columns_[i].visible) continue;
        if (auto f = ds->findField(columns_[i].field)) shown_.emplace_back(i, f->position());
    }
}

// Gives the number among the shown columns, not the index in columns_; -1 when the field is hidden
// or unknown.
int DataSetModel::columnOf(const QString& field) const
{
    for (int c = 0; c < shownCount(); ++c)
        if (shownColumn(c).field.compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

db::FieldInfo* DataSetModel::fieldInfo(int column) const
{
    db::DataSet* ds = dataSet();
    if (!ds || column < 0 || column >= shownCount()) return nullptr;
    return &ds->field(fieldPosition(column)).info();
}

// Lookup fields pass, calculated ones do not. A dataset that is not yet in edit needs a modify
// statement with something other than white space in it; one that is already editing, as on a new
// row, does not.
bool DataSetModel::cellEditable(int column) const
{
    db::DataSet* ds = dataSet();
    const db::FieldInfo* f = fieldInfo(column);
    if (readOnly_ || !f || !source_->active() || shownColumn(column).readOnly || f->readOnly
        || f->kind == db::FieldKind::Calculated)
        return false;
    // Asked for every painted cell: no trimmed copy of the statement.
    const QString& modify = ds->modifySql();
    return ds->editing() || std::any_of(modify.begin(), modify.end(), [](QChar ch) { return !ch.isSpace(); });
}

void DataSetModel::beginEdit(int row)
{
    db::DataSet* ds = dataSet();
    if (!ds || !source_->active()) return;
    // The move comes first, since the edit must begin on the target row. It is skipped when the
    // dataset is already there, so an edit under way on that row goes on. Either call may fail,
    // which is why callers wrap this in guarded().
    if (row != ds->recNo()) ds->moveTo(row);
    source_->ensureEditing();
}

// The count announced through the begin and end calls, not the dataset's live count: the view must
// not learn of rows before their insert signal. A cell has no children, hence 0 for a valid
// parent.
int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    db::DataSet* ds = dataSet();
    return !parent.isValid() && ds && source_->active() && ds->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    db::DataSet* ds = dataSet();
    if (parent.isValid() || !ds || !source_->active()) return;
    // On failure rows_ stays as it was, so the view keeps the rows it has.
    guarded([ds] { ds->fetchMore(); }); // the rows come through the dataset's signal
}
int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownCount(); }

// Reads the value by row without moving the dataset's current record, so painting does not disturb
// an edit.
QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    db::DataSet* ds = dataSet();
    if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= shownCount()) return {};
    const GridColumn& c = shownColumn(index.column());
    const db::FieldInfo* f = fieldInfo(index.column());
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole: {
        // The box alone stands for the value; a text would be drawn beside it.
        if (c.checkBox) return {};
        const QVariant v = ds->value(row, fieldPosition(index.column()));
        // A negative `decimals` means the column asks for no fixed scale. Columns that are not
        // numeric ignore the setting.
        if (c.decimals >= 0 && f && isNumeric(f->column.type)) return fixed(v, c.decimals);
        return fieldText(v, f);
    }
    case Qt::EditRole: {
        const QVariant v = ds->value(row, fieldPosition(index.column()));
        // The editor starts from the same rounded text the cell shows; setModelData compares
        // against this role to tell whether anything was typed.
        if (c.decimals >= 0 && f && isNumeric(f->column.type)) return fixed(v, c.decimals);
        return fieldText(v); // the full value, masked or not
    }
    case Qt::CheckStateRole:
        if (!c.checkBox) return {};
        return sameKey(ds->value(row, fieldPosition(index.column())), c.checkedValue) ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        if (c.textColor) {
            const QColor col = c.textColor(*ds, row);
            // An invalid colour falls through to no value, which leaves the palette's colour in
            // place.
            if (col.isValid()) return col;
        }
        return {};
    case Qt::BackgroundRole: {
        QColor col;
        if (c.background) col = c.background(*ds, row);
        // The column's own colour wins; the row's is asked for when the column has no rule or its
        // rule gives an invalid colour.
        if (!col.isValid() && rowBackground_) col = rowBackground_(*ds, row);
        return col.isValid() ? QVariant(col) : QVariant();
    }
    case Qt::TextAlignmentRole:
        // Numbers of stored fields go to the right. A lookup or calculated field stays on the left
        // even when its type is numeric.
        if (f && isNumeric(f->column.type) && f->kind == db::FieldKind::Data)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

// The column's title comes first, then the field's label, and the bare field name when there is no
// field information.
QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= shownCount()) return {};
    const GridColumn& c = shownColumn(section);
    if (!c.title.isEmpty()) return c.title;
    const db::FieldInfo* f = fieldInfo(section);
    return f ? f->displayLabel() : c.field;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A check box cell is made checkable but not editable, so the view opens no line editor over
    // it and the delegate's toggle() does the change.
    if (cellEditable(index.column())) fl |= shownColumn(index.column()).checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

// A role that does not fit the kind of column is refused: check states go to check box columns,
// edited values to the others. False also comes back when the dataset refuses the edit or the
// value.
bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    db::DataSet* ds = dataSet();
    if (!ds || !index.isValid() || !cellEditable(index.column())) return false;
    const GridColumn& c = shownColumn(index.column());
    QVariant v;
    if (role == Qt::CheckStateRole && c.checkBox) v = value.toInt() == Qt::Checked ? c.checkedValue : c.uncheckedValue;
    else if (role == Qt::EditRole && !c.checkBox) v = value;
    else return false;
    const int position = fieldPosition(index.column());
    return guarded([&] {
        beginEdit(index.row());
        // Writes to the current record, which is the index's row only because beginEdit() has just
        // moved there.
        ds->setCurrentValue(position, v);
    });
}

// ---- DbGrid ----------------------------------------------------------------------------

DbGrid::DbGrid(QWidget* parent) : QTableView(parent)
{
    // Must precede the selectionModel() connection below: setModel() creates the selection model,
    // and a connection made earlier would hang on a replaced or missing one.
    setModel(&model_);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSortingEnabled(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // No row numbers: they would count only the rows fetched so far. The current cell shows the row.
    verticalHeader()->hide();
    setShowGrid(false); // the delegate draws the lines, cell by cell
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < model_.shownCount()) emit titleClicked(model_.shownColumn(section).field);
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onViewRowChanged(current); });
    // The reset has cleared the current cell, so after the widths are set the view is put back on
    // the dataset's record.
    connect(&model_, &DataSetModel::columnsRebuilt, this, [this] {
        applyWidths();
        syncToDataSet();
    });
}

void DbGrid::bind(DataSource* source)
{
    // Drops the old source's signals to the grid; the model's own connections are dropped by
    // setDataSource().
    if (model_.dataSource()) disconnect(model_.dataSource(), nullptr, this, nullptr);
    model_.setDataSource(source);
    if (source) connect(source, &DataSource::recordChanged, this, &DbGrid::syncToDataSet);
    syncToDataSet();
}

DbGrid::~DbGrid() = default;

QRect DbGrid::visualRect(const QModelIndex& index) const
{
    // Inside the cell's grid lines, as the view keeps its cells when it draws the lines itself.
    const QRect r = QTableView::visualRect(index);
    return r.isValid() ? r.adjusted(0, 0, -1, -1) : r;
}

void DbGrid::setColumns(std::vector<GridColumn> columns) { model_.setColumns(std::move(columns)); }

QString DbGrid::selectedField() const
{
    const int c = currentIndex().column();
    return c >= 0 && c < model_.shownCount() ? model_.shownColumn(c).field : QString();
}

void DbGrid::setSelectedField(const QString& field)
{
    const int c = model_.columnOf(field);
    if (c < 0) return;
    // The earlier state is kept and restored rather than cleared, so a call made during a
    // synchronisation does not end its protection early. With the flag up, falling back to row 0
    // when there is no current cell does not move the dataset.
    const bool was = syncing_;
    syncing_ = true;
    setCurrentIndex(model_.index(std::max(currentIndex().row(), 0), c));
    syncing_ = was;
}

// Takes the column's own width, then the field's display width, then the measured values, with the
// title as the lower bound. A display width of 10 at 7 pixels a character gives 78; a title
// needing 90 makes it 90.
int DbGrid::measure(int c) const
{
    const GridColumn& col = model_.shownColumn(c);
    const db::FieldInfo* f = model_.fieldInfo(c);
    const QFontMetrics header(horizontalHeader()->font());
    const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
    const int titleWidth = header.horizontalAdvance(model_.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
        + 4 * headerMargin + 2;
    int given = col.width;
    if (given <= 0 && f && f->displayWidth > 0) given = f->displayWidth * fontMetrics().averageCharWidth() + 8;
    // A title is never cut, not even by the width a column asks for.
    if (given > 0) return std::max(given, titleWidth);
    // Room for the ellipsis button, which is about as wide as a row is high.
    const int button = col.editButton ? verticalHeader()->defaultSectionSize() : 0;
    int values = 0;
    if (col.checkBox) {
        values = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
    } else {
        // The limit holds for the values alone, so a long title can still make the column wider.
        values = std::min(widestValue(c) + 12, kMaxMeasuredWidth);
    }
    return std::max(titleWidth, values + button);
}

int DbGrid::widestValue(int column) const
{
    // Measured on the longest texts of the first rows only: a text's width follows its length
    // closely enough, and a text measured costs a layout.
    constexpr size_t kMeasured = 3;
    const int rows = std::min(model_.rowCount(), kMeasuredRows);
    std::vector<QString> texts;
    texts.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) texts.push_back(model_.data(model_.index(r, column), Qt::DisplayRole).toString());
    // With fewer rows than kMeasured the range stops at the end; an empty table gives an empty
    // range and a width of 0.
    const auto longest = texts.begin() + static_cast<std::ptrdiff_t>(std::min(kMeasured, texts.size()));
    // Sorts just the few longest to the front; the order of the rest is not needed.
    std::partial_sort(texts.begin(), longest, texts.end(),
                      [](const QString& a, const QString& b) { return a.size() > b.size(); });
    CellText& measuring = cellText(font());
    int widest = 0;
    for (auto t = texts.begin(); t != longest; ++t) {
        const qreal w = measuring.width(*t);
        // A negative width means the glyph table cannot measure this text, so the font metrics do.
        // Fractions are rounded up so that the widest text is not cut.
        widest = std::max(widest, w >= 0 ? static_cast<int>(std::ceil(w)) : fontMetrics().horizontalAdvance(*t));
    }
    return widest;
}

// Holds the table of one font at a time. A call with another font replaces it, so a reference from
// an earlier call must not be kept across such a call.
CellText& DbGrid::cellText(const QFont& font) const
{
    if (!cellText_ || cellText_->font() != font) cellText_ = std::make_unique<CellText>(font);
    return *cellText_;
}

int DbGrid::neededWidth(int column) const
{
    return column >= 0 && column < static_cast<int>(needed_.size()) ? needed_[static_cast<size_t>(column)] : 0;
}

void DbGrid::applyWidths()
{
    needed_.clear();
    for (int c = 0; c < model_.shownCount(); ++c) needed_.push_back(measure(c));
    fitColumns();
}

void DbGrid::fitColumns()
{
    // Skips while the measured widths do not match the model's columns; applyWidths() comes back
    // here once they do.
    if (needed_.empty() || static_cast<int>(needed_.size()) != model_.shownCount()) return;
    long total = 0;
    for (int w : needed_) total += w;
    // Zero or less means the columns fill or overflow the viewport: each then keeps its needed
    // width and the view scrolls.
    const int spare = viewport()->width() - static_cast<int>(total);
    int given = 0;
    for (size_t c = 0; c < needed_.size(); ++c) {
        int w = needed_[c];
        if (spare > 0 && total > 0) {
            // Shared in proportion to what each column needs; the last takes the rounding.
            w += c + 1 == needed_.size() ? spare - given : static_cast<int>(static_cast<long>(spare) * w / total);
            given += w - needed_[c];
        }
        horizontalHeader()->resizeSection(static_cast<int>(c), w);
    }
}

void DbGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // After the base class, and again from the needed widths rather than the present ones, so
    // repeated resizing does not add up rounding or stretching.
    fitColumns();
}

// From the dataset to the view: makes the dataset's record the current row and keeps the column.
// It does nothing while the view itself is moving the dataset, or when the record lies beyond the
// rows the model has announced.
void DbGrid::syncToDataSet()
{
    if (syncing_) return;
    db::DataSet* ds = model_.dataSet();
    const int row = ds && model_.dataSource()->active() ? ds->recNo() : -1;
    if (row < 0 || row >= model_.rowCount()) return;
    if (currentIndex().row() == row) return;
    syncing_ = true;
    const int column = std::max(currentIndex().column(), 0);
    // With no shown columns there is no cell to make current.
    if (column < model_.columnCount()) {
        setCurrentIndex(model_.index(row, column));
        scrollTo(currentIndex());
    }
    syncing_ = false;
}

// From the view to the dataset. Changes made by a synchronisation or by rows being inserted,
// removed or reset are ignored, as are rows the dataset has not fetched.
void DbGrid::onViewRowChanged(const QModelIndex& current)
{
    if (syncing_ || model_.restructuring() || !current.isValid()) return;
    db::DataSet* ds = model_.dataSet();
    if (!ds || !model_.dataSource()->active() || current.row() == ds->recNo() || current.row() >= ds->fetchedCount())
        return;
    // Keeps the record change caused by this move from coming back through syncToDataSet() while
    // the view is still handling the click or key.
    syncing_ = true;
    const bool moved = guarded([&] { ds->moveTo(current.row()); });
    syncing_ = false;
    // A refused move (a failed post, a cancelling hook) puts the view back on the record,
    // once the view has finished its own handling of the click or key.
    if (!moved) QTimer::singleShot(0, this, [this] {
        // The record is read when the timer runs, not when the move failed, because the dataset
        // may have moved or been closed in between.
        if (auto* d = model_.dataSet(); d && d->recNo() >= 0) {
            syncing_ = true;
            setCurrentIndex(model_.index(d->recNo(), std::max(currentIndex().column(), 0)));
            syncing_ = false;
        }
    });
}

void DbGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    emit entered();
}

void DbGrid::keyPressEvent(QKeyEvent* event)
{
    // The hook sees the key before the grid does; returning true ends the handling.
    if (keyHook && keyHook(event)) return;
    const int c = currentIndex().column();
    const bool clearKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Clear;
    if (clearKey && event->modifiers() == Qt::NoModifier && c >= 0 && c < model_.shownCount()
        && !model_.shownColumn(c).clearFields.isEmpty()) {
        if (model_.cellEditable(c)) clearCells(model_.shownColumn(c));
        // The key is used up even when the column cannot be edited, so it does not reach the view
        // and open an editor there.
        return;
    }
    QTableView::keyPressEvent(event);
}

// Empties the named fields of the current row, shown in the grid or not, such as a key together
// with its text. The edit is begun first so that clear() acts on this row's record.
void DbGrid::clearCells(const GridColumn& column)
{
    db::DataSet* ds = model_.dataSet();
    guarded([&] {
        model_.beginEdit(currentIndex().row());
        for (const QString& f : column.clearFields) ds->field(f).clear();
    });
}

} // namespace land::ui
