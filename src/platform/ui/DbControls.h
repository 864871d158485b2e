#pragma once

class QLabel;
class QCalendarWidget;

#include "DataAware.h"
#include "FieldLink.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QWidget>
#include <functional>

class QToolButton;

namespace land::ui {

// Each control shows the current record's value of its field, writes what the user changes
// (putting a browsing dataset into edit first) and is read-only when the field is.

class DbEdit : public QLineEdit, public DataAware {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::Edit; }
    // Writes text that did not convert yet (a half-typed number); errors go to an error box.
    bool flush();

private:
    void refresh();
    void updateValidator(const db::FieldInfo* field);
    void onEdited(const QString& text);
    FieldLink link_;
    bool pending_ = false;
    QPointer<QValidator> validator_;
    QString validatorKey_; // the field type the validator was made for
};

class DbMemo : public QPlainTextEdit, public DataAware {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::Memo; }

private:
    void refresh();
    FieldLink link_;
    bool refreshing_ = false;
};

class DbCheckBox : public QCheckBox, public DataAware {
    Q_OBJECT
public:
    explicit DbCheckBox(const QString& text = {}, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName, QVariant checkedValue = 1, QVariant uncheckedValue = 0);
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::CheckBox; }

private:
    void refresh();
    FieldLink link_;
    QVariant checked_ = 1, unchecked_ = 0;
};

// The colours of the four statuses: 0 black, 1 green, 2 blue, 3 red.
QColor statusColor(int status);

class DbLabel : public QLabel, public DataAware {
    Q_OBJECT
public:
    explicit DbLabel(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    // The text colour by the current record; an invalid colour keeps the palette's.
    void setColorRule(std::function<QColor(db::DataSet&)> rule);
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::Label; }

private:
    void refresh();
    FieldLink link_;
    std::function<QColor(db::DataSet&)> rule_;
};

// A status text (a status name through a lookup) coloured by the status field.
class DbStatusLabel : public DbLabel {
    Q_OBJECT
public:
    explicit DbStatusLabel(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& textField, const QString& statusField = QStringLiteral("STATUS"));
};

// A date, day.month.year, that may be empty; a button opens a calendar (in Russian, weeks
// from Monday, whatever the system's locale). A typed date that does not exist ("31.02.2026")
// is refused with "Неверная дата: ..." and stays on screen for correction; a post waits for
// it. Unbound, it edits a date of its own (the working date): setDate, dateChanged.
class DbDateEdit : public QWidget, public DataAware {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::DateEdit; }

    bool isEmpty() const; // no digit typed
    QDate date() const;   // invalid when empty, incomplete or no such day
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }
    // Writes what is typed; false (after the message) when it is no date.
    bool flush();
    // The unbound date: shown at once; an empty text is then refused rather than kept.
    void setDate(const QDate& date);
    QString text() const;

signals:
    void buttonClicked();
    // A date was typed in full or picked (invalid: emptied, bound edits only).
    void dateChanged(const QDate& date);

private:
    bool bound() const { return link_.dataSource() != nullptr; }
    bool readOnly() const { return bound() && link_.readOnly(); }
    bool accept(const QDate& date);
    void refresh();
    void onEdited();
    void openCalendar();
    QLineEdit* edit_;
    QToolButton* button_;
    FieldLink link_;
    QDate own_;             // the unbound date
    bool pending_ = false;  // typed, not yet written
    bool refusing_ = false; // the refusal's message is up
    bool typing_ = false;   // the record enters edit for a half-typed date
};

// The text of a record's reference plus the button that calls the form's picker. Delete,
// Backspace and Clear empty the fields named by setClearFields (the key and its text).
class DbPickEdit : public QWidget, public DataAware {
    Q_OBJECT
public:
    explicit DbPickEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& displayField);
    void setClearFields(const QStringList& fields) { clearFields_ = fields; }
    // A read-only pick edit neither opens its picker nor clears; nor does one whose record
    // could not be saved (FieldLink::readOnly).
    void setReadOnly(bool on);
    bool isReadOnly() const { return locked(); }
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::PickEdit; }
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }

signals:
    void buttonClicked();
    void cleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool recordLocked() const;
    bool locked() const;
    void refresh();
    void clearFields();
    QLineEdit* edit_;
    QToolButton* button_;
    FieldLink link_;
    QStringList clearFields_;
    bool readOnly_ = false;
    bool lockedByRecord_ = false;
    bool enabledBeforeLock_ = true;
};

// Fixed items; the field holds an item's value (its text when no values are given).
class DbComboBox : public QComboBox, public DataAware {
    Q_OBJECT
public:
    explicit DbComboBox(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    void setItems(const QStringList& texts, const QVariantList& values = {});
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::ComboBox; }

private:
    void refresh();
    FieldLink link_;
    QVariantList values_;
};

// The field holds a key of another dataset; the box lists that dataset's texts.
class DbLookupComboBox : public QComboBox, public DataAware {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& keyField);
    void setList(DataSource* list, const QString& listKeyField, const QString& listTextField);
    FieldLink& link() { return link_; }
    DataSource* dataSource() const override { return link_.dataSource(); }
    ControlKind controlKind() const override { return ControlKind::LookupComboBox; }

private:
    void reload();
    void refresh();
    FieldLink link_;
    QPointer<DataSource> list_;
    QString listKey_, listText_;
    QVariantList keys_;
    std::vector<QMetaObject::Connection> listConnections_;
};

// Keys compare as numbers when both are numbers (an ID may come as a double).
bool sameKey(const QVariant& a, const QVariant& b);

// Puts a calendar into Russian (month and day names, weeks from Monday) whatever the system's locale.
void russianCalendar(QCalendarWidget* calendar);

// The red "СОХРАНИТЬ ЗАПИСЬ Ctrl+S !!!" a form shows while one of its rows is edited; hidden at
// first, its place kept in the layout so nothing moves when it shows.
QLabel* createEditMarker(const QString& objectName, QWidget* parent = nullptr);
// The marker in a place of its own height, for layouts that close up over hidden widgets
// (a form layout's row): add the place, the marker shows and hides inside it.
QWidget* editMarkerPlace(QLabel* marker);

} // namespace land::ui
