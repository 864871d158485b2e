#pragma once

#include <QString>

namespace land::reference {

// The main menu's classifier item: installs the insert and update statements the role holds
// on the classifier's dataset of the data module and opens it as an editor (no OK button) in
// the flat or the tree guide, captioned with the item's text. Without the select right it
// does nothing and says nothing, and returns false. The OKATO classifier has a form of its
// own: for "dstOKATO" only the statements are installed.
bool OpenClassifierEditor(const QString& dataSetName);

// A card's classifier picker: the same statements, then the guide with the OK button.
// Returns the guide's result (1 OK, 2 cancel; 2 without the select right); ID is set on OK,
// to -1 when the list was empty.
int PickClassifier(const QString& dataSetName, double& ID, const QString& caption);

} // namespace land::reference
