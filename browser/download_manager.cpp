#include "browser/download_manager.h"

#include "client/download_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

DownloadManager::DownloadManager(QWebEngineProfile* profile, AskSavePath ask, QObject* parent)
    : QObject(parent), m_ask(std::move(ask))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &DownloadManager::OnDownloadRequested);
}

QString DownloadManager::SuggestedPath(const QString& downloadFolder, const QString& suggestedName)
{
    return QDir(downloadFolder).filePath(SafeDownloadName(suggestedName));
}

QString DownloadManager::DownloadFolder()
{
    // The user's XDG download folder (user-dirs.dirs, e.g. ~/下载 in a Chinese
    // session; ~/Downloads when it names none), made when missing so that the
    // dialog never starts in the home folder among the user's dot files.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    return folder;
}

void DownloadManager::OnDownloadRequested(QWebEngineDownloadRequest* download)
{
    if (m_paths.contains(download->id())) {
        Finish(download->id(), false, QStringLiteral("连接中断"));
        download->cancel();
        return;
    }
    // One save dialog at a time: a page (or a frame) asking while one is up
    // is refused, never given a dialog over the dialog.
    if (m_asking) {
        download->cancel();
        return;
    }
    // The dialog runs a loop of its own, in which the engine may let the
    // request go (its page went away, the program is ending).
    const QPointer<QWebEngineDownloadRequest> request(download);
    m_asking = true;
    const QString path = m_ask(download->page(), SuggestedPath(DownloadFolder(), download->suggestedFileName()));
    m_asking = false;
    if (!request)
        return;
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    Track(download, target.absoluteFilePath());
    download->accept();
}

void DownloadManager::Track(QWebEngineDownloadRequest* download, const QString& path)
{
    const quint32 id = download->id();
    m_paths.insert(id, path);
    const QString name = QFileInfo(path).fileName();
    emit started(name);
    auto report = [this, download, id, name] {
        FindPartialFile(id);
        emit progress(name, download->receivedBytes(), download->totalBytes());
    };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, report);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, report);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [this, download, id](QWebEngineDownloadRequest::DownloadState state) {
                switch (state) {
                case QWebEngineDownloadRequest::DownloadCompleted:
                    Finish(id, true, QString());
                    break;
                case QWebEngineDownloadRequest::DownloadCancelled:
                    Finish(id, false, QStringLiteral("已取消"));
                    break;
                case QWebEngineDownloadRequest::DownloadInterrupted:
                    Finish(id, false, download->interruptReasonString());
                    break;
                default:
                    break;
                }
            });
}

void DownloadManager::Finish(quint32 id, bool ok, const QString& reason)
{
    if (m_ended.contains(id))
        return;
    m_ended.insert(id);
    const QString path = m_paths.value(id);
    if (!ok) {
        // A broken-off part must not stay behind, and a file that already had
        // the name (the user agreed to replace it) stays as it was. Only the
        // file the engine itself was writing goes: never a name guessed from
        // the target, which may be the user's own file.
        if (auto partial = m_partials.find(id); partial != m_partials.end())
            RemoveIfStillSame(*partial);
    }
    m_partials.remove(id);
    emit finished(path, ok, reason);
}

void DownloadManager::FindPartialFile(quint32 id)
{
    // The engine writes to "<name>.download" (numbered when that name is
    // taken) and renames it when complete, but does not say which name it
    // took; the file it holds open while data arrives tells.
    if (m_partials.contains(id) || m_ended.contains(id))
        return;
    const QFileInfo target(m_paths.value(id));
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();  // as the kernel names it
    for (const OpenFile& file : OpenFilesOfThisProcess()) {
        const QFileInfo open(file.path);
        if (open.absolutePath() == folder && IsPartialFileNameOf(target.fileName(), open.fileName())) {
            m_partials.insert(id, file);
            return;
        }
    }
}
