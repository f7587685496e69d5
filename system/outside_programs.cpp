/*
 * Copies the environment entry by entry, in order, dropping activation tokens.
 */
#include "system/outside_programs.h"

QByteArrayList OutsideEnvironment(const QByteArrayList& started)
{
    QByteArrayList kept;
    for (const QByteArray& entry : started) {
        const QByteArray name = entry.left(entry.indexOf('='));
        // Without '=' an entry names no variable.
        if (!entry.contains('=') || name == "XDG_ACTIVATION_TOKEN" || name == "DESKTOP_STARTUP_ID")
            continue;
        kept << entry;
    }
    return kept;
}
