#pragma once

namespace land::subjects {

// Registers the entries of this subsystem's cards (ShowPerson, ShowDoc, ShowDocResolution)
// and the extended search with the card entry registry. Start-up calls it once the forms exist.
void registerEntries();

} // namespace land::subjects
