#pragma once

#include <QObject>
#include <functional>

namespace land::core {

// Forms with typed, unsaved rows register how to save them (or offer to); a full commit of
// the shared transaction, which closes every list of every form, first runs them all, so
// nothing typed is lost by it. A form answers false when its user cancelled at its save prompt
// (or a save failed and the edit stays): the asking operation may then stop.
void registerPendingEdits(QObject* owner, std::function<bool()> saveOrOffer);
// False when any form answered false; every form is asked all the same.
bool offerPendingEdits();

} // namespace land::core
