#pragma once
#include <QByteArray>

// Qt's input-method module for a desktop that started an input method but
// named it only for X programs (XMODIFIERS="@im=fcitx"), as desktops that set
// up the X input method do. Qt has no X input method of its own, so without
// this the page's fields get no Chinese input. Empty when Qt was told a
// module (QT_IM_MODULE, QT_IM_MODULES) or the name is none Qt has a module for.
QByteArray InputMethodModuleFor(const QByteArray& qtImModule, const QByteArray& qtImModules,
                                const QByteArray& xmodifiers);
