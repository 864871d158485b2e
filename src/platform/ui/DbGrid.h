#pragma once

#include "DataAware.h"
#include "DataSource.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace land::ui {

class CellText;

// One column of a grid. A lookup column is a lookup field of the dataset: it shows the looked-up
// text and edits through a list of the lookup's texts.
struct GridColumn {
    QString field;
    QString title;      // empty: the field's label
    int width = 0;      // pixels; 0: from the field's display width, else what the title and values need
    bool visible = true;
    bool readOnly = false;
    bool checkBox = false;          // painted check box: checkedValue / uncheckedValue
    QVariant checkedValue = 1;
    QVariant uncheckedValue = 0;
    bool editButton = false;        // an ellipsis button that emits DbGrid::editButtonClicked
    QStringList clearFields;        // emptied by Delete, Backspace and Clear in this column
    int decimals = -1;              // fixed digits after the point for numbers
    std::function<QColor(db::DataSet&, int row)> textColor;
    std::function<QColor(db::DataSet&, int row)> background;
};

// The plain column most lists want: a field, its title and whether it is read-only.
inline GridColumn gridColumn(const char* field, const char* title, bool readOnly = false)
{
    GridColumn c;
    c.field = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.readOnly = readOnly;
    return c;
}

// A table over a data source's dataset. Rows are the dataset's buffered rows, more fetched as
// the view scrolls towards their end; cell edits put
// the dataset into edit on the edited row and write through setCurrentValue.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_.data(); }
    db::DataSet* dataSet() const { return source_ ? source_->dataSet() : nullptr; }
    // No columns: every visible field of the dataset, in order.
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }
    void setColumnVisible(const QString& field, bool visible);
    void setReadOnly(bool on) { readOnly_ = on; }
    bool readOnly() const { return readOnly_; }
    void setRowBackground(std::function<QColor(db::DataSet&, int row)> rule) { rowBackground_ = std::move(rule); }

    // The shown columns (visible ones whose field exists), with their field positions.
    int shownCount() const { return static_cast<int>(shown_.size()); }
    const GridColumn& shownColumn(int column) const { return columns_[shown_[static_cast<size_t>(column)].first]; }
    int fieldPosition(int column) const { return shown_[static_cast<size_t>(column)].second; }
    int columnOf(const QString& field) const; // -1 when not shown
    db::FieldInfo* fieldInfo(int column) const;
    bool cellEditable(int column) const;
    // Rows are being inserted, removed or reset: the view's moves are not the user's.
    bool restructuring() const { return restructuring_ > 0; }

    // Puts the dataset on the row and into edit, ready for a cell editor. Throws.
    void beginEdit(int row);

    int rowCount(const QModelIndex& parent = {}) const override; // the buffered rows
    // The view asks for the dataset's next chunk as it scrolls towards the end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void columnsRebuilt();

private:
    void reset();
    void resolveColumns();
    void reconnect();

    QPointer<DataSource> source_;
    QPointer<db::DataSet> wired_;
    std::vector<QMetaObject::Connection> dsConnections_;
    std::vector<GridColumn> columns_;
    bool autoColumns_ = true;
    std::vector<std::pair<size_t, int>> shown_; // index into columns_, field position
    int rows_ = 0;
    int restructuring_ = 0;
    bool readOnly_ = false;
    std::function<QColor(db::DataSet&, int row)> rowBackground_;
};

// The data grid: the current row follows the dataset's current record both ways, titles do
// not sort (a title click is only reported), one text line per row. A column is as wide as
// its title and the values of the first rows need (or as the column says), and the columns
// share out whatever width the grid has to spare.
class DbGrid : public QTableView, public DataAware {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void bind(DataSource* source);
    void setColumns(std::vector<GridColumn> columns);
    DataSetModel& gridModel() { return model_; }
    DataSource* dataSource() const override { return model_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::Grid; }
    void setReadOnly(bool on) { model_.setReadOnly(on); }
    // The field of the current column ("the grid's selected field").
    QString selectedField() const;
    void setSelectedField(const QString& field);
    // Keys reach the form first; true consumes the key.
    std::function<bool(QKeyEvent*)> keyHook;
    // How many of the first rows a column's width is measured on: a long list costs no more.
    static constexpr int kMeasuredRows = 50;
    // A measured value never widens its column beyond this; a column's own width may.
    static constexpr int kMaxMeasuredWidth = 400;
    // The width a shown column needs before the spare width is shared out.
    int neededWidth(int column) const;
    // The glyph table the grid draws and measures its plain cell texts with.
    CellText& cellText(const QFont& font) const;
    QRect visualRect(const QModelIndex& index) const override;

signals:
    void entered();                             // the grid got the focus
    void editButtonClicked(const QString& field);
    void titleClicked(const QString& field);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncToDataSet();
    void onViewRowChanged(const QModelIndex& current);
    void applyWidths();
    void fitColumns();
    int measure(int column) const;
    int widestValue(int column) const;
    void clearCells(const GridColumn& column);

    DataSetModel model_;
    std::vector<int> needed_; // per shown column
    mutable std::unique_ptr<CellText> cellText_;
    bool syncing_ = false;
};

} // namespace land::ui
