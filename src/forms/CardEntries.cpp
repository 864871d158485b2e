/*
 * Keeps entry functions by name in two hash maps, with a single slot for the search, and runs them
 * on request, handing their result back to the caller. Each registration or removal ends in the
 * changed signal, after the map is already updated.
 */
#include "CardEntries.h"

namespace land::forms {

void CardEntries::registerCard(const QString& name, CardEntry entry)
{
    cards_.insert(name, std::move(entry));
    emit changed(name);
}

void CardEntries::registerGuide(const QString& name, GuideEntry entry)
{
    guides_.insert(name, std::move(entry));
    emit changed(name);
}

void CardEntries::registerSearch(SearchEntry entry)
{
    search_ = std::move(entry);
    emit changed(QStringLiteral("ShowFormFind"));
}

void CardEntries::unregister(const QString& name)
{
    // The name may be in either map or in neither; the search entry is not touched.
    cards_.remove(name);
    guides_.remove(name);
    emit changed(name);
}

bool CardEntries::has(const QString& name) const { return cards_.contains(name) || guides_.contains(name); }

bool CardEntries::showCard(const QString& name, double& id, bool showOK, const QList<double>& details) const
{
    const auto it = cards_.constFind(name);
    // A name registered with an empty function still makes has() true, but is answered here like a
    // missing one.
    if (it == cards_.constEnd() || !*it) return false;
    // A copy: the entry may register or unregister others while it runs.
    const CardEntry entry = *it;
    return entry(id, showOK, details);
}

int CardEntries::showGuide(const QString& name, double& id, ui::DataSource* list, const QString& caption,
                           bool showOK, const QString& tableName) const
{
    const auto it = guides_.constFind(name);
    if (it == guides_.constEnd() || !*it) return 0;
    const GuideEntry entry = *it;
    return entry(id, list, caption, tableName, showOK);
}

void CardEntries::showSearch(db::DataSet& list, const QString& captionSuffix, std::function<void(double id)> found) const
{
    if (!search_) return;
    const SearchEntry entry = search_;
    entry(list, captionSuffix, std::move(found));
}

CardEntries& cardEntries()
{
    // Created at the first call and not deleted, so it outlives static objects destroyed at exit.
    static CardEntries* registry = new CardEntries;
    return *registry;
}

} // namespace land::forms
