#pragma once
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The client's own notices: warning icon, caption "提示", one OK button.
void ShowWarningBox(const QString& text);

// A page's alert and confirm: caption "提示", no icon, over the page's window
// (`window`, may be null) and kept above other windows. The page's text is
// shown literally, never as markup. With stopDialogs the box carries a check
// box to stop the page's boxes, and tells whether the user ticked it.
void ShowPageAlert(QWidget* window, const QString& text, bool* stopDialogs = nullptr);
// True for OK; Cancel, Escape, the close box, the window's end and the
// program's end give false.
bool ShowPageConfirm(QWidget* window, const QString& text, bool* stopDialogs = nullptr);

// The client's notice about a page (its renderer ended): as ShowWarningBox,
// but it returns at once and holds up nothing; the user closes it when done.
void ShowPageNotice(const QString& text);

// A question about a page ("提示", OK/Cancel), over the page's window, that
// returns at once: `reply` gets true for OK, false for Cancel, and nothing when the window
// went away before the user answered.
void AskPageQuestion(QWidget* window, const QString& text, std::function<void(std::optional<bool> yes)> reply);

inline const QString kBoxCaption = QStringLiteral("提示");
