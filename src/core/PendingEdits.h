#pragma once

#include <QObject>
#include <functional>

namespace land::core {

// Forms with typed, unsaved rows register how to save them (or offer to); a full commit of
// the shared transaction, which closes every list of every form, first runs them all, so
// nothing typed is lost by it.
void registerPendingEdits(QObject* owner, std::function<void()> saveOrOffer);
void offerPendingEdits();

} // namespace land::core
