#include "SubjectsEntries.h"

#include "Uni_Doc.h"
#include "Uni_Doc_Resolution.h"
#include "Uni_Find2.h"
#include "Uni_Person.h"
#include "forms/CardEntries.h"

namespace land::subjects {

void registerEntries()
{
    forms::CardEntries& entries = forms::cardEntries();
    entries.registerCard(forms::entry::Person, [](double& id, bool showOK, const QList<double>& details) {
        return ShowPerson(id, showOK, details.value(0), details.value(1));
    });
    entries.registerCard(forms::entry::Doc,
                         [](double& id, bool showOK, const QList<double>&) { return ShowDoc(id, showOK); });
    entries.registerCard(forms::entry::DocResolution,
                         [](double& id, bool showOK, const QList<double>&) { return ShowDocResolution(id, showOK); });
    entries.registerSearch([](db::DataSet& list, const QString& suffix, std::function<void(double)> found) {
        ShowFormFind(list, suffix, std::move(found));
    });
    // Until the cards ask the registry themselves.
    fDoc().setPersonPicker([](double& id, bool ok, double doc, double address) { return ShowPerson(id, ok, doc, address); });
    fDoc().setExtendedSearch([](TfDoc& c) {
        ShowFormFind(c.dstDoc(), QStringLiteral(": Документы"), [&c](double id) { c.ShowFoundDoc(id); });
    });
    fPerson().setExtendedSearch([](TfPerson& c) {
        ShowFormFind(c.dstPerson(), QStringLiteral(": Физическое лицо"), [&c](double id) { c.ShowFoundPerson(id); });
    });
    fDoc_Resolution().setExtendedSearch([](TfDoc_Resolution& c) {
        ShowFormFind(c.dstDoc_Resolution(), QStringLiteral(": Документы-основания"),
                     [&c](double id) { c.ShowFoundDocResolution(id); });
    });
}

} // namespace land::subjects
