#pragma once
#include <QDialog>
#include <QFileDialog>
#include <QStringList>

// A dialog the engine waits for (a page's file choice, a prompt, a
// download's save-as): the engine needs the answer before it goes on, so a
// nested loop runs until the dialog is answered. The dialog is on the heap
// and watched: its parent window (a pop-up) may close meanwhile, and the
// main window's close or the program's end leaves the loop. Not modal: the
// other windows, and closing them, stay open to the user.

// Shows `dialog` and waits; its result, or Rejected when it went away
// unanswered. Deletes the dialog.
int RunPageDialog(QDialog* dialog);

// The files (or folder, or file to save) the user chose; empty when
// cancelled or gone. `parent` may go away while the dialog is up.
QStringList RunFileDialog(QWidget* parent, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept,
                          const QString& title, const QString& start);
