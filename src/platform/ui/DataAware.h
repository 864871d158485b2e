#pragma once

#include <QFlags>

class QWidget;

namespace land::ui {

class DataSource;

// The kinds of bound controls; the dataset actions of a form accept only some of them.
enum class ControlKind : unsigned {
    Grid = 1u << 0,
    Edit = 1u << 1,
    Memo = 1u << 2,
    ComboBox = 1u << 3,       // fixed items
    LookupComboBox = 1u << 4, // a list from another dataset
    DateEdit = 1u << 5,
    PickEdit = 1u << 6,       // text plus the button that opens a picker
    CheckBox = 1u << 7,
    Label = 1u << 8,
    Tree = 1u << 9,
};
Q_DECLARE_FLAGS(ControlKinds, ControlKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlKinds)

// What every data-aware control says of itself, found from the focused widget.
class DataAware {
public:
    virtual ~DataAware() = default;
    virtual DataSource* dataSource() const = 0;
    virtual ControlKind controlKind() const = 0;
};

// The data-aware control that holds w (w itself or one of its parents), up to its window.
DataAware* dataAwareOf(QWidget* w);

} // namespace land::ui
