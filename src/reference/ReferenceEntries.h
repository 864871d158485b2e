#pragma once

namespace land::reference {

// Registers the entries of the reference books with the card entry registry: the flat and the
// tree guide (ShowSimpleGuide, ShowTreeGuide), the classifier editor of the main menu
// (OpenClassifierEditor, given the data module's list), OKATO, the address plan, the
// settlements, the collective farms and the unit conversions. Start-up calls it once the
// forms exist.
void registerEntries();

} // namespace land::reference
