#include "system/input_method.h"

#include <gtest/gtest.h>

TEST(InputMethod, AnInputMethodNamedOnlyForXGetsQtsModule)
{
    struct Case {
        const char* qtImModule;
        const char* qtImModules;
        const char* xmodifiers;
        const char* module;
    };
    const Case cases[] = {
        {"", "", "@im=fcitx", "fcitx"},
        {"", "", "@im=fcitx5", "fcitx"},
        {"", "", " @im=ibus\n", "ibus"},
        {"ibus", "", "@im=fcitx", ""},   // what the user said stands
        {"", "wayland;ibus", "@im=fcitx", ""},
        {"", "", "@im=SCIM", ""},        // no such module in Qt
        {"", "", "@im=../../x", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputMethodModuleFor(c.qtImModule, c.qtImModules, c.xmodifiers), QByteArray(c.module)) << c.xmodifiers;
}
