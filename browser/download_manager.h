#pragma once
#include "client/download_name.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

// Every download of the profile, main browser and pop-ups alike: asks where to
// save it, reports its progress, and never leaves a partial file behind.
class DownloadManager : public QObject {
    Q_OBJECT
public:
    // Returns the chosen path, or an empty text when the user cancelled (or
    // was not asked); `page` is the page the download came from, if any.
    using AskSavePath = std::function<QString(QWebEnginePage* page, const QString& suggestedPath)>;

    DownloadManager(QWebEngineProfile* profile, AskSavePath ask, QObject* parent = nullptr);

    // Where the save dialog starts: the user's download folder and the server's file name.
    static QString SuggestedPath(const QString& downloadFolder, const QString& suggestedName);
    static QString DownloadFolder();

signals:
    void started(const QString& fileName);
    void progress(const QString& fileName, qint64 received, qint64 total);
    void finished(const QString& path, bool ok, const QString& reason);

private:
    void OnDownloadRequested(QWebEngineDownloadRequest* download);
    void Track(QWebEngineDownloadRequest* download, const QString& path);
    void Finish(quint32 id, bool ok, const QString& reason);
    void FindPartialFile(quint32 id);
    AskSavePath m_ask;
    bool m_asking = false;  // a save dialog is up
    // The engine restarts a download that broke off by itself, under the same
    // id, and Qt reports that as a new request whose end it never reports. Such
    // a restart is refused and the download reported as broken off.
    QHash<quint32, QString> m_paths;  // every download accepted, by id
    QSet<quint32> m_ended;            // those whose end has been reported
    QHash<quint32, OpenFile> m_partials;  // the engine's partial file, once seen open
};
