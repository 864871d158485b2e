#include "Uni_Main.h"

#include "Uni_AdminRole.h"
#include "Uni_Calls.h"
#include "Uni_Log_Data.h"
#include "Uni_Options.h"
#include "core/Access.h"
#include "core/ProgramHelp.h"
#include "core/Session.h"
#include "core/Uni_DM.h"
#include "forms/CardEntries.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/HelpProvider.h"
#include "platform/ui/Messages.h"
#include "reports/Uni_Report.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <iterator>

namespace land::core {
namespace {

// A menu entry: its caption, the object name, and its handler (none: always disabled). An
// item with an entry name opens another subsystem's form through the entry registry and is
// enabled only while that entry is registered.
struct Item {
    const char* caption;
    const char* name;
    std::function<void()> run;
    QString entry = {};
};

QAction* addItem(QMenu* menu, const Item& item)
{
    if (!item.caption) {
        menu->addSeparator();
        return nullptr;
    }
    QAction* a = menu->addAction(QString::fromUtf8(item.caption));
    a->setObjectName(QString::fromLatin1(item.name));
    if (!item.run) {
        a->setEnabled(false);
        return a;
    }
    QObject::connect(a, &QAction::triggered, a, [run = item.run] { ui::guarded(run); });
    if (!item.entry.isEmpty()) {
        forms::CardEntries& entries = forms::cardEntries();
        a->setEnabled(entries.has(item.entry));
        QObject::connect(&entries, &forms::CardEntries::changed, a, [a, entry = item.entry](const QString& name) {
            if (name == entry) a->setEnabled(forms::cardEntries().has(entry));
        });
    }
    return a;
}

// A card or a reference book opened for editing: ID 0, no OK button, no detail identifiers.
Item entryItem(const char* caption, const char* name, const QString& entry)
{
    return Item{caption, name, [entry] {
                    double id = 0;
                    forms::cardEntries().showCard(entry, id, false);
                }, entry};
}

const Item kSeparator{nullptr, nullptr, {}};

// The window's picture: fields under a sky, divided into plots, drawn once and stretched over
// the client area as the window's size changes.
QImage landscape()
{
    constexpr int w = 1600, h = 1000, horizon = 380;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(92, 142, 201));
    sky.setColorAt(1, QColor(214, 230, 242));
    p.fillRect(0, 0, w, horizon, sky);
    // Strips of field narrowing towards the horizon, each split into plots.
    const QColor crops[] = {QColor(118, 160, 72), QColor(201, 182, 96), QColor(96, 140, 64), QColor(172, 190, 94),
                            QColor(140, 118, 74), QColor(110, 152, 80)};
    const int rows = 7;
    for (int r = 0; r < rows; ++r) {
        const double t0 = double(r) / rows, t1 = double(r + 1) / rows;
        const double y0 = horizon + (h - horizon) * t0 * t0, y1 = horizon + (h - horizon) * t1 * t1;
        const int plots = 9 - r;
        for (int c = 0; c < plots; ++c) {
            auto x = [&](double t, int k) {
                const double spread = 0.6 + 1.4 * t; // the far strips are narrower
                return w / 2.0 + (double(k) / plots - 0.5) * w * spread;
            };
            const QPolygonF plot({QPointF(x(t0, c), y0), QPointF(x(t0, c + 1), y0), QPointF(x(t1, c + 1), y1),
                                  QPointF(x(t1, c), y1)});
            p.setBrush(crops[(r * 5 + c * 7) % std::size(crops)]);
            p.setPen(QPen(QColor(70, 92, 48), 1.5));
            p.drawPolygon(plot);
        }
    }
    return image;
}

class Background final : public QWidget {
public:
    explicit Background(QWidget* parent) : QWidget(parent), picture_(landscape()) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), picture_);
    }

private:
    QImage picture_;
};

} // namespace

TfMain::TfMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Kestrel"));
    buildMenu();
    setCentralWidget(new Background(this));
    const char* captions[] = {"Пользователь", "Роль", "Текущая дата", ""};
    for (size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        panels_[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        statusBar()->addWidget(panels_[i], i == 3 ? 1 : 0);
    }
    resize(1000, 700);
}

void TfMain::buildMenu()
{
    QMenu* modes = menuBar()->addMenu(QStringLiteral("Режимы"));
    for (const Item& i : {entryItem("Физическое лицо", "itPerson", forms::entry::Person),
                          entryItem("Юридическое лицо", "itEnterprise", forms::entry::Enterprise),
                          entryItem("Земельный участок", "itLand", forms::entry::Land),
                          entryItem("Объекты", "itObjects", forms::entry::Objects),
                          entryItem("Документ", "itDoc", forms::entry::Doc),
                          entryItem("Документ-основание", "itDocResolution", forms::entry::DocResolution),
                          entryItem("Право", "itRight", forms::entry::Right)})
        addItem(modes, i);

    QMenu* guides = menuBar()->addMenu(QStringLiteral("Справочники"));
    // A classifier item opens the data module's list in the reference books' editor, captioned
    // from the catalogue. OKATO edits through a form of its own; the statements installed on
    // the data module's list serve the others who use it.
    auto classifier = [](const char* dataSet) {
        const ClassifierDef* c = findClassifier(QString::fromLatin1(dataSet));
        if (QLatin1String(dataSet) == QLatin1String("dstOKATO"))
            return Item{c->caption, dataSet, [] {
                            if (!DM().prepareClassifier(QStringLiteral("dstOKATO"))) return;
                            double id = 0;
                            forms::cardEntries().showCard(forms::entry::Okato, id, false);
                        }, forms::entry::Okato};
        return Item{c->caption, dataSet, [c] {
                        double id = 0;
                        forms::cardEntries().showGuide(forms::entry::ClassifierEditor, id,
                                                       DM().dataSource(QString::fromLatin1(c->dataSet)),
                                                       QString::fromUtf8(c->caption), false);
                    }, forms::entry::ClassifierEditor};
    };
    const std::vector<Item> guideItems = {
        classifier("dstActivity_Type"), classifier("dstOKONX"), classifier("dstOKOPF"), classifier("dstOKOGU"),
        kSeparator,
        classifier("dstLand_Type"), classifier("dstLand_Category"), classifier("dstLand_Group"),
        classifier("dstObject_Type"), classifier("dstUnit_Type"),
        entryItem("Преобразование единиц измерения", "itUnitConversion", forms::entry::UnitConversion),
        classifier("dstPermitted_Use_Type"),
        kSeparator, classifier("dstDoc_Type"), kSeparator,
        classifier("dstCharge_Type"), classifier("dstRestriction_Type"), classifier("dstRight_Type"),
        classifier("dstRegistration_Type"), kSeparator,
        entryItem("Адресный план", "itAddressPlan", forms::entry::AddressPlan), classifier("dstOKATO"),
        classifier("dstCountry"), kSeparator,
        entryItem("Сельские поселения", "itSettle", forms::entry::Settle),
        entryItem("Колхозы", "itKolkhoz", forms::entry::Kolkhoz),
    };
    for (const Item& i : guideItems) addItem(guides, i);

    QAction* reports = menuBar()->addAction(QStringLiteral("Отчеты"));
    reports->setObjectName(QStringLiteral("itReport"));
    connect(reports, &QAction::triggered, this, [] { ui::guarded([] { reports::ShowReport(); }); });
    QAction* options = menuBar()->addAction(QStringLiteral("Настройки"));
    options->setObjectName(QStringLiteral("itOptions"));
    connect(options, &QAction::triggered, this, [] { ui::guarded([] { ShowOptions(); }); });

    QMenu* admin = menuBar()->addMenu(QStringLiteral("Администрирование"));
    mAdminRole = addItem(admin, {"Администрирование ролей и пользователей", "mAdminRole", [] { ShowAdminRole(0, 0); }});
    Log_file = addItem(admin, {"Log-файл", "Log_file", [] { ShowLogData(0); }});
    mCalls = addItem(admin, {"Подтверждение запроса на изменение статуса", "mCalls", [] { ShowCalls(); }});
    for (QAction* a : {mAdminRole, Log_file, mCalls}) a->setVisible(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
    addItem(help, {"Помощь", "itHelp", [] { programHelp().showTopic(QStringLiteral("Common")); }});
}

TfMain::AdminItems TfMain::adminItemsFor(const QString& dbRole, const QString& dbUser, const QString& adminAccount)
{
    const QString role = dbRole.trimmed();
    AdminItems items;
    if (role == QLatin1String("RDB$ANALYST") || role == QLatin1String("RDB$ADMIN")
        || (role.isEmpty() && dbUser.trimmed() == adminAccount)) {
        items.adminRole = items.calls = true;
    } else if (role == QLatin1String("RDB$CONTROLLER")) {
        items.calls = true;
    }
    return items;
}

void TfMain::showForLogin()
{
    const Session& s = session();
    const AdminItems items = adminItemsFor(s.state.CurDBRole, s.state.CurDBUser, s.installation.adminAccountName);
    mAdminRole->setVisible(items.adminRole);
    mCalls->setVisible(items.calls);
    if (CheckAccess(QStringLiteral("T_LOG_L"), Insert)) Log_file->setVisible(true);
    panels_[0]->setText(QStringLiteral("Пользователь ") + s.state.CurLogin);
    panels_[1]->setText(QStringLiteral("Роль ") + s.state.CurRoleName);
    setWorkingDateText(s.work.WorkingDate.toString(QStringLiteral("dd.MM.yyyy")));
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    show();
}

void TfMain::setWorkingDateText(const QString& text)
{
    panels_[3]->setText(text);
}

QString TfMain::panelText(int panel) const
{
    return panels_.at(static_cast<size_t>(panel))->text();
}

QAction* TfMain::item(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void TfMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        programHelp().showTopic(QStringLiteral("Common"));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closed();
}

TfMain& fMain()
{
    static TfMain* form = new TfMain;
    return *form;
}

} // namespace land::core
