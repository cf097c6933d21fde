#pragma once
// Windows that the launch sequence and the Help menu show but that this program does not hold yet.
// Each hook stays empty until the window joins and whoever brings it sets the hook; while it is empty
// the launch step is left out and the Help menu item that shows the window is disabled.
#include <functional>

namespace TAVOLaunchHooks {

// The what's-new window: QKWhatsNewController::sharedWhatsNewController()->showWhatsNew().
std::function<void()>& showWhatsNew();
// Whether to offer help, some days after the first launch:
// TAVOController::sharedController()->evaluateWhetherToShowHelpOfferAndRatingPlea().
std::function<void()>& evaluateHelpOffer();

} // namespace TAVOLaunchHooks
