#pragma once

namespace land::ui { class HelpProvider; }

namespace land::core {

// The help every form's F1 and the help menu open.
ui::HelpProvider& programHelp();

} // namespace land::core
