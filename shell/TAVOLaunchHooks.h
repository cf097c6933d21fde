#pragma once
// The windows the launch sequence and the Help menu show, reached through hooks that tests replace; an
// empty hook leaves its launch step out and disables the Help item that shows its window.
#include <functional>

namespace TAVOLaunchHooks {

// The what's-new window (QKWhatsNewController's shared window).
std::function<void()>& showWhatsNew();
// Whether to offer help, some days after the first launch (the shared controller's
// evaluateWhetherToShowHelpOfferAndRatingPlea).
std::function<void()>& evaluateHelpOffer();

} // namespace TAVOLaunchHooks
