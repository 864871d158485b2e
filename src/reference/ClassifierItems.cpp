/*
 * Opens a classifier's guide by its dataset name, as an editor or as a picker: both entry points
 * look up the definition, call prepareClassifier and only then openClassifier, which chooses the
 * tree or the flat guide.
 */
#include "ClassifierItems.h"

#include "Uni_Simple_Guide_Form.h"
#include "Uni_Tree_Guide_Form.h"
#include "core/Uni_DM.h"
#include "platform/db/DbError.h"

namespace land::reference {
namespace {

const core::ClassifierDef& classifier(const QString& dataSetName)
{
    // An unknown name throws, so the callers can use the returned reference without a check.
    const core::ClassifierDef* c = core::findClassifier(dataSetName);
    if (!c) throw db::DbError(QStringLiteral("Неизвестный классификатор %1").arg(dataSetName));
    return *c;
}

// The guide on a classifier whose statements are installed.
int openClassifier(const core::ClassifierDef& def, double& ID, const QString& caption, bool pick)
{
    const core::ClassifierDef* c = &def;
    const QString name = QString::fromLatin1(c->dataSet);
    // 2 is the cancel result, so a picker's caller sees no choice and ID stays as it was.
    if (name == QLatin1String("dstOKATO")) return 2;
    ui::DataSource* source = core::DM().dataSource(name);
    if (c->tree) return ShowTreeGuide(ID, source, caption, QString::fromLatin1(c->table), pick);
    return ShowSimpleGuide(ID, source, caption, pick);
}

} // namespace

bool OpenClassifierEditor(const QString& dataSetName)
{
    const core::ClassifierDef& c = classifier(dataSetName);
    if (!core::DM().prepareClassifier(dataSetName)) return false;
    // 0 means no row to start on: showGuide looks up only an ID above 0.
    double id = 0;
    openClassifier(c, id, QString::fromUtf8(c.caption), false);
    return true;
}

int PickClassifier(const QString& dataSetName, double& ID, const QString& caption)
{
    const core::ClassifierDef& c = classifier(dataSetName);
    if (!core::DM().prepareClassifier(dataSetName)) return 2;
    return openClassifier(c, ID, caption, true);
}

} // namespace land::reference
