/*
 * Connects the card entry registry to this subsystem's Show functions, so that callers reach a
 * card by its entry name. Each lambda unpacks the general details list into the arguments its card
 * takes.
 */
#include "SubjectsEntries.h"

#include "Uni_Doc.h"
#include "Uni_Doc_Resolution.h"
#include "Uni_Enterprise.h"
#include "Uni_Find2.h"
#include "Uni_Person.h"
#include "Uni_Right.h"
#include "forms/CardEntries.h"

namespace land::subjects {

void registerEntries()
{
    forms::CardEntries& entries = forms::cardEntries();
    entries.registerCard(forms::entry::Person, [](double& id, bool showOK, const QList<double>& details) {
        // value() gives 0 for a position the list lacks, so callers may pass fewer details: {12}
        // reaches ShowEnterprise as 12, 0, 0.
        return ShowPerson(id, showOK, details.value(0), details.value(1));
    });
    entries.registerCard(forms::entry::Enterprise, [](double& id, bool showOK, const QList<double>& details) {
        return ShowEnterprise(id, showOK, details.value(0), details.value(1), details.value(2));
    });
    // Document cards take no details, so a list passed to this entry is ignored.
    entries.registerCard(forms::entry::Doc,
                         [](double& id, bool showOK, const QList<double>&) { return ShowDoc(id, showOK); });
    entries.registerCard(forms::entry::DocResolution,
                         [](double& id, bool showOK, const QList<double>&) { return ShowDocResolution(id, showOK); });
    entries.registerCard(forms::entry::Right, [](double& id, bool showOK, const QList<double>& details) {
        return ShowRight(id, showOK, details.value(0), details.value(1), details.value(2));
    });
    entries.registerSearch([](db::DataSet& list, const QString& suffix, std::function<void(double)> found) {
        ShowFormFind(list, suffix, std::move(found));
    });
}

} // namespace land::subjects
