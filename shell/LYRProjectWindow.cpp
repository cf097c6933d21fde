/*
 * Keeps the window factory and the music application's name provider in function-local statics,
 * built empty on first use, so callers in other files find them already constructed.
 */
#include "shell/LYRProjectWindow.h"

namespace {
LYRProjectWindowFactory& storedFactory()
{
    static LYRProjectWindowFactory factory;
    return factory;
}
} // namespace

const LYRProjectWindowFactory& LYRProjectWindowFactory::registered() { return storedFactory(); }

void LYRProjectWindowFactory::registerFactory(LYRProjectWindowFactory factory) { storedFactory() = std::move(factory); }

std::function<QString()>& LYRMusicApplicationNameProvider()
{
    static std::function<QString()> provider;
    return provider;
}
