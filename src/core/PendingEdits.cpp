#include "PendingEdits.h"

#include <QPointer>
#include <vector>

namespace land::core {
namespace {

struct Entry {
    QPointer<QObject> owner;
    std::function<void()> saveOrOffer;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

void registerPendingEdits(QObject* owner, std::function<void()> saveOrOffer)
{
    entries().push_back({owner, std::move(saveOrOffer)});
}

void offerPendingEdits()
{
    auto& list = entries();
    std::erase_if(list, [](const Entry& e) { return e.owner.isNull(); });
    for (const Entry& e : std::vector<Entry>(list)) e.saveOrOffer();
}

} // namespace land::core
