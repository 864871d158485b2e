#pragma once

#include "forms/Picker.h"
#include "forms/RecordCard.h"

namespace land::db { class DataSet; }

namespace land::subjects {

// What the cards of persons and legal entities share about a subject's addresses.

// The addresses of a subject: T_SUBJECT_ADDRESS rows of the owner named by `ownerColumn`
// (PERSON_ID or ENTERPRISE_ID), bound by the card's `ownerParam`; requests go under
// `requestTable`. The other owner column stays empty.
forms::CardListSpec subjectAddressList(const QString& dataSetName, const QString& requestTable,
                                       const QString& ownerColumn, const QString& ownerParam);

// The address plan picker of an address row: the text comes from PR_ADDRESS_STRING through
// `addressText` (a dataset of the card over that procedure), and without the execute right on
// it nothing is picked, so a row never shows another address than the one it keeps.
forms::PickerSpec addressPlanPicker(db::DataSet& addressText);

// A user of a district changes only addresses of the own district, of the region or of none.
bool addressInUsersScope(db::DataSet& address);

} // namespace land::subjects
