/*
 * Searches T_ADDRESS_PLAN by region, district, settlement and street names and moves the
 * address-plan form to the chosen row. The deepest filled field decides what kind of row is found;
 * partsFor picks the join shapes that can hold such rows, partSql writes one select for each, and
 * addressSearchStatement unites them. The dialog runs the statement through its one dataset IBQ1_,
 * which also feeds the grid, so a search closes it, builds the statement, then opens it. The
 * chosen ID leaves through chosen_: goToHit stores it and ends the dialog, and showSearch passes
 * it on once exec() has returned.
 */
#include "Uni_Find_Address_Plan.h"

#include "GuideSearch.h"
#include "Uni_Address_Plan.h"
#include "core/Session.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <vector>

namespace land::reference {
namespace {

TfFindAddressPlan* g_form = nullptr;

// The type abbreviation of a region that is itself a city.
const QString kCityType = QStringLiteral("г");

// The values index kPattern, so both lists must keep the same order: FSettle is 2 and kPattern[2]
// is pSettle.
enum Field { FRegion, FRaion, FSettle, FStreet };
const char* const kPattern[] = {"pRegion", "pRaion", "pSettle", "pStreet"};

// The shapes a hit can have in the tree. S1 to S3 find streets: under a settlement of a district,
// under a settlement of a region, directly under a city-region. T1 to T3 find settlements: under a
// district, under a region, or a city-region taken as one.
enum class PartKind { S1, S2, S3, T1, T2, T3, District, Region };

// A name that must match a field: the alias of the row whose NAME is tested.
struct Match {
    // An alias from the part's own from clause: a is the found row; s, d and r are its settlement,
    // district and region. A part may use only what it joins; S2, for one, has no d.
    char alias;
    // The search field whose pattern is tested. It may differ from the alias's level: {'r',
    // FSettle} tests a region's name against the settlement field.
    Field field;
};

struct Part {
    PartKind kind;
    std::vector<Match> matches;
    bool cityAsSettlement = false; // S3: the city-region's name in the settlement column
};

QString nameCondition(const Match& m)
{
    // Both sides go through upper(), so the comparison ignores case. The escape clause lets a
    // pattern hold a literal % or _ as \% or \_.
    return QStringLiteral("upper(%1.NAME) like upper(cast(:%2 as varchar(1000))) escape '\\'")
        .arg(QString(QLatin1Char(m.alias)), QString::fromLatin1(kPattern[m.field]));
}

// Fills a name column for which a part has no ancestor. The cast gives it a character type, as the
// columns of united selects must have compatible types.
const char* const kEmpty = "cast('' as varchar(200))";

// Writes one part with a fixed column list, since union needs the same columns in the same order.
// NAME1 to NAME3 count upwards from the found row, so their meaning shifts with it: NAME1 is the
// settlement of a street, the district of a settlement, the region of a district.
// BuildAddressResultColumns relies on this.
QString partSql(const Part& p)
{
    QString n1 = QString::fromLatin1(kEmpty), n2 = n1, n3 = n1;
    QString from, where;
    Field own = FStreet;
    switch (p.kind) {
    case PartKind::S1:
        from = QStringLiteral("T_ADDRESS_PLAN a join T_ADDRESS_PLAN s on s.ID = a.PARENT_ID and s.LEVEL = 3 "
                              "join T_ADDRESS_PLAN d on d.ID = s.PARENT_ID and d.LEVEL = 2 "
                              "join T_ADDRESS_PLAN r on r.ID = d.PARENT_ID");
        where = QStringLiteral("a.LEVEL = 4");
        n1 = QStringLiteral("s.NAME"), n2 = QStringLiteral("d.NAME"), n3 = QStringLiteral("r.NAME");
        break;
    // Differs from S1 in the settlement's parent: a region here, a district there. A settlement
    // has one parent, so no street comes from both parts. NAME2, the district, keeps the filler.
    case PartKind::S2:
        from = QStringLiteral("T_ADDRESS_PLAN a join T_ADDRESS_PLAN s on s.ID = a.PARENT_ID and s.LEVEL = 3 "
                              "join T_ADDRESS_PLAN r on r.ID = s.PARENT_ID and r.LEVEL = 1");
        where = QStringLiteral("a.LEVEL = 4");
        n1 = QStringLiteral("s.NAME"), n3 = QStringLiteral("r.NAME");
        break;
    // The street hangs directly on the region, and pCity keeps only regions of the city type. The
    // region's name goes into one column: NAME1 when cityAsSettlement is set, otherwise NAME3.
    case PartKind::S3:
        from = QStringLiteral("T_ADDRESS_PLAN a join T_ADDRESS_PLAN r on r.ID = a.PARENT_ID and r.LEVEL = 1");
        where = QStringLiteral("a.LEVEL = 4 and r.ADDRESS_TYPE = :pCity");
        (p.cityAsSettlement ? n1 : n3) = QStringLiteral("r.NAME");
        break;
    case PartKind::T1:
        from = QStringLiteral("T_ADDRESS_PLAN a join T_ADDRESS_PLAN d on d.ID = a.PARENT_ID and d.LEVEL = 2 "
                              "join T_ADDRESS_PLAN r on r.ID = d.PARENT_ID");
        where = QStringLiteral("a.LEVEL = 3");
        own = FSettle;
        n1 = QStringLiteral("d.NAME"), n2 = QStringLiteral("r.NAME");
        break;
    case PartKind::T2:
        from = QStringLiteral("T_ADDRESS_PLAN a join T_ADDRESS_PLAN r on r.ID = a.PARENT_ID and r.LEVEL = 1");
        where = QStringLiteral("a.LEVEL = 3");
        own = FSettle;
        // There is no district, so NAME1 keeps the filler and the region stays in NAME2, where T1
        // has it too.
        n2 = QStringLiteral("r.NAME");
        break;
    case PartKind::T3: // a city-region, listed as a settlement
        from = QStringLiteral("T_ADDRESS_PLAN a");
        where = QStringLiteral("a.LEVEL = 1 and a.ADDRESS_TYPE = :pCity");
        // The found row is a region, yet its name is tested against the settlement field.
        own = FSettle;
        break;
    case PartKind::District:
        from = QStringLiteral("T_ADDRESS_PLAN a join T_ADDRESS_PLAN r on r.ID = a.PARENT_ID");
        where = QStringLiteral("a.LEVEL = 2");
        own = FRaion;
        n1 = QStringLiteral("r.NAME");
        break;
    case PartKind::Region:
        from = QStringLiteral("T_ADDRESS_PLAN a");
        where = QStringLiteral("a.LEVEL = 1");
        own = FRegion;
        break;
    }
    where += QStringLiteral(" and ") + nameCondition({'a', own});
    // The test of the own field above is in every part; these add tests of the ancestors or, for
    // T3, a second test of the same row.
    for (const Match& m : p.matches) where += QStringLiteral(" and ") + nameCondition(m);
    return QStringLiteral("select a.ID, a.NAME, a.ADDRESS_TYPE, %1 as NAME1, %2 as NAME2, %3 as NAME3 from %4 where %5")
        .arg(n1, n2, n3, from, where);
}

// The parts united for each combination of filled fields, and what their names must match
// beyond the found row's own field.
std::vector<Part> partsFor(const AddressSearchFilled& f)
{
    using K = PartKind;
    const bool R = f.region, D = f.raion, S = f.settlement;
    std::vector<Part> parts;
    // Street is tested first because the deepest filled field sets the level of the hits. Region
    // and street filled give S1 and S2, both with r matched to the region field; withCity is then
    // false and S3 is left out.
    if (f.street) {
        std::vector<Match> s1, s2, s3;
        // No settlement row stands between a city-region and its streets, so S3 tests the region's
        // own name against the settlement field.
        if (S) s1.push_back({'s', FSettle}), s2.push_back({'s', FSettle}), s3.push_back({'r', FSettle});
        if (D) s1.push_back({'d', FRaion});
        if (R) s1.push_back({'r', FRegion}), s2.push_back({'r', FRegion});
        parts.push_back({K::S1, s1});
        parts.push_back({K::S2, s2});
        // Streets of a city-region, unless only the region or only the district narrows the search.
        const bool withCity = !((R || D) && !S && !(R && D));
        // Settlement and street filled: R and D are both false, so the flag is true and the city
        // appears in the settlement column. With the region filled as well, R differs from D and
        // the city appears in the region column.
        if (withCity) parts.push_back({K::S3, s3, S && (R == D)});
        return parts;
    }
    if (S) {
        std::vector<Match> t1, t2, t3;
        if (D) t1.push_back({'d', FRaion});
        if (R) t1.push_back({'r', FRegion}), t2.push_back({'r', FRegion});
        // With region and settlement filled, the single name of a city-region must fit both
        // patterns. With the settlement alone, R equals D and no second test is added.
        if (R != D) t3.push_back({'a', R ? FRegion : FRaion}); // with both, the settlement field alone
        parts.push_back({K::T1, t1});
        parts.push_back({K::T2, t2});
        parts.push_back({K::T3, t3});
        return parts;
    }
    if (D) {
        std::vector<Match> d;
        if (R) d.push_back({'r', FRegion});
        parts.push_back({K::District, d});
        return parts;
    }
    // With nothing filled the list stays empty and addressSearchStatement returns an empty string;
    // bSearchClick stops before that point.
    if (R) parts.push_back({K::Region, {}});
    return parts;
}

} // namespace

// Works from the flags alone, so equal flags give equal statements. The typed texts are bound
// later as parameters by BuildAddressSearchSQL.
QString addressSearchStatement(const AddressSearchFilled& filled)
{
    QStringList selects;
    for (const Part& p : partsFor(filled)) selects << partSql(p);
    return selects.join(QStringLiteral(" union "));
}

TfFindAddressPlan::TfFindAddressPlan(QWidget* parent)
    : ui::ModalForm(parent),
      IBQ1_(std::make_unique<db::DataSet>(core::session().transaction(), QStringLiteral("IBQ1")))
{
    setObjectName(QStringLiteral("fFindAddressPlan"));
    setWindowTitle(QStringLiteral("Поиск по адресному плану"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    dsResult_ = new ui::DataSource(IBQ1_.get(), this);
    layoutForm();
    connect(bSearch, &QPushButton::clicked, this, [this] { ui::guarded([this] { bSearchClick(); }); });
    connect(bClear, &QPushButton::clicked, this, [this] { bClearClick(); });
    connect(bExit, &QPushButton::clicked, this, [this] { bExitClick(); });
    connect(bGo, &QPushButton::clicked, this, [this] { ui::guarded([this] { goToHit(); }); });
    connect(grResult, &QAbstractItemView::doubleClicked, this, [this] { ui::guarded([this] { goToHit(); }); });
    closeQuery = [this](int) {
        IBQ1_->close();
        return true;
    };
    keyPreview = [this](QKeyEvent* e) {
        // The modifiers are compared exactly, so Ctrl+Shift+F does not start a search.
        if (e->key() != Qt::Key_F || e->modifiers() != Qt::ControlModifier) return false;
        QWidget* focus = QApplication::focusWidget();
        if (focus != edRegion && focus != edRaion && focus != edSettle && focus != edStreet) return false;
        bSearchClick();
        return true;
    };
}

TfFindAddressPlan::~TfFindAddressPlan() = default;

void TfFindAddressPlan::layoutForm()
{
    auto* main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("Заполните поле(часть поля)/несколько полей поиска"), this));
    auto* fields = new QGridLayout;
    auto field = [this, fields](int row, const char* label, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(200);
        fields->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        fields->addWidget(edit, row, 1);
        return edit;
    };
    edRegion = field(0, "Регион", "edRegion");
    edRaion = field(1, "Район", "edRaion");
    edSettle = field(2, "Город/Насел.пункт", "edSettle");
    edStreet = field(3, "Улица", "edStreet");
    bClear = new QPushButton(this);
    bClear->setObjectName(QStringLiteral("bClear"));
    bClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    bClear->setToolTip(QStringLiteral("Очистить поля поиска"));
    // Push buttons in a QDialog are auto-default, and Enter in a search field would press one of
    // them. The other three buttons switch this off as well.
    bClear->setAutoDefault(false);
    fields->addWidget(bClear, 0, 2);
    main->addLayout(fields);

    grResult = new ui::DbGrid(this);
    grResult->setObjectName(QStringLiteral("grResult"));
    grResult->setReadOnly(true);
    grResult->bind(dsResult_);
    main->addWidget(grResult, 1);

    auto* buttons = new QHBoxLayout;
    bSearch = new QPushButton(QStringLiteral("Искать"), this);
    bSearch->setObjectName(QStringLiteral("bSearch"));
    bSearch->setAutoDefault(false);
    bGo = new QPushButton(QStringLiteral("Переход в Адр. план"), this);
    bGo->setObjectName(QStringLiteral("bGo"));
    bGo->setAutoDefault(false);
    // Stays hidden until bSearchClick has a non-empty result to jump from.
    bGo->hide();
    bExit = new QPushButton(QStringLiteral("Выход"), this);
    bExit->setObjectName(QStringLiteral("bExit"));
    bExit->setAutoDefault(false);
    buttons->addWidget(bSearch);
    buttons->addWidget(bGo);
    buttons->addStretch();
    buttons->addWidget(bExit);
    main->addLayout(buttons);
    resize(640, 460);
}

AddressSearchFilled TfFindAddressPlan::filled() const
{
    AddressSearchFilled f;
    f.region = !edRegion->text().isEmpty();
    f.raion = !edRaion->text().isEmpty();
    f.settlement = !edSettle->text().isEmpty();
    f.street = !edStreet->text().isEmpty();
    return f;
}

int TfFindAddressPlan::CountFilledSearchFields() const { return filled().count(); }

void TfFindAddressPlan::BuildAddressSearchSQL(int count, int level)
{
    const AddressSearchFilled f = filled();
    // The statement is built from the edits as they are now, so the figures the caller took
    // earlier must still agree with them.
    if (count != f.count() || level != f.level()) throw db::DbError(QStringLiteral("Поля поиска изменились"));
    db::DataSet& q = *IBQ1_;
    q.setSelectSql(addressSearchStatement(f));
    // All five parameters are set on each search, though a statement may name fewer: a region
    // alone uses just pRegion. The names must match kPattern and the :pCity in partSql.
    q.setParam(QStringLiteral("pRegion"), containsPattern(edRegion->text().trimmed()));
    q.setParam(QStringLiteral("pRaion"), containsPattern(edRaion->text().trimmed()));
    q.setParam(QStringLiteral("pSettle"), containsPattern(edSettle->text().trimmed()));
    q.setParam(QStringLiteral("pStreet"), containsPattern(edStreet->text().trimmed()));
    q.setParam(QStringLiteral("pCity"), kCityType);
}

void TfFindAddressPlan::BuildAddressResultColumns(int count)
{
    std::vector<ui::GridColumn> columns;
    auto add = [&columns](const char* field, const char* title, int width) {
        ui::GridColumn c;
        c.field = QString::fromLatin1(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        columns.push_back(std::move(c));
    };
    // Titles run from the region down while the aliases count up from the hit, so a street reads
    // its region from NAME3, its district from NAME2 and its settlement from NAME1.
    switch (filled().level()) {
    case 1: add("NAME", "Регион/Область", 120); break;
    case 2:
        add("NAME1", "Регион/Область", 120);
        add("NAME", "Район", 120);
        break;
    case 3:
        add("NAME2", "Регион/Область", 120);
        add("NAME1", "Район", 120);
        add("NAME", "Город", 120);
        // A count of 3 at this level means region, district and settlement are all filled, and the
        // type column is left out. With one or two fields filled it is shown.
        if (count != 3) add("ADDRESS_TYPE", " ", 25);
        break;
    case 4:
        add("NAME3", "Регион/Область", 120);
        add("NAME2", "Район", 120);
        add("NAME1", "Город", 120);
        add("NAME", "Улица", 120);
        add("ADDRESS_TYPE", " ", 25);
        break;
    default: break;
    }
    grResult->setColumns(std::move(columns));
}

void TfFindAddressPlan::bSearchClick()
{
    const int count = CountFilledSearchFields();
    if (count == 0) {
        ui::ShowInfo(QStringLiteral("Заполните хотя бы одно поле!"));
        return;
    }
    // Held back until the busy scope below has ended, so that the message box opens with the
    // buttons already enabled again.
    QString message;
    {
        ui::BusyScope busy(this);
        bSearch->setText(QStringLiteral("Идет поиск...ждите"));
        bExit->setEnabled(false);
        bClear->setEnabled(false);
        try {
            IBQ1_->close();
            BuildAddressSearchSQL(count, filled().level());
            IBQ1_->open();
            bSearch->setText(QStringLiteral("Искать"));
            if (IBQ1_->isEmpty()) {
                IBQ1_->close();
                bGo->hide();
                message = QStringLiteral("Ничего не найдено.");
            } else {
                BuildAddressResultColumns(count);
                bGo->show();
            }
        } catch (const std::exception&) {
            bSearch->setText(QStringLiteral("Поиск"));
            bGo->hide();
            IBQ1_->close();
            message = QStringLiteral("Поиск завершен");
        }
        // Reached after hits, after an empty result and after a caught exception alike, so the two
        // buttons do not stay disabled.
        bExit->setEnabled(true);
        bClear->setEnabled(true);
    }
    if (!message.isEmpty()) ui::ShowInfo(message);
}

void TfFindAddressPlan::bClearClick()
{
    for (QLineEdit* e : {edRegion, edRaion, edSettle, edStreet}) e->clear();
}

void TfFindAddressPlan::bExitClick()
{
    IBQ1_->close();
    done(QDialog::Rejected);
}

// Serves both bGo and a double click in the grid. With no open result, no rows, or a null or zero
// ID it returns and the dialog stays open.
void TfFindAddressPlan::goToHit()
{
    db::DataSet& q = *IBQ1_;
    if (!q.active() || q.isEmpty()) return;
    const QVariant id = q.field(QStringLiteral("ID")).value();
    const qint64 hit = id.isNull() ? 0 : id.toLongLong();
    if (hit == 0) return;
    // Set before done(), because showSearch reads it as soon as exec() returns. The ID was read
    // before q.close(), while the current row still existed.
    chosen_ = hit;
    q.close();
    done(QDialog::Accepted);
}

void TfFindAddressPlan::showSearch()
{
    // A second call while the dialog is up would wipe the fields and the result in use.
    if (isVisible()) return;
    bClearClick();
    IBQ1_->close();
    grResult->setColumns({});
    bGo->hide();
    bSearch->setText(QStringLiteral("Искать"));
    // 0 means that nothing was chosen, so leaving through bExit does not move the address plan.
    chosen_ = 0;
    exec();
    IBQ1_->close();
    if (chosen_ != 0) {
        // LocateAddressPlan takes a double by reference, hence the local copy; a double holds
        // whole numbers exactly up to 2^53. The call waits until the modal dialog has ended, so
        // that the address-plan grid can take the focus.
        double id = static_cast<double>(chosen_);
        chosen_ = 0;
        LocateAddressPlan(id);
    }
}

// The first call builds the form and later calls reuse it. The constructor takes the session's
// transaction and creates widgets, so the session and the QApplication must exist by then.
TfFindAddressPlan& fFindAddressPlan()
{
    if (!g_form) g_form = new TfFindAddressPlan;
    return *g_form;
}

} // namespace land::reference
