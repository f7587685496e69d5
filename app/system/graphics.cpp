#include "app/system/graphics.h"

bool DrawInSoftware(const GraphicsFacts& facts)
{
    if (!facts.quickBackend.isEmpty() || !facts.qtOpenGl.isEmpty() || !facts.xcbGlIntegration.isEmpty())
        return facts.quickBackend == "software";
    const QByteArray forced = facts.libGlAlwaysSoftware.trimmed();
    if (!forced.isEmpty() && forced != "0" && forced.toLower() != "false")
        return true;
    return !facts.gpuDevice;
}
