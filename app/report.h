#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// `vantor --report`: what the help desk asks first about a desk, printed
// without a window and without changing anything. No cookies, no page
// content, no passwords (a proxy's user and password are left out).
struct HealthCheck {
    QString host;
    QString role;    // "remembered", "preset", "candidate"
    QString route;   // "direct" or the proxy's host and port
    QString reply;   // what the health request gave, in words
    qint64 ms = 0;
    bool answered = false;
};

struct DeskFacts {
    QString clientVersion;
    QString engineVersion;
    QString system;       // the release's PRETTY_NAME
    QString sandbox;      // on, or off and why
    QString drawing;      // GPU or software
    QString display;      // X11 or Wayland, and Qt's platform
    QString locale;
    QString inputMethod;
    QStringList files;    // what is read and written, and whether it may be
    QString rememberedHost;
    std::vector<HealthCheck> health;
    QString profileFolder;
    QString freeSpace;
};

// In English, or in Chinese on a Chinese desktop (the names of the lines and
// the health results; versions, paths and the like as they are).
QString FormatReport(const DeskFacts& facts, bool chinese);
bool ReportInChinese(const QByteArray& lcAll, const QByteArray& lcMessages, const QByteArray& lang);
// 0 when a server answered, 1 when none did.
int ReportExitCode(const DeskFacts& facts);

// The facts of this desk, asked of the system now; the health requests run
// at once, each within its own time limit.
DeskFacts GatherDeskFacts();
int RunReport();
