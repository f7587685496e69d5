#include "browser/find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>

FindBar::FindBar(QWebEngineView& view) : QFrame(&view), m_view(view)
{
    setObjectName(QStringLiteral("findBar"));
    setAccessibleName(QStringLiteral("查找"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    m_text = new QLineEdit(this);
    m_text->setPlaceholderText(QStringLiteral("在页面中查找"));
    m_text->setAccessibleName(QStringLiteral("查找内容"));
    m_text->setMinimumWidth(220);
    m_count = new QLabel(this);
    m_count->setMinimumWidth(60);
    const auto button = [this, row](const QString& text, const QString& name, auto action) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(name);
        b->setAccessibleName(name);
        connect(b, &QToolButton::clicked, this, action);
        row->addWidget(b);
    };
    row->addWidget(m_text);
    row->addWidget(m_count);
    button(QStringLiteral("↑"), QStringLiteral("上一个"), [this] { Find(true); });
    button(QStringLiteral("↓"), QStringLiteral("下一个"), [this] { Find(false); });
    button(QStringLiteral("×"), QStringLiteral("关闭查找"), [this] { Close(); });
    // Each change of the text starts a new search from the top.
    connect(m_text, &QLineEdit::textEdited, this, [this] { Find(false); });
    connect(m_view.page(), &QWebEnginePage::findTextFinished, this, &FindBar::ShowResult);
    m_text->installEventFilter(this);
    m_view.installEventFilter(this);
    hide();
}

void FindBar::Open()
{
    Place();
    show();
    raise();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
    if (!m_text->text().isEmpty())
        Find(false);
}

void FindBar::Close()
{
    if (isHidden())
        return;
    hide();
    // An empty search ends the find: the highlights go, the active match
    // stays selected, as a browser leaves it.
    m_view.page()->findText(QString());
    m_count->clear();
    m_view.setFocus(Qt::OtherFocusReason);
}

void FindBar::Find(bool backward)
{
    const QString text = m_text->text();
    if (text.isEmpty()) {
        m_view.page()->findText(QString());
        m_count->clear();
        return;
    }
    m_view.page()->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::ShowResult(const QWebEngineFindTextResult& result)
{
    if (isHidden() || m_text->text().isEmpty())
        return;
    m_count->setText(result.numberOfMatches() == 0 ? QStringLiteral("无结果")
                                                   : QStringLiteral("%1/%2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

void FindBar::Place()
{
    adjustSize();
    constexpr int kMargin = 12;
    move(std::max(0, m_view.width() - width() - kMargin), 0);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::Resize && isVisible())
        Place();
    // The engine puts a new widget of its own into the view when a page
    // moves to another renderer; the bar stays above it.
    if (watched == &m_view && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
