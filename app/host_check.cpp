/*
 * Sends one health request to the host given on the command line, prints the reply and turns it
 * into an exit code.
 */
#include "app/host_check.h"

#include "server/reply_words.h"
#include "server/service_request.h"

#include <QString>
#include <cstdio>

int RunHostCheck(int argc, char** argv)
{
    if (argc != 3 || argv[2][0] == '\0') {
        std::fprintf(stderr, "usage: %s --check-host HOST\n", argv[0]);
        return 2;
    }
    const QString reply = SendServiceRequest(QString::fromLocal8Bit(argv[2]),
                                             QString::fromLatin1(kHealthObject), QString(),
                                             QStringLiteral("0"));
    // The reply reaches a terminal: no escape sequence of a server's passes.
    std::printf("%s\n", PrintableExcerpt(reply, 200).toLocal8Bit().constData());
    // The whole reply is compared, not the excerpt printed above, so extra text after the expected
    // words gives 1.
    return reply == QLatin1String(kHealthReply) ? 0 : 1;
}
