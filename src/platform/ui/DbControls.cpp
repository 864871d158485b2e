/*
 * Joins Qt widgets to the fields of the current record through the FieldLink each bound control
 * owns. When the link signals changed, the control's refresh() shows the field's value; typing,
 * clicks and choices go back through write() or tryWrite(). Signals that fire only for the user,
 * or flags held during a refresh, keep a shown value from being taken for an edit. Where text can
 * be half typed, pending_ marks it as unwritten and flush() settles it when editing finishes or
 * when the data source asks before a post. Box and list values are matched to the field with
 * sameKey().
 */
#include "DbControls.h"

#include <QLabel>

#include "Messages.h"
#include "platform/db/DbError.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <QWidgetAction>

namespace land::ui {
namespace {

// A control with no field counts as text, and so does a field of unknown type: what is typed there
// goes out as it stands, without waiting to read as a number or a date.
bool isTextField(const db::FieldInfo* f)
{
    if (!f) return true;
    switch (f->column.type) {
    case db::FieldType::String: case db::FieldType::FixedString: case db::FieldType::TextBlob:
    case db::FieldType::Unknown:
        return true;
    default:
        return false;
    }
}

// Text made of digits is not a number here, so sameKey() compares it as text.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return v.userType() == qMetaTypeId<db::Numeric>();
    }
}

double numberOf(const QVariant& v)
{
    return v.userType() == qMetaTypeId<db::Numeric>() ? v.value<db::Numeric>().toDouble() : v.toDouble();
}

// Empty text is an empty field.
QVariant textValue(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// The button takes no focus: a click on it leaves the cursor in the line edit, so editing does not
// finish there and the focused data-aware control stays the same.
QToolButton* makeButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// A null equals nothing, not even another null, so a record without a key selects no item and
// ticks no box. Anything other than a pair of numbers compares as text: the number 5 matches the
// text "5" but not "05".
bool sameKey(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return false;
    if (isNumber(a) && isNumber(b)) {
        // Two integers compare as 64-bit integers, because a double cannot tell large ones apart:
        // 9007199254740993 and 9007199254740992 become the same double. With a Double or a Numeric
        // on either side both go through numberOf(), so an integer 5 matches 5.0.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double && a.userType() != qMetaTypeId<db::Numeric>()
            && b.userType() != qMetaTypeId<db::Numeric>())
            return a.toLongLong() == b.toLongLong();
        return numberOf(a) == numberOf(b);
    }
    return a.toString() == b.toString();
}

// A status outside 0 to 3 gives an invalid colour, which DbLabel::refresh() takes as a request for
// the palette's own.
QColor statusColor(int status)
{
    switch (status) {
    case 0: return QColor(Qt::black);
    case 1: return QColor(Qt::darkGreen);
    case 2: return QColor(Qt::blue);
    case 3: return QColor(Qt::red);
    default: return {};
    }
}

// ---- DbEdit ----------------------------------------------------------------------------

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(&link_, &FieldLink::changed, this, &DbEdit::refresh);
    connect(&link_, &FieldLink::updateRecordRequested, this, &DbEdit::flush);
    connect(this, &QLineEdit::textEdited, this, &DbEdit::onEdited);
    // After a failed flush the typed text is left alone; refresh() would replace it with the
    // field's value.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (flush()) refresh(); // the value as the field keeps it
    });
    refresh();
}

void DbEdit::bind(DataSource* source, const QString& fieldName) { link_.bind(source, fieldName); }

// Shows the field afresh and drops typing not yet written. A masked field shows its plain value as
// text, without the formatting of fieldText(), and the echo mode hides the characters. The length
// limit, the validator and the read-only state are set again each time because the link may now
// point at another field.
void DbEdit::refresh()
{
    const db::FieldInfo* f = link_.field();
    pending_ = false;
    setReadOnly(link_.readOnly());
    if (f && f->passwordMask) {
        setEchoMode(QLineEdit::Password);
        setText(link_.value().toString());
    } else {
        setEchoMode(QLineEdit::Normal);
        setText(fieldText(link_.value(), f));
    }
    const bool sized = f && (f->column.type == db::FieldType::String || f->column.type == db::FieldType::FixedString);
    // A field of size 40 takes 40 characters. Other types, and a size of 0, go back to 32767, the
    // line edit's own default, so that a limit from an earlier field does not linger.
    if (sized && f->column.size > 0) setMaxLength(static_cast<int>(f->column.size)); // one byte a character in WIN1251
    else setMaxLength(32767);
    updateValidator(f);
}

// The key joins kind, type, scale and size, so two fields that differ only in scale still get
// separate validators. With no field the key is empty, as it is at the start, so an unbound edit
// gets no validator.
void DbEdit::updateValidator(const db::FieldInfo* f)
{
    // Rebuilt only when the field's type changes, not on every record.
    const QString key = f ? QStringLiteral("%1/%2/%3/%4")
                                .arg(static_cast<int>(f->kind))
                                .arg(static_cast<int>(f->column.type))
                                .arg(f->column.scale)
                                .arg(f->column.size)
                          : QString();
    if (key == validatorKey_) return;
    validatorKey_ = key;
    delete validator_.data();
    validator_ = createNumberValidator(f, this);
    setValidator(validator_);
}

// Runs on the user's keystrokes only, since textEdited does not fire for the setText() in
// refresh(). A text field is written at each keystroke and waits for flush() only when that write
// failed.
void DbEdit::onEdited(const QString& text)
{
    if (!link_.active()) return;
    if (isTextField(link_.field())) {
        pending_ = !link_.tryWrite(textValue(text));
        return;
    }
    // A number or a date is written once it reads as one; until then it waits for flush().
    try {
        link_.write(textValue(text));
        pending_ = false;
    } catch (const db::Abort&) {
        // An abort is silent: the field's value comes back without a message.
        refresh();
    } catch (...) {
        // If the dataset is editing, the text did not convert, as with a half-typed number, and it
        // waits without a message. If it is not editing, no further typing could help, so the
        // error is shown now and the old value returns.
        pending_ = true;
        if (link_.dataSet() && !link_.dataSet()->editing()) { // the edit itself was refused
            pending_ = false;
            showUnhandled(std::current_exception());
            refresh();
        }
    }
}

// True means nothing is left to write, also when nothing was waiting. The flag drops before the
// write, so a given text is tried once here and the next keystroke decides anew.
bool DbEdit::flush()
{
    if (!pending_) return true;
    pending_ = false;
    return link_.tryWrite(textValue(text()));
}

// ---- DbMemo ----------------------------------------------------------------------------

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap); // both scroll bars
    connect(&link_, &FieldLink::changed, this, &DbMemo::refresh);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged fires for setPlainText() too. Without the flag, merely showing another
        // record would write to it and put it into edit.
        if (refreshing_ || !link_.active()) return;
        link_.tryWrite(textValue(toPlainText()));
    });
    refresh();
}

void DbMemo::bind(DataSource* source, const QString& fieldName) { link_.bind(source, fieldName); }

void DbMemo::refresh()
{
    refreshing_ = true;
    setReadOnly(link_.readOnly());
    const QString t = link_.value().toString();
    // A value just typed can come back here through the link. Setting the same text again would
    // throw the cursor to the start and lose the undo history.
    if (t != toPlainText()) setPlainText(t);
    refreshing_ = false;
}

// ---- DbCheckBox ------------------------------------------------------------------------

DbCheckBox::DbCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    connect(&link_, &FieldLink::changed, this, &DbCheckBox::refresh);
    // clicked, unlike toggled, does not fire for the setChecked() in refresh(), so showing a
    // record writes nothing.
    connect(this, &QCheckBox::clicked, this, [this](bool on) { link_.tryWrite(on ? checked_ : unchecked_); });
    refresh();
}

void DbCheckBox::bind(DataSource* source, const QString& fieldName, QVariant checkedValue, QVariant uncheckedValue)
{
    // The two values are stored before the link binds, so a refresh that the binding sets off
    // already compares with them.
    checked_ = std::move(checkedValue);
    unchecked_ = std::move(uncheckedValue);
    link_.bind(source, fieldName);
}

// A null, or a value other than the checked one, shows as unticked, not only the unchecked value.
void DbCheckBox::refresh()
{
    setEnabled(!link_.readOnly());
    setChecked(sameKey(link_.value(), checked_));
}

// ---- DbLabel ---------------------------------------------------------------------------

DbLabel::DbLabel(QWidget* parent) : QLabel(parent)
{
    connect(&link_, &FieldLink::changed, this, &DbLabel::refresh);
}

void DbLabel::bind(DataSource* source, const QString& fieldName) { link_.bind(source, fieldName); }

void DbLabel::setColorRule(std::function<QColor(db::DataSet&)> rule)
{
    rule_ = std::move(rule);
    refresh();
}

// The rule runs only for an active link, since it needs a dataset to look at.
void DbLabel::refresh()
{
    setText(fieldText(link_.value(), link_.field()));
    QPalette p = palette();
    QColor c;
    if (rule_ && link_.active()) c = rule_(*link_.dataSet());
    // The fallback colour comes from a fresh default palette, because the label's own still holds
    // the colour of the record shown before.
    p.setColor(QPalette::WindowText, c.isValid() ? c : QPalette().color(QPalette::WindowText));
    setPalette(p);
}

DbStatusLabel::DbStatusLabel(QWidget* parent) : DbLabel(parent) {}

// Text and colour come from the same record: a status of 3 turns the text red, while a missing or
// null status field leaves the palette's colour. The field name is captured by value because the
// rule outlives this call.
void DbStatusLabel::bind(DataSource* source, const QString& textField, const QString& statusField)
{
    DbLabel::bind(source, textField);
    setColorRule([statusField](db::DataSet& ds) {
        auto f = ds.findField(statusField);
        return f && !f->isNull() ? statusColor(f->asInt()) : QColor();
    });
}

// ---- DbDateEdit ------------------------------------------------------------------------

DbDateEdit::DbDateEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(makeButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_);
    row->addWidget(button_);
    // Focus given to the whole control goes to the line edit inside it.
    setFocusProxy(edit_);
    edit_->setInputMask(QStringLiteral("99.99.9999; "));
    connect(&link_, &FieldLink::changed, this, &DbDateEdit::refresh);
    connect(&link_, &FieldLink::updateRecordRequested, this, &DbDateEdit::flush);
    connect(edit_, &QLineEdit::textEdited, this, &DbDateEdit::onEdited);
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        if (flush()) refresh();
    });
    connect(button_, &QToolButton::clicked, this, [this] {
        emit buttonClicked();
        openCalendar();
    });
    refresh();
}

void DbDateEdit::bind(DataSource* source, const QString& fieldName) { link_.bind(source, fieldName); }

// Looks for digits because the mask keeps its dots in the text even when nothing is typed.
bool DbDateEdit::isEmpty() const
{
    for (QChar c : edit_->text())
        if (c.isDigit()) return false;
    return true;
}

// The text must match in full: "31.02.2026" and a date with blanks left in it both give an invalid
// QDate.
QDate DbDateEdit::date() const
{
    return QDate::fromString(edit_->displayText(), QStringLiteral("dd.MM.yyyy"));
}

void DbDateEdit::setDate(const QDate& date)
{
    own_ = date;
    refresh();
}

QString DbDateEdit::text() const { return edit_->displayText(); }

// A bound control shows the field and an unbound one shows own_. An invalid date leaves the mask
// blank, and typing not yet written is dropped.
void DbDateEdit::refresh()
{
    // The record entering edit for what is being typed shows the typing, not the old date.
    if (typing_) return;
    pending_ = false;
    const bool ro = readOnly();
    edit_->setReadOnly(ro);
    button_->setEnabled(!ro);
    const QDate shown = bound() ? link_.value().toDate() : own_;
    edit_->setText(shown.isValid() ? shown.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

// Stores a typed or picked date; an invalid one becomes null in a bound field. dateChanged goes
// out after the date is stored, and not at all when the write is refused.
bool DbDateEdit::accept(const QDate& date)
{
    if (bound()) {
        if (!link_.tryWrite(date.isValid() ? QVariant(date) : QVariant())) return false;
    } else {
        own_ = date;
    }
    emit dateChanged(date);
    return true;
}

// A bound date is written at each keystroke that leaves a valid day or no digits at all; anything
// between waits for flush().
void DbDateEdit::onEdited()
{
    if (!bound()) {
        // An own date counts when the typing is finished, never a day passed on the way.
        pending_ = true;
        // Typing 22 over the day of 11.03.2026 passes through 21.03.2026, which is a valid date
        // but not the one meant.
        return;
    }
    if (!link_.active()) return;
    if (date().isValid()) {
        pending_ = !accept(date());
    } else if (isEmpty()) {
        pending_ = !accept(QDate());
    } else {
        // Half typed: the record goes into edit now, the date is written when complete.
        typing_ = true;
        // Success leaves the half-typed text pending, so flush() will judge it before a post. When
        // the dataset refuses to edit, the old date comes back.
        pending_ = guarded([&] { link_.dataSource()->ensureEditing(); });
        typing_ = false;
        if (!pending_) refresh();
    }
}

// True lets the caller refresh; false keeps the typed text on screen. An impossible date leaves
// pending_ set, so each later flush refuses it again until it is corrected.
bool DbDateEdit::flush()
{
    // Reached when the message box below takes the focus and editing finishes a second time: no
    // second message, no refresh.
    if (refusing_) return false;
    if (!pending_) return true;
    if (date().isValid()) {
        pending_ = !accept(date());
        return !pending_;
    }
    if (isEmpty()) {
        if (!bound()) {
            // The refresh after a finished edit puts own_ back into the text.
            pending_ = false; // an own date is never empty: it comes back
            return true;
        }
        pending_ = !accept(QDate());
        return !pending_;
    }
    // No such day: said once, and the text stays for correction (the focus the message takes
    // must not bring the old date back).
    refusing_ = true;
    ShowError(QStringLiteral("Неверная дата: %1").arg(edit_->displayText()));
    refusing_ = false;
    // A signal carries no result back, so this is how updateRecord() learns that the post must
    // stop.
    if (bound() && link_.dataSource()) link_.dataSource()->refuseUpdate();
    return false;
}

// The menu lives on the stack and exec() holds until it closes, so pick may capture it by
// reference. The calendar opens under the control's lower left corner.
void DbDateEdit::openCalendar()
{
    if (readOnly()) return;
    QMenu menu(this);
    menu.setWindowTitle(QStringLiteral("Выбор даты"));
    auto* calendar = new QCalendarWidget(&menu);
    calendar->setObjectName(QStringLiteral("calendar"));
    russianCalendar(calendar);
    if (date().isValid()) calendar->setSelectedDate(date());
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    auto pick = [&](QDate d) {
        menu.close();
        // accept() alone does not change the text of an unbound date; the refresh shows it and
        // also drops half-typed text that the pick replaces.
        if (accept(d)) refresh();
    };
    connect(calendar, &QCalendarWidget::activated, &menu, pick);
    connect(calendar, &QCalendarWidget::clicked, &menu, pick);
    menu.exec(mapToGlobal(QPoint(0, height())));
}

void russianCalendar(QCalendarWidget* calendar)
{
    calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
}

// ---- DbPickEdit ------------------------------------------------------------------------

DbPickEdit::DbPickEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(makeButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_);
    row->addWidget(button_);
    setFocusProxy(edit_);
    edit_->setReadOnly(true); // the text comes from the picker
    // Keys go to the line edit, not to this widget, so the clearing keys have to be caught there.
    edit_->installEventFilter(this);
    connect(&link_, &FieldLink::changed, this, &DbPickEdit::refresh);
    connect(button_, &QToolButton::clicked, this, [this] {
        // The lock is tested again at the click, because the form can enable the button by itself.
        if (!locked()) emit buttonClicked();
    });
    refresh();
}

void DbPickEdit::bind(DataSource* source, const QString& displayField) { link_.bind(source, displayField); }

// Under a record lock the button stays disabled and only the state to give back changes: after
// setReadOnly(true) during a lock, the end of the lock leaves the button disabled.
void DbPickEdit::setReadOnly(bool on)
{
    readOnly_ = on;
    if (lockedByRecord_) enabledBeforeLock_ = !on;
    else button_->setEnabled(!on);
}

bool DbPickEdit::recordLocked() const
{
    // The text shown is a lookup's; what a pick writes is the record's, so the record decides.
    const db::DataSet* ds = link_.dataSet();
    return link_.active() && !takesValues(*ds);
}

bool DbPickEdit::locked() const { return readOnly_ || recordLocked(); }

void DbPickEdit::refresh()
{
    // The form may disable the button for reasons of its own: a lock gives back what it took.
    if (const bool lock = recordLocked(); lock != lockedByRecord_) {
        lockedByRecord_ = lock;
        if (lock) enabledBeforeLock_ = button_->isEnabled();
        button_->setEnabled(!lock && enabledBeforeLock_);
    }
    edit_->setText(fieldText(link_.value(), link_.field()));
}

bool DbPickEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool clearKey = k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Clear;
        // With a modifier the key passes on, which leaves Ctrl+Del to the form's delete action. A
        // plain clearing key is consumed even when the control is locked or has no fields to
        // clear.
        if (clearKey && k->modifiers() == Qt::NoModifier) {
            if (!locked() && !clearFields_.isEmpty()) clearFields();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Editing starts before the first field is cleared. The refresh runs after a failure too, since
// fields ahead of the failing one may already be empty; cleared() is emitted only when every named
// field was.
void DbPickEdit::clearFields()
{
    db::DataSet* ds = link_.dataSet();
    if (!link_.active() || !ds) return;
    const bool ok = guarded([&] {
        link_.dataSource()->ensureEditing();
        for (const QString& name : clearFields_) ds->field(name).clear();
    });
    refresh();
    if (ok) emit cleared();
}

// ---- DbComboBox ------------------------------------------------------------------------

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(&link_, &FieldLink::changed, this, &DbComboBox::refresh);
    // activated fires for the user's choice and not for setCurrentIndex() in refresh(), so showing
    // a record writes nothing.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i < 0 || !link_.active()) return;
        link_.tryWrite(values_.isEmpty() ? QVariant(itemText(i)) : values_.value(i));
    });
}

void DbComboBox::bind(DataSource* source, const QString& fieldName) { link_.bind(source, fieldName); }

// Filling an empty box selects its first item by itself, so the refresh at the end puts the
// record's value back. It needs values_ in place to find the match.
void DbComboBox::setItems(const QStringList& texts, const QVariantList& values)
{
    clear();
    addItems(texts);
    values_ = values;
    refresh();
}

// The first match wins, and no match leaves the box blank. With values 10, 20, 30 a field holding
// 20.0 selects index 1. Without values the texts are compared, and the null test keeps a null from
// matching an item with empty text.
void DbComboBox::refresh()
{
    setEnabled(!link_.readOnly());
    const QVariant v = link_.value();
    int at = -1;
    for (int i = 0; i < count() && at < 0; ++i)
        if (values_.isEmpty() ? (!v.isNull() && itemText(i) == v.toString()) : sameKey(values_.value(i), v)) at = i;
    setCurrentIndex(at);
}

// ---- DbLookupComboBox ------------------------------------------------------------------

DbLookupComboBox::DbLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(&link_, &FieldLink::changed, this, &DbLookupComboBox::refresh);
    connect(this, &QComboBox::activated, this, [this](int i) {
        // keys_ runs parallel to the items, so the item's index finds the key to write.
        if (i >= 0 && i < keys_.size() && link_.active()) link_.tryWrite(keys_[i]);
    });
}

void DbLookupComboBox::bind(DataSource* source, const QString& keyField) { link_.bind(source, keyField); }

void DbLookupComboBox::setList(DataSource* list, const QString& listKeyField, const QString& listTextField)
{
    // Without this, changes in the former list would go on reloading the box.
    for (auto& c : listConnections_) disconnect(c);
    listConnections_.clear();
    list_ = list;
    listKey_ = listKeyField;
    listText_ = listTextField;
    if (list) {
        listConnections_.push_back(connect(list, &DataSource::dataSetChanged, this, &DbLookupComboBox::reload));
        listConnections_.push_back(connect(list, &DataSource::rowChanged, this, &DbLookupComboBox::reload));
    }
    reload();
}

// Rebuilds the whole list, also when a single row changes. Rows not yet fetched would be missing
// from the box, so the dataset is read to its end first; if that fails, the box stays empty. Key
// and text are added in pairs to keep the two lists in step.
void DbLookupComboBox::reload()
{
    clear();
    keys_.clear();
    db::DataSet* ds = list_ ? list_->dataSet() : nullptr;
    if (ds && list_->active()) {
        auto key = ds->findField(listKey_), text = ds->findField(listText_);
        if (key && text && guarded([ds] { ds->fetchAll(); }))
            for (int r = 0; r < ds->fetchedCount(); ++r) {
                keys_.push_back(ds->value(r, key->position()));
                addItem(fieldText(ds->value(r, text->position())));
            }
    }
    // Adding the first item selected it; this returns the selection to the record's key.
    refresh();
}

// A key that is null or absent from the list shows as a blank box, and the field keeps its value.
void DbLookupComboBox::refresh()
{
    setEnabled(!link_.readOnly());
    const QVariant v = link_.value();
    int at = -1;
    for (int i = 0; i < keys_.size() && at < 0; ++i)
        if (sameKey(keys_[i], v)) at = i;
    setCurrentIndex(at);
}

QLabel* createEditMarker(const QString& objectName, QWidget* parent)
{
    auto* marker = new QLabel(QStringLiteral("СОХРАНИТЬ ЗАПИСЬ Ctrl+S !!!"), parent);
    marker->setObjectName(objectName);
    marker->setStyleSheet(QStringLiteral("color: red; font-weight: bold; text-decoration: underline;"));
    QSizePolicy policy = marker->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    marker->setSizePolicy(policy);
    // An explicit hide() also keeps the marker hidden when its parent is shown.
    marker->hide();
    return marker;
}

// The layout moves the marker into the place, so its former parent is read first and becomes the
// parent of the place. The minimum height holds the row open while the marker is hidden.
QWidget* editMarkerPlace(QLabel* marker)
{
    auto* place = new QWidget(marker->parentWidget());
    place->setObjectName(marker->objectName() + QStringLiteral("Place"));
    auto* box = new QVBoxLayout(place);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(marker);
    place->setMinimumHeight(marker->sizeHint().height());
    return place;
}

} // namespace land::ui
