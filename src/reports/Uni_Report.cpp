/*
 * Shows the report form, fills its filters from the guides and runs the report the user asks for.
 * An edit with a picker has an identifier in ids: a pick writes both, and typing sets the
 * identifier back to 0. A report button leads to runReport, which hands a copy of the inputs and a
 * ReportEnvironment to ReportRun, calls check() while the form is still free, then execute() with
 * the form disabled, and gives messages only afterwards. running_ blocks a second run and closing
 * meanwhile. The form is a single instance that ShowReport resets before each opening.
 */
#include "Uni_Report.h"

#include "Uni_ReportOptions.h"
#include "core/Access.h"
#include "core/PendingEdits.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/SqlFragments.h"
#include "core/Uni_DM.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/excel/Workbook.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SplashWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace land::reports {

// The picker's icon is an action inside the edit, named after it, such as "edReportLandButton".
// The edit itself knows nothing of guides; it only emits buttonClicked, and the form decides what
// to open.
ComboEdit::ComboEdit(const QString& name, QWidget* parent) : QLineEdit(parent)
{
    setObjectName(name);
    button_ = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    button_->setObjectName(name + QStringLiteral("Button"));
    button_->setToolTip(QStringLiteral("Выбрать"));
    connect(button_, &QAction::triggered, this, [this] {
        // The action does not follow the edit's read-only state by itself. Without this test a
        // holder could still be picked while enterSubject keeps its edit locked.
        if (!isReadOnly()) emit buttonClicked();
    });
}

// Only the icon is switched; typing in the edit stays possible.
void ComboEdit::setPickerEnabled(bool enabled) { button_->setEnabled(enabled); }

// How one filter is picked: the guide, its list and caption, what is shown of the row.
struct TfReport::Pick {
    QString entry;      // ShowSimpleGuide or ShowTreeGuide
    const char* list;   // the data module's list
    const char* caption;
    // The name checked for the Select right before the guide opens; a tree guide is also given it
    // as its last argument.
    const char* table;  // the access object the list reads
    const char* shown;  // the field shown in the edit
    bool tree = false;
    // When true, the data module has to prepare the list first, and a refusal there ends the pick.
    bool classifier = true;
    // The identifier handed to the guide at the start. It stays 0 except for the unit picker.
    double start = 0;
};

namespace {

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption)
{
    // The blanks line the box's text up with the edit column.
    auto* box = new QCheckBox(QStringLiteral("  ") + QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // A push button in a dialog is auto-default otherwise, and Enter in a filter edit could then
    // start a report.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

// Disables a widget for a scope.
class Disabled {
public:
    // The destructor enables the widget whatever its state was before, so the scope suits a widget
    // that is enabled on entry and outlives it.
    explicit Disabled(QWidget* w) : w_(w) { w_->setEnabled(false); }
    ~Disabled() { w_->setEnabled(true); }
    Disabled(const Disabled&) = delete;
    Disabled& operator=(const Disabled&) = delete;

private:
    QWidget* w_;
};

// A lost connection is said as the cards say it, with what to do about it; anything else goes
// to the program's general error display.
template <typename F>
void guardedForm(F&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        // The bare throw passes on the same exception with its type. The callers wrap guardedForm
        // in ui::guarded, which receives it.
        if (!db::isConnectionLost(e)) throw;
        ui::ShowError(db::connectionLostText());
    }
}

QString failureText(const std::exception& e)
{
    // Tested first, so a lost connection gets its own text even when the exception is a DbError as
    // well.
    if (db::isConnectionLost(e)) return db::connectionLostText();
    // The user reads why in the program's words, not the server's.
    if (dynamic_cast<const db::DbError*>(&e)) return QStringLiteral("Отчет не сформирован: ") + db::userReason(e);
    return QStringLiteral("Отчет не сформирован: ") + QString::fromUtf8(e.what());
}

ReportWidths currentWidths()
{
    ReportWidths w;
    TfReportOptions& options = fReportOptions();
    // The values are read from the options form at the moment a run starts, so a change made there
    // counts from the next run. Spin box i gives width i, for 0 to 10.
    for (int i = 0; i < ReportWidths::kCount; ++i) w.values[static_cast<size_t>(i)] = options.spin(i)->value();
    return w;
}

} // namespace

// Builds the widgets first, then ties pickers and signals to them, and last sets which pickers are
// enabled. Picker registration has to precede updatePickers(), which walks the list addPicker
// fills.
TfReport::TfReport(QWidget* parent)
    : ui::ModalForm(parent), desktopOpener_(std::make_unique<excel::DesktopFileOpener>())
{
    setObjectName(QStringLiteral("fReport"));
    setWindowTitle(QStringLiteral("Отчеты по землям сельскохозяйственного назначения"));
    setHelp(&core::programHelp(), QStringLiteral("Report"));
    // A plain pointer to the object desktopOpener_ owns; runReport passes it on to the run.
    opener = desktopOpener_.get();

    auto* top = new QFormLayout;
    edDir = new QLineEdit(this);
    edDir->setObjectName(QStringLiteral("edDir"));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("edDirButton"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Директория для отчетов"), edDir->text());
        // A cancelled dialog returns an empty path, and the folder already entered then stays.
        if (!dir.isEmpty()) edDir->setText(QDir::toNativeSeparators(dir));
    });
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(edDir);
    dirRow->addWidget(browse);
    top->addRow(label(this, "Директория для отчетов"), dirRow);
    edReportLand = new ComboEdit(QStringLiteral("edReportLand"), this);
    top->addRow(label(this, "Земельный участок\n(граница отбора)"), edReportLand);
    Karta_Land = new QCheckBox(QStringLiteral("Выбрать участки на карте"), this);
    Karta_Land->setObjectName(QStringLiteral("Karta_Land"));
    bReport_Options = button(this, "bReport_Options", "Настройки отчета");
    auto* mapRow = new QHBoxLayout;
    mapRow->addWidget(Karta_Land);
    mapRow->addStretch();
    mapRow->addWidget(bReport_Options);
    top->addRow(QString(), mapRow);

    auto* filters = new QGroupBox(QStringLiteral("Фильтры для отчета"), this);
    auto* grid = new QGridLayout(filters);
    auto combo = [&](const char* name) { return new ComboEdit(QString::fromLatin1(name), filters); };
    edReportSettle = combo("edReportSettle");
    edReportPerson = combo("edReportPerson");
    edReportEnterprise = combo("edReportEnterprise");
    edReportRight_Type = combo("edReportRight_Type");
    edReportPermitted_Use_Type = combo("edReportPermitted_Use_Type");
    edReportLand_Category = combo("edReportLand_Category");
    edReportLand_Group = combo("edReportLand_Group");
    edReportLand_Type = combo("edReportLand_Type");
    cbReportTranslate_Category = checkBox(filters, "cbReportTranslate_Category", "Переведенные участки из категории в категорию");
    cbReportArea = new QComboBox(filters);
    cbReportArea->setObjectName(QStringLiteral("cbReportArea"));
    cbReportArea->addItems({QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("=")});
    edReportArea = new QLineEdit(filters);
    edReportArea->setObjectName(QStringLiteral("edReportArea"));
    cbReportIs_Person = checkBox(filters, "cbReportIs_Person", "Землепользователи физические лица");
    cbReportIs_Enterprise = checkBox(filters, "cbReportIs_Enterprise", "Землепользователи юридические лица");
    edReportCharge_Type = combo("edReportCharge_Type");
    edReportPeriod = new QLineEdit(filters);
    edReportPeriod->setObjectName(QStringLiteral("edReportPeriod"));
    edReportPeriod_Unit_Type = combo("edReportPeriod_Unit_Type");
    cbReportNot_Registration_Type = checkBox(filters, "cbReportNot_Registration_Type", "Не прошедшие процедуру оформления");
    edReportRegistration_Type = combo("edReportRegistration_Type");
    cbReportLand_Free = checkBox(filters, "cbReportLand_Free", "Свободные земельные участки");
    cbReportIs_Investment = checkBox(filters, "cbReportIs_Investment", "Включенные в реестр инвестиционно-привлекательных земель");
    edReportObject = combo("edReportObject");

    // Two columns, in the screen order of the filters.
    int row = 0;
    // Each logical column takes two grid columns, label and widget: column 0 uses 0 and 1, column
    // 1 uses 2 and 3. The lambda reads row by reference, so the caller must raise it after each
    // line.
    auto put = [&](int column, const char* text, QWidget* w) {
        grid->addWidget(label(filters, text), row, column * 2);
        grid->addWidget(w, row, column * 2 + 1);
    };
    auto putBox = [&](int column, QWidget* w) { grid->addWidget(w, row, column * 2 + 1); };
    put(0, "Сельское поселение", edReportSettle), ++row;
    put(0, "Землепользователь физ. лицо", edReportPerson), ++row;
    put(0, "Землепользователь юр. лицо", edReportEnterprise), ++row;
    put(0, "Вид права", edReportRight_Type), ++row;
    put(0, "Разрешенное использование", edReportPermitted_Use_Type), ++row;
    put(0, "Категория земель", edReportLand_Category), ++row;
    put(0, "Группа земель", edReportLand_Group), ++row;
    put(0, "Вид угодий", edReportLand_Type), ++row;
    putBox(0, cbReportTranslate_Category), ++row;
    auto* areaRow = new QHBoxLayout;
    areaRow->addWidget(cbReportArea);
    areaRow->addWidget(edReportArea, 1);
    grid->addWidget(label(filters, "Площадь земельных участков\nв гектарах"), row, 0);
    grid->addLayout(areaRow, row, 1), ++row;
    putBox(0, cbReportIs_Person), ++row;
    putBox(0, cbReportIs_Enterprise), ++row;
    // The left column ends here; row starts again at 0 for the right one, and the larger of the
    // two counts is needed below.
    const int leftRows = row;
    row = 0;
    auto* charge = new QGroupBox(filters);
    auto* chargeForm = new QFormLayout(charge);
    chargeForm->addRow(label(charge, "Обременение"), edReportCharge_Type);
    chargeForm->addRow(label(charge, "Срок действия"), edReportPeriod);
    chargeForm->addRow(label(charge, "Единица измерения"), edReportPeriod_Unit_Type);
    edReportCharge_Type->setParent(charge);
    edReportPeriod->setParent(charge);
    edReportPeriod_Unit_Type->setParent(charge);
    // The box covers three grid rows, so row moves by 3 to keep the next filters clear of it.
    grid->addWidget(charge, row, 2, 3, 2), row += 3;
    putBox(1, cbReportNot_Registration_Type), ++row;
    put(1, "Вид регистрации", edReportRegistration_Type), ++row;
    putBox(1, cbReportLand_Free), ++row;
    putBox(1, cbReportIs_Investment), ++row;
    put(1, "Объект недвижимости", edReportObject), ++row;
    // The left column fills rows 0 to 11 and the right one 0 to 7, so the empty row 12 takes the
    // spare height and the filters stay together at the top.
    grid->setRowStretch(std::max(row, leftRows), 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    bReport = button(this, "bReport", "Сформировать отчет");
    bReport2 = button(this, "bReport2", "Сформировать отчет по форме 2");
    bReport1 = button(this, "bReport1", "Сформировать общий отчет");
    QFont bold = bReport1->font();
    bold.setBold(true);
    bReport1->setFont(bold);
    bCancel = button(this, "bCancel", "Cancel");
    bCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {bReport, bReport2, bReport1}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(bCancel);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    auto* fixed = new QLabel(QStringLiteral("Количество просчитанных записей"), StatusBar);
    fixed->setFixedWidth(300);
    countPanel_ = new QLabel(StatusBar);
    countPanel_->setObjectName(QStringLiteral("StatusBarCount"));
    countPanel_->setFixedWidth(50);
    StatusBar->addWidget(fixed);
    StatusBar->addWidget(countPanel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(filters, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);

    const QString simple = forms::entry::SimpleGuide;
    const QString tree = forms::entry::TreeGuide;
    // The braces fill Pick by position. Person, enterprise, object and settlement end in "false,
    // false": a plain list, opened without prepareClassifier. Entries that leave these two out get
    // a plain list that is prepared first.
    addPicker(edReportPerson, &ReportFilterIds::person, {simple, "dstPerson", "Физическое лицо", "T_PERSON", "FULL_NAME", false, false});
    addPicker(edReportEnterprise, &ReportFilterIds::enterprise,
              {simple, "dstEnterprise", "Юридическое лицо", "T_ENTERPRISE", "FULL_NAME", false, false});
    addPicker(edReportRight_Type, &ReportFilterIds::rightType, {tree, "dstRight_Type", "Вид права", "T_RIGHT_TYPE", "NAME", true});
    addPicker(edReportPermitted_Use_Type, &ReportFilterIds::permittedUseType,
              {simple, "dstPermitted_Use_Type", "Вид разрешенного использования", "T_PERMITTED_USE_TYPE", "NAME"});
    addPicker(edReportLand_Category, &ReportFilterIds::landCategory,
              {simple, "dstLand_Category", "Категория земель", "T_LAND_CATEGORY", "NAME"});
    addPicker(edReportLand_Group, &ReportFilterIds::landGroup, {tree, "dstLand_Group", "Группа земель", "T_LAND_GROUP", "NAME", true});
    addPicker(edReportLand_Type, &ReportFilterIds::landType, {simple, "dstLand_Type", "Вид угодий", "T_LAND_TYPE", "NAME"});
    addPicker(edReportCharge_Type, &ReportFilterIds::chargeType,
              {simple, "dstCharge_Type", "Тип обременения", "T_CHARGE_TYPE", "NAME"});
    addPicker(edReportPeriod_Unit_Type, &ReportFilterIds::periodUnitType,
              {tree, "dstUnit_Type", "Единица измерения", "T_UNIT_TYPE", "SHORT_NAME", true, true, 123});
    addPicker(edReportRegistration_Type, &ReportFilterIds::registrationType,
              {simple, "dstRegistration_Type", "Вид регистрации", "T_REGISTRATION_TYPE", "NAME"});
    addPicker(edReportObject, &ReportFilterIds::object, {simple, "dstObject", "Объекты", "T_OBJECT", "FULL_NAME", false, false});
    addPicker(edReportSettle, &ReportFilterIds::settle,
              {simple, "dstSettle", "Сельские поселения", "T_SETTLE", "NAME", false, false});
    connect(edReportLand, &ComboEdit::buttonClicked, this, [this] { ui::guarded([this] { guardedForm([this] { pickLand(); }); }); });
    // textEdited is sent for typing but not for setText, so pickLand can write the plot's number
    // without losing the identifier.
    connect(edReportLand, &QLineEdit::textEdited, this, [this] { ids.land = 0; });
    entryOf_.emplace_back(edReportLand, forms::entry::Land);
    // The filter watches focus on the two holder edits, so that only one of them can be filled in.
    edReportPerson->installEventFilter(this);
    edReportEnterprise->installEventFilter(this);

    connect(bReport, &QPushButton::clicked, this, [this] { bReportClick(); });
    connect(bReport2, &QPushButton::clicked, this, [this] { bReport2Click(); });
    connect(bReport1, &QPushButton::clicked, this, [this] { bReport1Click(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    connect(bReport_Options, &QPushButton::clicked, this, [] { ui::guarded([] { ShowReportOptions(); }); });
    // clicked is sent for the user's action and not for setChecked, so reset() can untick the box
    // without reaching the map code.
    connect(Karta_Land, &QCheckBox::clicked, this, [this] { Karta_LandClick(); });
    // Guides may be registered or removed while the form exists; the icons then follow.
    connect(&forms::cardEntries(), &forms::CardEntries::changed, this, [this] { updatePickers(); });
    // No run is left half done by a close.
    closeQuery = [this](int) { return !running_; };
    updatePickers();
}

TfReport::~TfReport() = default;

// Ties an edit to its identifier through a pointer to member, so one routine serves all the
// filters but the plot, which pickLand handles. The lambda keeps its own copy of pick, as the
// argument is gone when the button is pressed.
void TfReport::addPicker(ComboEdit* edit, double ReportFilterIds::*id, Pick pick)
{
    entryOf_.emplace_back(edit, pick.entry);
    // Typing over a picked value leaves no identifier behind it.
    connect(edit, &QLineEdit::textEdited, this, [this, id] { ids.*id = 0; });
    connect(edit, &ComboEdit::buttonClicked, this, [this, edit, id, pick] {
        ui::guarded([&] { guardedForm([&] {
            const QString list = QString::fromLatin1(pick.list);
            const QString table = QString::fromLatin1(pick.table);
            if (!core::CheckAccess(table, core::Select)) return;
            if (pick.classifier && !core::DM().prepareClassifier(list)) return;
            double chosen = pick.start;
            const int result = forms::cardEntries().showGuide(pick.entry, chosen, core::DM().dataSource(list),
                                                              QString::fromUtf8(pick.caption), true,
                                                              pick.tree ? table : QString());
            // Anything but result 1 with a positive identifier counts as no choice, and the
            // earlier text and identifier stay.
            if (result != 1 || chosen <= 0) return;
            // The list is read again for the name, at the working date.
            db::DataSet* ds = core::DM().dataSet(list);
            // An open list would keep the rows it has already read; closing it makes open() fetch
            // them anew.
            if (ds->active()) ds->close();
            ds->open();
            // Identifier and text change together or not at all: a row that is missing from the
            // list read again leaves both as they were.
            if (ds->locate(QStringLiteral("ID"), chosen)) {
                ids.*id = chosen;
                edit->setText(ds->field(QString::fromLatin1(pick.shown)).asString());
            }
            ds->close();
        }); });
    });
}

void TfReport::pickLand()
{
    if (edReportLand->isReadOnly()) return;
    double id = 0;
    // A card closed without a choice leaves the earlier plot in place.
    if (!forms::cardEntries().showCard(forms::entry::Land, id, true, {0, 0, 0, 0, 0, 0}) || id <= 0) return;
    ids.land = id;
    if (!core::CheckAccess(QStringLiteral("T_LAND"), core::Select)) return;
    db::Query q(core::session().transaction(),
                QStringLiteral("select CAD_NUM, PARENT_ID from T_LAND where ID = :pID and IDENTIFY <> 3 and ")
                    + core::ValidityWindow());
    q.setParam(QStringLiteral("pID"), id);
    // The statement's own text has only pID; pDate belongs to the condition that
    // core::ValidityWindow() adds.
    q.setParam(QStringLiteral("pDate"), core::session().work.WorkingDate);
    q.execute();
    if (!q.eof()) {
        edReportLand->setText(q.value(0).toString());
        // A plot without a parent gives 0.
        landParentId = q.value(1).isNull() ? 0 : q.value(1).toDouble();
    }
    q.close();
}

void TfReport::updatePickers()
{
    // An edit's icon is live only while the guide or card it opens is registered.
    for (const auto& [edit, entry] : entryOf_) edit->setPickerEnabled(forms::cardEntries().has(entry));
}

bool TfReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edReportPerson) enterSubject(edReportPerson, edReportEnterprise);
        else if (watched == edReportEnterprise) enterSubject(edReportEnterprise, edReportPerson);
    }
    // The event is passed on, not consumed, so the edit still receives its focus.
    return ui::ModalForm::eventFilter(watched, event);
}

// Keeps the two holders exclusive. With a person filled in, entering the enterprise edit makes it
// read-only; once the person is cleared, entering either edit makes both writable again. The state
// is worked out only on focus, so a lock left from an earlier opening is lifted at the next entry.
// buildReportParams still refuses two filled holders.
void TfReport::enterSubject(ComboEdit* entered, ComboEdit* other)
{
    if (!other->text().isEmpty()) {
        entered->setReadOnly(true);
    } else {
        entered->setReadOnly(false);
        other->setReadOnly(false);
    }
}

void TfReport::reset()
{
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{
             edReportPerson, edReportEnterprise, edReportRight_Type, edReportPermitted_Use_Type, edReportLand_Category,
             edReportLand_Group, edReportLand_Type, edReportArea, edReportCharge_Type, edReportPeriod,
             edReportPeriod_Unit_Type, edReportRegistration_Type, edReportObject, edReportLand, edReportSettle})
        e->clear();
    for (QCheckBox* b : {cbReportTranslate_Category, cbReportNot_Registration_Type, cbReportLand_Free,
                         cbReportIs_Investment, Karta_Land})
        b->setChecked(false);
    // clear() does not send textEdited, so the identifiers have to be emptied here as well;
    // otherwise they would outlast their texts.
    ids = ReportFilterIds{};
    edDir->setText(QDir::toNativeSeparators(QDir::currentPath()));
    countPanel_->clear();
}

// Takes a copy of everything the run needs. Events are served while a report counts its rows, and
// the run goes on with the values as they stood when the button was pressed.
ReportInputs TfReport::inputs() const
{
    ReportInputs in;
    in.dir = edDir->text();
    in.land = edReportLand->text();
    in.settle = edReportSettle->text();
    in.person = edReportPerson->text();
    in.enterprise = edReportEnterprise->text();
    in.rightType = edReportRight_Type->text();
    in.permittedUseType = edReportPermitted_Use_Type->text();
    in.landCategory = edReportLand_Category->text();
    in.landGroup = edReportLand_Group->text();
    in.landType = edReportLand_Type->text();
    in.translateCategory = cbReportTranslate_Category->isChecked();
    in.areaCond = cbReportArea->currentText();
    in.area = edReportArea->text();
    in.isPerson = cbReportIs_Person->isChecked();
    in.isEnterprise = cbReportIs_Enterprise->isChecked();
    in.chargeType = edReportCharge_Type->text();
    in.period = edReportPeriod->text();
    in.periodUnitType = edReportPeriod_Unit_Type->text();
    in.notRegistrationType = cbReportNot_Registration_Type->isChecked();
    in.registrationType = edReportRegistration_Type->text();
    in.landFree = cbReportLand_Free->isChecked();
    in.isInvestment = cbReportIs_Investment->isChecked();
    in.object = edReportObject->text();
    in.karta = Karta_Land->isChecked();
    in.ids = ids;
    in.landParentId = landParentId;
    return in;
}

QString TfReport::countText() const { return countPanel_->text(); }

void TfReport::showCount(int count)
{
    countPanel_->setText(QString::number(count));
    // The map's calls and the form's repaint are served between rows; the form itself is
    // disabled, so no second run starts meanwhile.
    QCoreApplication::processEvents();
}

// The free-plots tick replaces the report of this button and of the form-2 button; the general
// report ignores it.
void TfReport::bReportClick() { runReport(cbReportLand_Free->isChecked() ? ReportKind::FreePlots : ReportKind::Main); }

void TfReport::bReport2Click() { runReport(cbReportLand_Free->isChecked() ? ReportKind::FreePlots : ReportKind::Form2); }

void TfReport::bReport1Click() { runReport(ReportKind::General); }

void TfReport::bCancelClick() { reject(); }

void TfReport::Karta_LandClick()
{
    // Only ticking acts on the map; unticking leaves it as it is.
    if (!Karta_Land->isChecked()) return;
    // A map already running is only brought to the front, without opening or connecting it again.
    if (mapLink.started && mapLink.started()) {
        if (mapLink.raise) mapLink.raise();
        return;
    }
    try {
        // Both calls must be present before either is used. The throw leads an absent link to the
        // same message as a failed call; its own text is not shown.
        if (!mapLink.open || !mapLink.connectEvents) throw std::runtime_error("no map link");
        // A map that did not open has said why; there is nothing to connect then.
        if (!mapLink.open()) return;
        // Connected only after open() has succeeded.
        mapLink.connectEvents();
    } catch (const std::exception&) {
        ui::ShowError(QStringLiteral("Ошибка при вызове карты!"), QStringLiteral("Ошибка!"));
    }
}

// Runs one report from button to message. Refusals and failures end here with a message, and the
// form stays open for another try.
void TfReport::runReport(ReportKind kind)
{
    // Rows are counted with the message loop running, so a second call could arrive before the
    // first has ended.
    if (running_) return;
    // The free-plots report of the form-2 button keeps the form-2 guards.
    const ReportKind guards = kind == ReportKind::FreePlots && sender() == bReport2 ? ReportKind::Form2 : kind;
    core::Session& s = core::session();
    ReportEnvironment env;
    env.database = &s.database();
    env.transaction = &s.transaction();
    env.dbUser = s.state.CurDBUser;
    env.workingDate = s.work.WorkingDate;
    env.widths = currentWidths();
    env.checkAccess = [](const QString& object, int type) { return core::CheckAccess(object, type); };
    env.showCount = [this](int n) { showCount(n); };
    // May be null; with the map box ticked the run then refuses with its own message.
    env.map = mapLink.selection ? mapLink.selection() : nullptr;
    env.opener = opener;
    env.endSharedTransaction = [&s] {
        // Offered before the commit, because the commit ends the transaction the open forms work
        // in.
        core::offerPendingEdits();
        s.transaction().commit();
    };
    ReportRun run(kind, guards, inputs(), std::move(env));
    // Runs before the form is disabled and the splash is shown, so a refusal appears over a usable
    // form and no file or table has been made.
    try {
        run.check();
    } catch (const ReportRefused& e) {
        ui::ShowError(e.message(), e.caption());
        return;
    } catch (const std::exception& e) {
        // The rights are read from the database: the first thing a run meets there.
        ui::ShowError(failureText(e));
        return;
    }
    std::exception_ptr failure;
    QString path;
    {
        running_ = true;
        // Locals go in reverse order: first the splash, then the cursor, and last the form is
        // enabled again.
        Disabled disabled(this);
        ui::WaitCursor cursor;
        ui::SplashScope splash(this);
        try {
            path = run.execute();
        } catch (...) {
            // Kept instead of reported on the spot: a message box opened here would meet the
            // splash, the wait cursor and a disabled form.
            failure = std::current_exception();
        }
        // Reached on success and failure alike, since the catch above takes everything. Left true,
        // it would block closing and further runs.
        running_ = false;
    }
    // The splash, the cursor and the map table are gone before anything is said.
    if (failure) {
        try {
            // Thrown again only to sort it by type. ReportRefused comes first because it is a
            // std::exception too and carries its own caption.
            std::rethrow_exception(failure);
        } catch (const ReportRefused& e) {
            ui::ShowError(e.message(), e.caption());
        } catch (const std::exception& e) {
            ui::ShowError(failureText(e));
        }
        return;
    }
    // The report itself succeeded; the warning tells of a map table that could not be dropped
    // after the save.
    if (!run.warning().isEmpty()) ui::ShowError(run.warning());
    // The path is told only when no application took the file; otherwise the opened workbook
    // speaks for itself.
    if (!run.opened()) ui::ShowNotice(QStringLiteral("Отчет сохранен в файл ") + QDir::toNativeSeparators(path));
}

TfReport& fReport()
{
    // Made at the first call, which needs a running QApplication, and never deleted, so no widget
    // is destroyed during static teardown after the application object is gone.
    static TfReport* form = new TfReport;
    return *form;
}

bool ShowReport()
{
    TfReport& f = fReport();
    // An already visible form is left alone: a reset now would wipe the filters in use.
    if (f.isVisible()) return false;
    f.reset();
    // Laid out first, so the centring uses the size it opens with.
    f.adjustSize();
    f.centerOnScreen();
    // False here means the form was not shown, so result() is not consulted.
    if (!f.showModalOnce()) return false;
    return f.result() == QDialog::Accepted;
}

} // namespace land::reports
