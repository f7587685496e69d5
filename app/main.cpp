/*
 * Decides from the number and text of the arguments what one start of the program does. The tools
 * that only print return before InitInstance runs, so they never reach its profile lock or its
 * window. Otherwise InitInstance runs the client until it closes, and ExitInstance then ends the
 * process.
 */
#include "app/host_check.h"
#include "app/report.h"
#include "app/vantor_app.h"
#include "browser/browser_runtime.h"
#include "vantor_config.h"

#include <clocale>
#include <cstdio>
#include <cstring>

CVantorApp theApp;

namespace {

constexpr char kUsage[] =
    "usage: vantor [--check-host HOST | --report | --version | --help]\n"
    "With no option, opens the client.\n"
    "  --check-host HOST  print HOST's health reply; exit 0 when it would be accepted\n"
    "  --report           print what the help desk asks first, without a window\n"
    "  --version          print the client's and the web engine's versions\n"
    "  -h, --help         print this help\n";

int Printed()
{
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

bool Is(const char* arg, const char* option)
{
    return std::strcmp(arg, option) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Support tools that need no window and no browser engine.
    if (argc >= 2 && Is(argv[1], "--check-host"))
        return RunHostCheck(argc, argv);
    if (argc == 2 && Is(argv[1], "--report"))
        return RunReport();
    if (argc == 2 && Is(argv[1], "--version")) {
        std::printf("vantor %s\n%s\n", vantor_config::kVersion, BrowserRuntime::EngineVersion().toUtf8().constData());
        return Printed();
    }
    if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return Printed();
    }
    // The client takes no arguments; a mistyped option must not open it.
    // Qt's session restore passes "-session ID", which the client ignores.
    const bool sessionRestore = argc == 3 && Is(argv[1], "-session");
    // An option with a surplus word lands here too: "--version x" makes argc 3, matches no branch
    // above and ends with 2.
    if (argc > 1 && !sessionRestore) {
        std::fprintf(stderr, "vantor: unknown option '%s' (vantor --help lists them)\n", argv[1]);
        return 2;
    }

    theApp.InitInstance(argc, argv);
    // InitInstance's result is dropped because ExitInstance never returns: it ends the process
    // with _exit(0), whatever happened before.
    theApp.ExitInstance();
}
