#pragma once
// The process-wide event manager.
class QKAppleEventManager;

namespace QKAppleEventManagerAdditions {

// The one event manager of the process, made on first use and never destroyed. When the application
// object exists it is installed as the application's event filter (once), so every event the
// application receives is dispatched through it; call this again after the application object is made
// when the first call came before.
QKAppleEventManager* sharedAppleEventManager();

} // namespace QKAppleEventManagerAdditions
