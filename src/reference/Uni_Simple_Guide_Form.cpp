/*
 * Shows whichever flat list a caller passes in one shared form, and can narrow the persons or
 * enterprise list to a single record. ShowSimpleGuide leads through showList to the base class's
 * showGuide, while the overrides here adapt binding, column width and closing. A narrowing swaps
 * the list's select text, and afterClosed puts the saved text back.
 */
#include "Uni_Simple_Guide_Form.h"

#include "core/Session.h"
#include "core/Uni_DM.h"
#include "platform/db/DataSet.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/DbGrid.h"
#include "platform/ui/DbNavigator.h"
#include "platform/ui/Messages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <cmath>

namespace land::reference {
namespace {

TfSimple_Guide_Form* g_form = nullptr;

bool isList(const db::DataSet& ds, const char* name)
{
    return ds.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

TfSimple_Guide_Form::TfSimple_Guide_Form(ui::HelpProvider* help, QWidget* parent) : GuideForm(GuideKind::Flat, parent)
{
    setObjectName(QStringLiteral("fSimple_Guide_Form"));
    setWindowTitle(QStringLiteral("Форма простого справочника"));
    bFind2 = new QPushButton(QStringLiteral("Расширенный поиск"), this);
    bFind2->setObjectName(QStringLiteral("bFind2"));
    // Without this, Enter in a dialog could press the search button.
    bFind2->setAutoDefault(false);
    bFind2->hide();
    searchRow->addWidget(bFind2);
    connect(bFind2, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            if (extendedSearch && list()) extendedSearch(*list());
        });
    });
    if (help) setHelp(help, QStringLiteral("About_Guides"));
}

void TfSimple_Guide_Form::bindList(ui::DataSource* source)
{
    gr->bind(source);
    DBNavigator->bind(source);
    const db::DataSet* ds = source->dataSet();
    // Decided again at each binding, because the same form serves different lists.
    bFind2->setVisible(extendedSearch && (isList(*ds, "dstPerson") || isList(*ds, "dstEnterprise")));
}

int TfSimple_Guide_Form::pixelsPerCharacter(const ui::DataSource* source) const
{
    // The permitted-use names are long: their columns get twice the room.
    return source && source->objectName().compare(QLatin1String("dsPermitted_Use_Type"), Qt::CaseInsensitive) == 0 ? 24 : 12;
}

int TfSimple_Guide_Form::showList(double& ID, ui::DataSource* dataSource, const QString& caption, bool showOK)
{
    return showGuide(ID, dataSource, caption, showOK);
}

void TfSimple_Guide_Form::filterTo(const QString& dataSetName, double ID)
{
    db::DataSet* ds = core::DM().dataSet(dataSetName);
    if (!ds) return;
    ui::WaitCursor wait;
    ds->close();
    // The select is saved on the first narrowing only. Narrowing the same list to 5 and then to 9
    // builds both from the saved text, so the conditions do not pile up.
    if (narrowed_ != ds) {
        narrowed_ = ds;
        narrowedSelect_ = ds->selectSql();
    }
    ds->setSelectSql(selectWithCondition(narrowedSelect_, QStringLiteral("ID = :pID")));
    // The added condition brings in :pID, so the value is set after the new text and before the
    // open.
    ds->setParam(QStringLiteral("pID"), QVariant::fromValue<qint64>(std::llround(ID)));
    ds->setParam(QStringLiteral("pDate"), core::session().work.WorkingDate);
    ds->open();
}

void TfSimple_Guide_Form::afterClosed()
{
    // Empty when nothing was narrowed, and also when the data set has been destroyed, since
    // QPointer clears itself.
    if (!narrowed_) return;
    narrowed_->close();
    narrowed_->setSelectSql(narrowedSelect_);
    // Forgetting the list makes the next filterTo save its select afresh.
    narrowed_ = nullptr;
    narrowedSelect_.clear();
}

TfSimple_Guide_Form& fSimple_Guide_Form()
{
    if (!g_form) g_form = new TfSimple_Guide_Form;
    return *g_form;
}

void createSimpleGuideForm(ui::HelpProvider& help)
{
    // An existing form is kept as it is, so the help is attached only if this runs before
    // fSimple_Guide_Form() is first called.
    if (!g_form) g_form = new TfSimple_Guide_Form(&help);
}

int ShowSimpleGuide(double& ID, ui::DataSource* DataSource, const QString& Caption, bool ShowOK)
{
    return fSimple_Guide_Form().showList(ID, DataSource, Caption, ShowOK);
}

void FilterPersonGuide(double ID)
{
    fSimple_Guide_Form().filterTo(QStringLiteral("dstPerson"), ID);
}

void FilterEnterpriseGuide(double ID)
{
    fSimple_Guide_Form().filterTo(QStringLiteral("dstEnterprise"), ID);
}

} // namespace land::reference
