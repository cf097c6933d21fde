/*
 * Gives the shell callables that make a project window's controller, make the application's menus,
 * and ask about or stop a CD import. The menus adapter holds one LYRAudioBookMenus by shared
 * pointer and forwards to it. serveApplication() publishes that same object as the shared menus,
 * and resign() withdraws it, so both sides act on one set of items.
 */
#include "projectwindow/LYRProjectWindowFactory.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/TAVOImportCDController.h"
#include "projectwindow/LYRBookCommands.h"
#include "shell/LYRProjectWindow.h"

namespace {

// The application's one pair of menus, which every project window controller made from now on shares.
class ApplicationMenus final : public LYRProjectWindowMenus {
public:
    QMenu* viewMenu() const override { return m_menus->viewMenu(); }
    QMenu* audioBookMenu() const override { return m_menus->audioBookMenu(); }
    QAction* item(Item item) const override
    {
        switch (item) {
        case Item::AddMusic: return m_menus->audioBookItem(LYRAudioBookMenus::AddMusic);
        case Item::Remove: return m_menus->audioBookItem(LYRAudioBookMenus::Remove);
        }
        // Reached by a value that has no case above, so a new Item needs its own case or its
        // callers get null.
        return nullptr;
    }
    void disableAll() override { m_menus->disableAll(); }
    void setMusicApplicationName(const QString& name) override { m_menus->setMusicApplicationName(name); }
    void validate() override
    {
        // The items' states are the target's to decide; with no target nobody can, so everything
        // is disabled.
        if (LYRBookCommands* target = m_menus->target())
            target->validateAudioBookMenus();
        else
            m_menus->disableAll();
    }
    void serveApplication(std::function<QMenuBar*(QWidget* window)> makeMenuBar, std::function<void()> validated) override
    {
        LYRAudioBookMenus::setShared(m_menus);
        LYRAudioBookMenus::setMenuBarFactory(std::move(makeMenuBar));
        LYRAudioBookMenus::setValidationObserver(std::move(validated));
    }
    void resign() override
    {
        // Both callbacks are emptied before the shared menus go. The adapter keeps its own
        // reference, so its menus outlive this call.
        LYRAudioBookMenus::setMenuBarFactory({});
        LYRAudioBookMenus::setValidationObserver({});
        LYRAudioBookMenus::setShared(nullptr);
    }

private:
    std::shared_ptr<LYRAudioBookMenus> m_menus = std::make_shared<LYRAudioBookMenus>();
};

} // namespace

void LYRRegisterProjectWindowFactory()
{
    LYRProjectWindowFactory factory;
    factory.makeController = [](const QString& windowNibName) -> std::unique_ptr<LYRProjectWindowController> {
        return std::make_unique<LYRAudioBookController>(windowNibName);
    };
    factory.makeMenus = []() -> std::unique_ptr<LYRProjectWindowMenus> { return std::make_unique<ApplicationMenus>(); };
    factory.importCDIsRunning = [] { return TAVOImportCDController::sharedIsRunning(); };
    factory.abortImportCD = [] {
        // With no import controller there is nothing to stop, and the call does nothing.
        if (TAVOImportCDController* import = TAVOImportCDController::sharedImportCDController())
            import->abort();
    };
    LYRProjectWindowFactory::registerFactory(std::move(factory));
}
