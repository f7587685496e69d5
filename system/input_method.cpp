/*
 * Maps an exact XMODIFIERS value to a Qt module name, unless Qt was already given one.
 */
#include "system/input_method.h"

QByteArray InputMethodModuleFor(const QByteArray& qtImModule, const QByteArray& qtImModules,
                                const QByteArray& xmodifiers)
{
    if (!qtImModule.isEmpty() || !qtImModules.isEmpty())
        return {};
    const QByteArray name = xmodifiers.trimmed();
    // Both fcitx names share one module name.
    if (name == "@im=fcitx" || name == "@im=fcitx5")
        return QByteArrayLiteral("fcitx");
    if (name == "@im=ibus")
        return QByteArrayLiteral("ibus");
    return {};
}
