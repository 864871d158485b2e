/*
 * Fills the shared card entry registry with small lambdas that adapt each form's own function to
 * the registry's two callback shapes, one for guides and one for cards. A lambda drops the
 * arguments its form does not take and, where the form's result means something else, converts it.
 */
#include "ReferenceEntries.h"

#include "ClassifierItems.h"
#include "Uni_Address_Plan.h"
#include "Uni_Kolkhoz.h"
#include "Uni_OKATO.h"
#include "Uni_Settle.h"
#include "Uni_Simple_Guide_Form.h"
#include "Uni_Tree_Guide_Form.h"
#include "Uni_Unit.h"
#include "forms/CardEntries.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataSource.h"

namespace land::reference {

void registerEntries()
{
    namespace entry = forms::entry;
    forms::CardEntries& entries = forms::cardEntries();
    entries.registerGuide(entry::SimpleGuide, [](double& id, ui::DataSource* list, const QString& caption,
                                                 const QString&, bool showOK) {
        return ShowSimpleGuide(id, list, caption, showOK);
    });
    entries.registerGuide(entry::TreeGuide, [](double& id, ui::DataSource* list, const QString& caption,
                                               const QString& tableName, bool showOK) {
        return ShowTreeGuide(id, list, caption, tableName, showOK);
    });
    // The editor has no OK button: 2 once shown, 0 when the role may not read the classifier.
    entries.registerGuide(entry::ClassifierEditor, [](double&, ui::DataSource* list, const QString&, const QString&,
                                                      bool) {
        // A missing list gives the same 0 as a refused editor. The classifier is chosen by the
        // dataset's name, not by its contents.
        if (!list || !list->dataSet()) return 0;
        return OpenClassifierEditor(list->dataSet()->name()) ? 2 : 0;
    });
    entries.registerCard(entry::Okato, [](double& id, bool showOK, const QList<double>&) { return ShowOKATO(id, showOK); });
    entries.registerCard(entry::AddressPlan,
                         [](double& id, bool showOK, const QList<double>&) { return ShowAddressPlan(id, showOK); });
    // The comparison with 1 matters: a result of -1, which LocalGuideForm::showList gives when the
    // form is not shown, would otherwise convert to true.
    entries.registerCard(entry::Settle,
                         [](double& id, bool showOK, const QList<double>&) { return ShowSettle(id, showOK) == 1; });
    entries.registerCard(entry::Kolkhoz,
                         [](double& id, bool showOK, const QList<double>&) { return ShowKolkhoz(id, showOK) == 1; });
    // This form takes no ID and no OK flag, so the caller's id stays as it was.
    entries.registerCard(entry::UnitConversion, [](double&, bool, const QList<double>&) { return ShowUnitConversion(); });
}

} // namespace land::reference
