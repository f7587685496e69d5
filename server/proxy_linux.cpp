// GLib's headers first: Qt's keyword macros would break their "signals".
#include <gio/gio.h>

#include "server/proxy.h"

#include "server/host_name.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QSettings>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A script's helper that never answers holds up the start no longer than this.
constexpr std::chrono::seconds kDesktopLookupLimit{5};

QString Variable(const char* lower, const char* upper)
{
    QString value = qEnvironmentVariable(lower);
    if (value.isEmpty())
        value = qEnvironmentVariable(upper);
    return value.trimmed();
}

QString StringOf(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// GNOME's proxy settings; nothing where their schema is not installed
// (reading a key of a missing schema ends the program).
DesktopProxySettings ReadGnomeProxySettings()
{
    DesktopProxySettings d;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (!schema)
        return d;
    g_settings_schema_unref(schema);
    GSettings* proxy = g_settings_new("org.gnome.system.proxy");
    d.mode = StringOf(proxy, "mode");
    d.autoconfigUrl = StringOf(proxy, "autoconfig-url");
    gchar** ignored = g_settings_get_strv(proxy, "ignore-hosts");
    for (gchar** host = ignored; host && *host; ++host)
        d.ignoreHosts << QString::fromUtf8(*host);
    g_strfreev(ignored);
    const auto child = [proxy](const char* name, QString& host, int& port) {
        GSettings* part = g_settings_get_child(proxy, name);
        host = StringOf(part, "host");
        port = g_settings_get_int(part, "port");
        return part;
    };
    GSettings* http = child("http", d.httpHost, d.httpPort);
    if (g_settings_get_boolean(http, "use-authentication")) {
        d.httpUser = StringOf(http, "authentication-user");
        d.httpPassword = StringOf(http, "authentication-password");
    }
    g_object_unref(http);
    g_object_unref(child("https", d.httpsHost, d.httpsPort));
    g_object_unref(child("socks", d.socksHost, d.socksPort));
    g_object_unref(proxy);
    return d;
}

// KDE's proxy settings, from the user's kioslaverc; none when it is missing
// or larger than any such file.
KdeProxySettings ReadKdeProxySettings()
{
    constexpr qint64 kMostBytes = 1024 * 1024;
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!folder.startsWith(QLatin1Char('/')))
        folder = QDir::homePath() + QStringLiteral("/.config");
    const QString path = folder + QStringLiteral("/kioslaverc");
    const QFileInfo file(path);
    if (!file.isFile() || file.size() > kMostBytes)
        return {};
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Proxy Settings"));
    // A value with a comma reads as a list.
    const auto text = [&settings](const char* key) {
        return settings.value(QLatin1String(key)).toStringList().join(QLatin1Char(','));
    };
    KdeProxySettings kde;
    kde.proxyType = settings.value(QStringLiteral("ProxyType")).toInt();
    kde.httpProxy = text("httpProxy");
    kde.httpsProxy = text("httpsProxy");
    kde.socksProxy = text("socksProxy");
    kde.noProxyFor = text("NoProxyFor");
    kde.script = text("Proxy Config Script");
    return kde;
}

// The proxy the automatic configuration script at `pacUrl` gives a plain
// http request to `host`; empty for direct, or when there is no answer in
// time. The script is the one the engine gets: it runs in GLib's helper on
// the session bus (the one GNOME's own resolver asks), so that the search
// and the pages follow the same script on any desktop. Each host is asked
// once a run; a helper that did not answer in time is not asked again.
QString ScriptLookup(const QString& pacUrl, const QString& host)
{
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        QString proxy;
    };
    static std::mutex memoLock;
    static QHash<QString, QString> memo;
    static bool silent = false;
    const QString key = pacUrl + QLatin1Char(' ') + host;
    {
        const std::lock_guard<std::mutex> hold(memoLock);
        if (silent)
            return {};
        if (memo.contains(key))
            return memo.value(key);
    }
    auto shared = std::make_shared<Shared>();
    const QByteArray script = pacUrl.toUtf8();
    const QByteArray url = "http://" + HostForUrl(host).toUtf8() + "/";
    std::thread([shared, script, url] {
        QString chosen;
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.gtk.GLib.PACRunner", "/org/gtk/GLib/PACRunner", "org.gtk.GLib.PACRunner", "Lookup",
                g_variant_new("(ss)", script.constData(), url.constData()), G_VARIANT_TYPE("(as)"),
                G_DBUS_CALL_FLAGS_NONE, int(std::chrono::milliseconds(kDesktopLookupLimit).count()), nullptr, nullptr);
            if (reply) {
                gchar** proxies = nullptr;
                g_variant_get(reply, "(^as)", &proxies);
                for (gchar** p = proxies; p && *p; ++p) {
                    const QString proxy = QString::fromUtf8(*p);
                    if (proxy == QLatin1String("direct://"))
                        break;
                    if (proxy.startsWith(QLatin1String("http://")) || proxy.startsWith(QLatin1String("socks"))) {
                        chosen = proxy;
                        break;
                    }
                }
                g_strfreev(proxies);
                g_variant_unref(reply);
            }
            g_object_unref(bus);
        }
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->proxy = chosen;
        shared->answered = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(shared->lock);
    const bool answered = shared->done.wait_for(hold, kDesktopLookupLimit + std::chrono::seconds(1),
                                                [&shared] { return shared->answered; });
    const std::lock_guard<std::mutex> holdMemo(memoLock);
    if (!answered)
        silent = true;
    else
        memo.insert(key, shared->proxy);
    return shared->proxy;
}

ProxyEnvironment Decide()
{
    ProxyEnvironment env;
    env.httpProxy = Variable("http_proxy", "HTTP_PROXY");
    env.httpsProxy = Variable("https_proxy", "HTTPS_PROXY");
    env.allProxy = Variable("all_proxy", "ALL_PROXY");
    env.noProxy = Variable("no_proxy", "NO_PROXY");
    if (!env.httpProxy.isEmpty() || !env.httpsProxy.isEmpty() || !env.allProxy.isEmpty()) {
        env.source = QStringLiteral("environment");
        return env;
    }
    // A script's address in the variables, as the desktop's browser reads it.
    const QString script = Variable("auto_proxy", "AUTO_PROXY");
    if (!script.isEmpty()) {
        DesktopProxySettings automatic;
        automatic.mode = QStringLiteral("auto");
        automatic.autoconfigUrl = script;
        ProxyEnvironment fromScript = ProxyEnvironmentFrom(automatic);
        if (!fromScript.pacUrl.isEmpty()) {
            fromScript.source = QStringLiteral("environment");
            fromScript.pacLookup = [pac = fromScript.pacUrl](const QString& host) { return ScriptLookup(pac, host); };
            return fromScript;
        }
    }
    const QString currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (UsesKdeProxySettings(currentDesktop)) {
        ProxyEnvironment kde = ProxyEnvironmentFrom(DesktopProxySettingsFrom(ReadKdeProxySettings()));
        if (!kde.source.isEmpty())
            kde.source = QStringLiteral("KDE settings");
        if (!kde.pacUrl.isEmpty())
            kde.pacLookup = [pac = kde.pacUrl](const QString& host) { return ScriptLookup(pac, host); };
        return kde;
    }
    if (!UsesGnomeProxySettings(currentDesktop))
        return {};
    ProxyEnvironment desktop = ProxyEnvironmentFrom(ReadGnomeProxySettings());
    if (!desktop.pacUrl.isEmpty())
        desktop.pacLookup = [pac = desktop.pacUrl](const QString& host) { return ScriptLookup(pac, host); };
    return desktop;
}

}  // namespace

ProxyEnvironment CurrentProxyEnvironment()
{
    // Asked afresh each time, from the same sources by the same rules: the
    // engine's switches and the search are taken from it at the same start.
    return Decide();
}
