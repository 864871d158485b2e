#include "Uni_Options.h"

#include "AddServer.h"
#include "core/Access.h"
#include "core/AppPaths.h"
#include "core/PendingEdits.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/Uni_DM.h"
#include "core/Uni_IN_LOG.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/Messages.h"
#include "sync/SyncRun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace land::core {
namespace {

const QString kOptions = QStringLiteral("Options");

int leadingNumber(const QString& entry)
{
    WorkSettings w;
    w.WorkDistrictText = entry;
    return w.WorkLocalPrefix();
}

QTableWidget* conflictGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(24);
    g->verticalHeader()->hide();
    return g;
}

} // namespace

TfOptions::TfOptions(QWidget* parent) : ui::ModalForm(parent), syncRun_(std::make_unique<sync::SyncRun>())
{
    setObjectName(QStringLiteral("fOptions"));
    setWindowTitle(QStringLiteral("Настройки системы"));
    tabs = new QTabWidget(this);
    buildCommonTab();
    buildSynchronizationTab();
    auto* buttons = new QDialogButtonBox(this);
    bOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    bCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(bOK, &QPushButton::clicked, this, [this] { ui::guarded([this] { onOk(); }); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(760, 520);
    setHelp(&programHelp(), QStringLiteral("Options"));
    syncSession();
    setWorkingDate(QDate::currentDate());
}

TfOptions::~TfOptions() = default;

void TfOptions::buildCommonTab()
{
    tsCommon = new QWidget(tabs);
    tsCommon->setObjectName(QStringLiteral("tsCommon"));
    // Pick-only: a district can only be one the login offered.
    cbAppName_Local_Prefix = new QComboBox(tsCommon);
    cbAppName_Local_Prefix->setObjectName(QStringLiteral("cbAppName_Local_Prefix"));
    auto* mode = new QGroupBox(QStringLiteral("Режим справочников"), tsCommon);
    rbAppManual_Full = new QRadioButton(QStringLiteral("Полный"), mode);
    rbAppManual_Full->setObjectName(QStringLiteral("rbAppManual_Full"));
    rbApplManual_Partial = new QRadioButton(QStringLiteral("Частичный"), mode);
    rbApplManual_Partial->setObjectName(QStringLiteral("rbApplManual_Partial"));
    rbApplManual_Partial->setChecked(true);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(rbAppManual_Full);
    modeLayout->addWidget(rbApplManual_Partial);
    // The program's own date edit: a Russian calendar, and a day that does not exist is refused.
    edSysDate = new ui::DbDateEdit(tsCommon);
    edSysDate->setObjectName(QStringLiteral("edSysDate"));
    auto* form = new QFormLayout(tsCommon);
    form->addRow(QStringLiteral("Муниципальный район"), cbAppName_Local_Prefix);
    form->addRow(mode);
    form->addRow(QStringLiteral("Рабочая дата"), edSysDate);
    tabs->addTab(tsCommon, QStringLiteral("Общие"));
}

void TfOptions::buildSynchronizationTab()
{
    tsSynchronization = new QWidget(tabs);
    tsSynchronization->setObjectName(QStringLiteral("tsSynchronization"));
    cbAppServer = new QComboBox(tsSynchronization); // a drop-down list, no typing
    cbAppServer->setObjectName(QStringLiteral("cbAppServer"));
    bAddServer = new QPushButton(QStringLiteral("Добавить сервер"), tsSynchronization);
    connect(bAddServer, &QPushButton::clicked, this, [this] { ui::guarded([this] { addServer(); }); });
    cbAppName_Local_Prefix1 = new QComboBox(tsSynchronization);
    cbAppName_Local_Prefix1->setObjectName(QStringLiteral("cbAppName_Local_Prefix1"));
    sbSynchronization = new QPushButton(QStringLiteral("Выполнить синхронизацию данных"), tsSynchronization);
    sbSynchronization->setObjectName(QStringLiteral("sbSynchronization"));
    connect(sbSynchronization, &QPushButton::clicked, this, [this] { ui::guarded([this] { sbSynchronizationClick(); }); });
    sg1 = conflictGrid(tsSynchronization, "sg1");
    sg2 = conflictGrid(tsSynchronization, "sg2");
    bYes = new QPushButton(QStringLiteral("Подтвердить"), tsSynchronization);
    bYes->setObjectName(QStringLiteral("bYes"));
    bYes->setEnabled(false);
    connect(bYes, &QPushButton::clicked, this, [this] { ui::guarded([this] { bYesClick(); }); });
    connect(sg1, &QTableWidget::cellClicked, this, [this](int r, int c) { ui::guarded([&] { sg1MouseDown(r, c); }); });
    connect(sg2, &QTableWidget::cellClicked, this, [this](int r, int c) { ui::guarded([&] { sg2MouseDown(r, c); }); });
    connect(sg1, &QTableWidget::itemSelectionChanged, this, [this] { followPartner(sg1, sg2); });
    connect(sg2, &QTableWidget::itemSelectionChanged, this, [this] { followPartner(sg2, sg1); });
    CheckBox1 = new QCheckBox(tsSynchronization);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    auto* servers = new QHBoxLayout;
    servers->addWidget(cbAppServer, 1);
    servers->addWidget(bAddServer);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Список серверов"), servers);
    form->addRow(QStringLiteral("Муниципальный район"), cbAppName_Local_Prefix1);
    auto* conflicts = new QGroupBox(QStringLiteral("Конфликты"), tsSynchronization);
    auto* split = new QSplitter(Qt::Vertical, conflicts);
    for (auto [grid, title] : {std::pair{sg1, "Главный сервер"}, std::pair{sg2, "Локальный сервер района"}}) {
        auto* box = new QWidget(split);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QString::fromUtf8(title), box));
        l->addWidget(grid);
        split->addWidget(box);
    }
    auto* conflictLayout = new QVBoxLayout(conflicts);
    conflictLayout->addWidget(split);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addStretch();
    bottom->addWidget(bYes);
    auto* layout = new QVBoxLayout(tsSynchronization);
    layout->addLayout(form);
    layout->addWidget(sbSynchronization);
    layout->addWidget(conflicts, 1);
    layout->addLayout(bottom);
    tabs->addTab(tsSynchronization, QStringLiteral("Синхронизация данных"));
}

void TfOptions::setUpConflictGrids()
{
    // Conflicts still waiting for the review are shown again rather than dropped.
    if (syncRun_ && syncRun_->waitingForConfirmation()) {
        fillConflictGrids();
        return;
    }
    for (QTableWidget* g : {sg1, sg2}) {
        g->clear();
        g->setColumnCount(5);
        g->setRowCount(1); // the header is the grid's own title row
        g->setHorizontalHeaderLabels({QString(), QStringLiteral("Название таблицы"), QStringLiteral("Идентификатор записи"),
                                      QStringLiteral("Запись"), QStringLiteral("Операция")});
        const int widths[] = {25, 100, 150, 1000, 100};
        // No title is cut: a column is at least as wide as its title needs in this font.
        for (int c = 0; c < 5; ++c) g->setColumnWidth(c, std::max(widths[c], g->horizontalHeader()->sectionSizeHint(c)));
    }
}

void TfOptions::syncSession()
{
    // Everyone reads these while the program runs: a change counts at once, Отмена or not.
    connect(edSysDate, &ui::DbDateEdit::dateChanged, this, [](const QDate& d) { session().work.WorkingDate = d; });
    connect(cbAppName_Local_Prefix, &QComboBox::currentTextChanged, this,
            [](const QString& t) { session().work.WorkDistrictText = t; });
    connect(rbAppManual_Full, &QRadioButton::toggled, this,
            [](bool on) { session().work.guideMode = on ? GuideMode::Full : GuideMode::Partial; });
}

void TfOptions::setWorkingDate(const QDate& date)
{
    edSysDate->setDate(date);
    session().work.WorkingDate = date;
}

QStringList TfOptions::parseServerList(const QString& value)
{
    QStringList parts = value.split(QLatin1Char(';'));
    parts.removeLast(); // what follows the last ";" is no entry
    return parts;
}

QString TfOptions::serverListText(const QStringList& entries)
{
    QString text;
    for (const QString& e : entries)
        if (!e.trimmed().isEmpty()) text += e + QLatin1Char(';');
    return text;
}

void TfOptions::readGuideMode(const ini::IniFile& file)
{
    const bool full = file.readBool(kOptions, QStringLiteral("Full"), false);
    const bool partial = file.readBool(kOptions, QStringLiteral("Partial"), false);
    // Partial is set after full, so with both set partial wins; with neither, partial too.
    (partial || !full ? rbApplManual_Partial : rbAppManual_Full)->setChecked(true);
}

void TfOptions::readServerList(const ini::IniFile& file)
{
    const QString value = file.readString(kOptions, QStringLiteral("AppServers"));
    if (value.trimmed().isEmpty()) return;
    cbAppServer->clear();
    cbAppServer->addItems(parseServerList(value));
    cbAppServer->setCurrentIndex(0);
}

void TfOptions::setDistricts(const QStringList& entries)
{
    for (QComboBox* box : {cbAppName_Local_Prefix, cbAppName_Local_Prefix1}) {
        box->clear();
        box->addItems(entries);
    }
    session().work.WorkDistrictText = cbAppName_Local_Prefix->currentText();
}

bool TfOptions::selectSavedDistrict(const ini::IniFile& file)
{
    const QString saved = file.readString(kOptions, QStringLiteral("Name_Local_Prefix"));
    if (saved.trimmed().isEmpty()) return false;
    bool found = false;
    for (QComboBox* box : {cbAppName_Local_Prefix, cbAppName_Local_Prefix1}) {
        const int i = box->findText(saved);
        if (i < 0) continue;
        box->setCurrentIndex(i);
        session().state.UserLocalPrefix = leadingNumber(saved);
        found = true;
    }
    return found;
}

void TfOptions::showEvent(QShowEvent* event)
{
    tabs->setCurrentIndex(0);
    setUpConflictGrids();
    try {
        const ini::IniFile file(settingsFilePath());
        selectSavedDistrict(file);
        readGuideMode(file);
        readServerList(file);
    } catch (const std::exception&) {
        ui::ShowError(QStringLiteral("Ошибка!!!"));
    }
    ui::ModalForm::showEvent(event);
}

void TfOptions::onOk()
{
    // A working date that does not exist is refused and stays typed; the dialog stays open.
    if (!edSysDate->flush()) return;
    const QString district = cbAppName_Local_Prefix->currentText();
    const bool hasDistrict = leadingNumber(district) != 0;
    // The mode and the server list are kept even when no district can be chosen (a role that
    // cannot read the districts); only a saved district is not replaced by nothing.
    ini::IniFile file(settingsFilePath());
    if (hasDistrict) file.writeString(kOptions, QStringLiteral("Name_Local_Prefix"), district);
    file.writeBool(kOptions, QStringLiteral("Full"), rbAppManual_Full->isChecked());
    file.writeBool(kOptions, QStringLiteral("Partial"), rbApplManual_Partial->isChecked());
    QStringList servers;
    for (int i = 0; i < cbAppServer->count(); ++i) servers << cbAppServer->itemText(i);
    file.writeString(kOptions, QStringLiteral("AppServers"), serverListText(servers));
    if (!hasDistrict) {
        ui::ShowError(QStringLiteral("Задайте муниципальный район в настройках системы!"));
        return;
    }
    if (workingDateShown) workingDateShown(edSysDate->text());
    session().state.UserLocalPrefix = leadingNumber(district);
    accept();
}

void TfOptions::addServer()
{
    TAdd_Server_Name& dialog = Add_Server_Name();
    if (!dialog.showModalOnce() || dialog.result() != QDialog::Accepted) return;
    const QString text = dialog.Server_name->text();
    if (text.trimmed().isEmpty()) return;
    cbAppServer->addItem(text);
    cbAppServer->setCurrentIndex(cbAppServer->count() - 1);
}

void TfOptions::fillConflictGrids()
{
    const auto& conflicts = syncRun_->conflicts();
    for (auto [grid, side] : {std::pair{sg1, sync::Side::Main}, std::pair{sg2, sync::Side::District}}) {
        const QSignalBlocker quiet(grid);
        grid->setRowCount(static_cast<int>(conflicts.size()));
        for (size_t i = 0; i < conflicts.size(); ++i) {
            const QStringList cells = conflicts[i].gridCells(side);
            for (int c = 0; c < cells.size() && c < 5; ++c) {
                auto* item = new QTableWidgetItem(c == 0 ? QString() : cells[c]);
                if (c == 0) item->setCheckState(cells[0].isEmpty() ? Qt::Unchecked : Qt::Checked);
                grid->setItem(static_cast<int>(i), c, item);
            }
        }
        grid->setEnabled(!conflicts.empty());
    }
    bYes->setEnabled(!conflicts.empty());
}

void TfOptions::logSyncFailure()
{
    // The user reads the Russian message; the server's full text stays on record.
    if (syncRun_->lastError().isEmpty()) return;
    const QVariant& row = syncRun_->failedRecord();
    LogFailure(QStringLiteral("Синхронизация данных"), sync::kSyncRunRight, Execute, row.isNull() ? 0 : row.toDouble(),
               syncRun_->lastError());
}

void TfOptions::sbSynchronizationClick()
{
    // The run writes both databases with an account of its own: only a role granted the run starts it.
    if (!CheckAccess(sync::kSyncRunRight, Execute)) {
        ui::ShowError(sync::kNoRunRight, sync::kSyncErrorCaption);
        return;
    }
    const int district = sync::districtFromListText(cbAppName_Local_Prefix1->currentText());
    Session& s = session();
    // The run needs the shared transaction ended: what is typed elsewhere is offered first, and
    // Cancel at that prompt stops the run.
    if (!offerPendingEdits()) return;
    s.transaction().commit();
    ui::WaitCursor wait;
    QString serverKey;
    try {
        serverKey = ini::IniFile(settingsFilePath()).readString(QStringLiteral("Connect"), QStringLiteral("Server"));
    } catch (const std::exception&) {
        ui::ShowError(sync::kIniFileError);
    }
    sync::SyncSettings settings;
    settings.databases = sync::chooseDatabases(serverKey, loginServer ? loginServer() : s.database().databaseName(),
                                               cbAppServer->currentText());
    settings.account = s.installation.syncAccountName;
    settings.password = s.installation.syncAccountPassword;
    settings.options = {district, s.installation.regionLocalPrefix, s.state.UserLocalPrefix, QLocale()};
    switch (syncRun_->run(settings)) {
    case sync::SyncOutcome::MainUnreachable: ui::ShowError(sync::kMainConnectError, sync::kSyncErrorCaption); break;
    case sync::SyncOutcome::DistrictUnreachable: ui::ShowError(sync::kDistrictConnectError, sync::kSyncErrorCaption); break;
    case sync::SyncOutcome::TransferFailed:
        // The table, the row and the reason; the server's own text stays in lastError().
        ui::ShowError(syncRun_->userMessage().isEmpty() ? sync::kTransferError : syncRun_->userMessage(),
                      sync::kSyncErrorCaption);
        break;
    case sync::SyncOutcome::Completed: case sync::SyncOutcome::StillWaiting: break;
    }
    logSyncFailure();
    if (syncRun_->waitingForConfirmation()) fillConflictGrids();
    sbSynchronization->setEnabled(!syncRun_->waitingForConfirmation());
}

void TfOptions::bYesClick()
{
    try {
        ui::WaitCursor wait;
        syncRun_->confirm();
    } catch (const std::exception&) {
        // Nothing of the confirmation is committed; the list stays unless the run went.
        ui::ShowError(syncRun_->userMessage().isEmpty() ? sync::kTransferError : syncRun_->userMessage(),
                      sync::kSyncErrorCaption);
        logSyncFailure();
    }
    const bool keepWaiting = syncRun_->waitingForConfirmation();
    if (!keepWaiting) {
        syncRun_ = std::make_unique<sync::SyncRun>();
        setUpConflictGrids();
        for (QTableWidget* g : {sg1, sg2}) g->setEnabled(false);
        bYes->setEnabled(false);
    }
    sbSynchronization->setEnabled(true);
}

void TfOptions::toggle(int row, int column, bool mainSide)
{
    if (column != 0 || !syncRun_->waitingForConfirmation() || row < 0
        || static_cast<size_t>(row) >= syncRun_->conflicts().size())
        return;
    syncRun_->toggle(static_cast<size_t>(row), mainSide ? sync::Side::Main : sync::Side::District);
    fillConflictGrids();
}

void TfOptions::sg1MouseDown(int row, int column) { toggle(row, column, true); }
void TfOptions::sg2MouseDown(int row, int column) { toggle(row, column, false); }

void TfOptions::followPartner(QTableWidget* from, QTableWidget* to)
{
    // Row i of one grid is the other version of row i of the other.
    const int row = from->currentRow();
    if (row < 0 || row >= to->rowCount() || to->currentRow() == row) return;
    const QSignalBlocker quiet(to);
    to->selectRow(row);
}

TfOptions& fOptions()
{
    static TfOptions* form = new TfOptions;
    return *form;
}

bool ShowOptions()
{
    TfOptions& form = fOptions();
    if (!form.showModalOnce()) return false;
    if (db::DataSet* districts = DM().dataSet(QStringLiteral("dstName_Local_Prefix"))) districts->close();
    return form.result() == QDialog::Accepted;
}

} // namespace land::core
