#pragma once

#include "Picker.h"

#include <QVariant>
#include <functional>

namespace land::forms {

// The plot of a link, picked through the land card in pick mode: only a plot valid on the
// working date and not deleted is a pick at all, and only one of the district `ownerDistrict`
// names (the link's owner, not the working district) is taken; another is refused with
// `districtMessage`. The plot's cadastral number and area are shown beside the key.
PickerSpec plotPicker(QString districtMessage, std::function<QVariant()> ownerDistrict);

} // namespace land::forms
