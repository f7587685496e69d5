#include "app/report.h"

#include "system/admin_settings.h"
#include "system/drawing.h"
#include "system/input_method.h"
#include "system/paths.h"
#include "system/sandbox.h"
#include "base/profile_file.h"
#include "browser/browser_runtime.h"
#include "server/proxy.h"
#include "server/reply_words.h"
#include "server/server_selector.h"
#include "server/service_request.h"
#include "vantor_config.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <chrono>
#include <clocale>
#include <future>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString Env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

QString OsRelease()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const ProfileFileBytes file = ReadProfileFileBytes(QString::fromLatin1(path));
        if (file.state != ProfileFileState::Read)
            continue;
        for (const QByteArray& line : file.contents.split('\n')) {
            if (line.startsWith("PRETTY_NAME="))
                return QString::fromUtf8(line.mid(12).trimmed()).remove(QLatin1Char('"'));
        }
    }
    return {};
}

QString Sandbox()
{
    if (!qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty() && geteuid() != 0)
        return QStringLiteral("off: QTWEBENGINE_DISABLE_SANDBOX is set");
    if (geteuid() == 0)
        return QStringLiteral("off: running as root, where the engine cannot use it");
    if (!SystemSandboxChecks().userNamespacesWork())
        return QStringLiteral("off: the kernel refuses unprivileged user namespaces");
    return QStringLiteral("on");
}

QString Display()
{
    // As Qt chooses: its variable, else Wayland on a Wayland session where
    // Qt's Wayland plug-in is installed, else X11.
    const bool waylandSession = Env("XDG_SESSION_TYPE") == QLatin1String("wayland");
    const bool waylandPlugin = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                                 QStringLiteral("/platforms/libqwayland-generic.so"));
    QString platform = Env("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = waylandSession && waylandPlugin ? QStringLiteral("wayland") : QStringLiteral("xcb");
    const QString session = waylandSession ? QStringLiteral("Wayland session")
                            : Env("DISPLAY").isEmpty() ? QStringLiteral("no display")
                                                       : QStringLiteral("X11 session");
    QString through;
    if (waylandSession && platform.startsWith(QLatin1String("xcb")))
        through = QStringLiteral(" through XWayland");
    return QStringLiteral("%1 (DISPLAY=%2, WAYLAND_DISPLAY=%3); Qt's platform: %4%5")
        .arg(session, Env("DISPLAY"), Env("WAYLAND_DISPLAY"), platform, through);
}

QString InputMethod()
{
    const QByteArray chosen = InputMethodModuleFor(qgetenv("QT_IM_MODULE"), qgetenv("QT_IM_MODULES"), qgetenv("XMODIFIERS"));
    return QStringLiteral("QT_IM_MODULE=%1, XMODIFIERS=%2%3")
        .arg(Env("QT_IM_MODULE"), Env("XMODIFIERS"),
             chosen.isEmpty() ? QString() : QStringLiteral("; the client uses %1").arg(QString::fromLatin1(chosen)));
}

// Whether this user may write `path`: the file, else the nearest folder that
// exists on the way to it.
bool MayWrite(const QString& path)
{
    QString at = path;
    while (!at.isEmpty() && !QFileInfo::exists(at) && at != QLatin1String("/"))
        at = QFileInfo(at).path();
    return access(at.toLocal8Bit().constData(), W_OK) == 0;
}

QStringList Files()
{
    const ConfigFiles config = FindConfigFiles();
    QStringList files;
    files << QStringLiteral("configuration read: %1 (%2)")
                 .arg(config.read, QFileInfo::exists(config.read) ? QStringLiteral("present") : QStringLiteral("missing"));
    if (config.write.isEmpty())
        files << QStringLiteral("configuration written: none (no home folder)");
    else
        files << QStringLiteral("configuration written: %1 (%2)")
                     .arg(config.write, MayWrite(config.write) ? QStringLiteral("may write") : QStringLiteral("may not write"));
    for (const QString& admin : AdminSettingsFiles()) {
        const ProfileFileBytes file = ReadProfileFileBytes(admin);
        const QString distrust = AdminFileDistrust(file);
        files << QStringLiteral("administrator's settings: %1 (%2)")
                     .arg(admin, !distrust.isEmpty()                        ? QStringLiteral("ignored: ") + distrust
                                 : file.state == ProfileFileState::Read    ? QStringLiteral("read")
                                 : file.state == ProfileFileState::Missing ? QStringLiteral("missing")
                                                                            : QStringLiteral("not read: not a regular, readable file of at most 64 KiB"));
    }
    for (const QString& refused : ReadAdminSettings().refused)
        files << QStringLiteral("administrator's settings: refused %1").arg(refused);
    return files;
}

QString Route(const QString& host)
{
    const QString proxy = ProxyFor(CurrentProxyEnvironment(), host);
    if (proxy.isEmpty())
        return QStringLiteral("direct");
    // The proxy's user and password never show.
    const ProxyAddress address = ProxyAddressOf(proxy);
    return QStringLiteral("proxy %1:%2").arg(address.host).arg(address.port);
}

HealthCheck Check(const QString& host, const QString& role)
{
    const auto start = std::chrono::steady_clock::now();
    HealthCheck check{ShownHost(host), role, Route(host), {}, 0, false};
    const QString reply =
        SendServiceRequest(host, QString::fromLatin1(kHealthObject), QString(), QStringLiteral("0"));
    check.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    check.answered = reply == QLatin1String(kHealthReply);
    check.reply = DescribeHealthReply(reply);
    return check;
}

QString FreeSpace(const QString& folder)
{
    QString at = folder;
    while (!at.isEmpty() && !QFileInfo::exists(at) && at != QLatin1String("/"))
        at = QFileInfo(at).path();
    struct statvfs fs;
    if (at.isEmpty() || statvfs(at.toLocal8Bit().constData(), &fs) != 0)
        return {};
    const double mib = double(fs.f_bavail) * double(fs.f_frsize) / (1024.0 * 1024.0);
    return QStringLiteral("%1 MiB in %2").arg(qint64(mib)).arg(at);
}

}  // namespace

DeskFacts GatherDeskFacts()
{
    DeskFacts f;
    const AdminSettings admin = ReadAdminSettings();
    const ConfigFiles config = FindConfigFiles();
    // The health requests first: they run while the rest is looked at.
    QString remembered = RememberedHost(config.read);
    QString role = QStringLiteral("remembered");
    if (remembered.isEmpty() && !admin.rememberedHost.isEmpty()) {
        remembered = admin.rememberedHost;
        role = QStringLiteral("administrator's preset");
    }
    std::vector<std::future<HealthCheck>> checks;
    if (!remembered.isEmpty())
        checks.push_back(std::async(std::launch::async, Check, remembered, role));
    for (const QString& host : admin.candidateHosts)
        checks.push_back(std::async(std::launch::async, Check, host, QStringLiteral("candidate")));

    f.clientVersion = QString::fromUtf8(vantor_config::kVersion);
    f.engineVersion = BrowserRuntime::EngineVersion();
    f.system = OsRelease();
    f.sandbox = Sandbox();
    f.drawing = ChooseDrawing(SystemDrawingFacts()).why;
    f.display = Display();
    f.locale = QString::fromLocal8Bit(std::setlocale(LC_CTYPE, nullptr));
    f.inputMethod = InputMethod();
    f.files = Files();
    f.rememberedHost = remembered.isEmpty() ? QString() : QStringLiteral("%1 (%2)").arg(ShownHost(remembered), role);
    f.profileFolder = CacheFolderFor(CurrentCacheFolderInputs());
    f.freeSpace = FreeSpace(f.profileFolder);
    for (std::future<HealthCheck>& check : checks)
        f.health.push_back(check.get());
    return f;
}
