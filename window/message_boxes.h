#pragma once
#include <QString>

// The client's own notices: warning icon, caption "提示", one OK button.
void ShowWarningBox(const QString& text);

// A page's alert and confirm: caption "提示", no icon, no owner window, kept
// above other windows. The page's text is shown literally, never as markup.
// With stopDialogs the box carries a check box to stop the page's boxes, and
// tells whether the user ticked it.
void ShowPageAlert(const QString& text, bool* stopDialogs = nullptr);
// True for OK; Cancel, Escape, the close box and the program's end give false.
bool ShowPageConfirm(const QString& text, bool* stopDialogs = nullptr);

inline const QString kBoxCaption = QStringLiteral("提示");
