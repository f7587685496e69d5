#include "app/host_check.h"
#include "app/report.h"
#include "app/vantor_app.h"
#include "browser/browser_runtime.h"
#include "vantor_config.h"

#include <clocale>
#include <cstdio>
#include <cstring>

CVantorApp theApp;

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Support tools that need no window and no browser engine.
    if (argc >= 2 && std::strcmp(argv[1], "--check-host") == 0)
        return RunHostCheck(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--report") == 0)
        return RunReport();
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vantor %s\n%s\n", vantor_config::kVersion, BrowserRuntime::EngineVersion().toUtf8().constData());
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }

    theApp.InitInstance(argc, argv);
    theApp.ExitInstance();
}
