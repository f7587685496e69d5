#include "browser/page_dialog.h"

#include <QEventLoop>
#include <QPointer>

int RunPageDialog(QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Deleted with its parent window: the loop ends, and the answer with it.
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    // The main window's close leaves every event loop, this one included.
    loop.exec();
    if (!guard)
        return QDialog::Rejected;
    const int result = guard->result();
    delete guard.data();
    return result;
}

QStringList RunFileDialog(QWidget* parent, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                          const QString& title, const QString& start)
{
    auto* dialog = new QFileDialog(parent, title, start);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // Without a parent it would be a window of its own in the task bar.
    if (!parent)
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Read before the dialog is deleted: RunPageDialog deletes it.
    QStringList chosen;
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] { chosen = dialog->selectedFiles(); });
    if (RunPageDialog(dialog) != QDialog::Accepted)
        return {};
    return chosen;
}
