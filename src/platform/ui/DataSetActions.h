#pragma once

#include "DataAware.h"
#include "DataSource.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

class QAction;
class QWidget;

namespace land::ui {

enum class DataSetAction { Insert, Edit, Delete, Post };

// What a form adds around one dataset action. Throwing db::Abort from `before` (or from
// `perform`) stops the action silently; any other exception is a failure.
struct DataSetActionHooks {
    std::function<void(DataSource&)> before;
    std::function<void(DataSource&)> perform; // replaces the dataset's own operation
    std::function<void(DataSource&)> after;
    // On a failure, with the error's text; return false to show no box (the form answered).
    std::function<bool(DataSource&, const QString& error)> failed;
};

// The four dataset actions of a form (insert Ctrl+Ins, edit Ctrl+E, delete Ctrl+Del, save
// Ctrl+S), active anywhere in the form. Each works on the data source of the focused
// data-aware control when its kind is accepted; with any other control focused it does nothing.
// A failure is answered with "Невозможно вставить запись!" and its like.
class DataSetActions : public QObject {
    Q_OBJECT
public:
    static constexpr ControlKinds kDefaultKinds = ControlKind::Grid | ControlKind::Edit | ControlKind::Memo
        | ControlKind::ComboBox | ControlKind::LookupComboBox | ControlKind::DateEdit | ControlKind::PickEdit;

    explicit DataSetActions(QWidget* form, ControlKinds accepted = kDefaultKinds);
    ~DataSetActions() override;

    QAction* action(DataSetAction a) const { return actions_[index(a)]; }
    DataSetActionHooks& hooks(DataSetAction a) { return hooks_[index(a)]; }
    void setAccepted(DataSetAction a, ControlKinds kinds) { accepted_[index(a)] = kinds; }

    // The data source the actions point at: that of the last accepted control entered.
    DataSource* target() const { return target_.data(); }
    void setTarget(DataSource* source);
    // Runs an action as its shortcut does; true when it ran to the end.
    bool trigger(DataSetAction a);

    static QString failureText(DataSetAction a);

signals:
    void targetChanged(land::ui::DataSource* source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static size_t index(DataSetAction a) { return static_cast<size_t>(a); }
    DataSource* sourceOfFocus(DataSetAction a) const;
    bool inForm(QWidget* w) const;
    void onFocusChanged(QWidget* now);
    void perform(DataSetAction a, DataSource& source);

    QWidget* form_;
    std::array<QAction*, 4> actions_{};
    std::array<DataSetActionHooks, 4> hooks_;
    std::array<ControlKinds, 4> accepted_;
    QPointer<DataSource> target_;
};

} // namespace land::ui
