/*
 * Keeps one process-wide list of save callbacks, each dropped once its owner is destroyed.
 */
#include "PendingEdits.h"

#include <QPointer>
#include <vector>

namespace land::core {
namespace {

struct Entry {
    QPointer<QObject> owner;
    std::function<bool()> saveOrOffer;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

void registerPendingEdits(QObject* owner, std::function<bool()> saveOrOffer)
{
    entries().push_back({owner, std::move(saveOrOffer)});
}

bool offerPendingEdits()
{
    auto& list = entries();
    std::erase_if(list, [](const Entry& e) { return e.owner.isNull(); });
    bool goOn = true;
    // Walks a copy because a callback may register another entry, and tests the owner again
    // because an earlier callback may have destroyed it.
    for (const Entry& e : std::vector<Entry>(list))
        if (!e.owner.isNull() && !e.saveOrOffer()) goOn = false;
    return goOn;
}

} // namespace land::core
