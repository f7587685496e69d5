#include "browser/proxy_login_box.h"

#include "browser/page_dialog.h"
#include "server/reply_words.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<ProxyLogin> AskProxyLogin(QWidget* parent, const QString& proxyHost, bool again)
{
    auto* box = new QDialog(parent);
    box->setWindowTitle(QStringLiteral("提示"));
    // The host came from the desk's settings or the engine: shown only when
    // it is a bare host name.
    const QString host = ShownHost(proxyHost);
    auto* text = new QLabel(
        (again ? QStringLiteral("代理服务器 %1 拒绝了用户名或密码，请重新输入：")
               : QStringLiteral("代理服务器 %1 需要用户名和密码："))
            .arg(host));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* user = new QLineEdit;
    user->setAccessibleName(QStringLiteral("用户名"));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("密码"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), user);
    form->addRow(QStringLiteral("密码："), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    box->setMinimumWidth(360);
    // Without a window of its own to sit on, it stays above the others.
    if (!parent)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    user->setFocus();

    // Read before the box is deleted: RunPageDialog deletes it.
    std::optional<ProxyLogin> typed;
    QObject::connect(box, &QDialog::accepted, box, [&typed, user, password] {
        typed = ProxyLogin{user->text(), password->text()};
    });
    if (RunPageDialog(box) != QDialog::Accepted || !typed || typed->user.isEmpty())
        return std::nullopt;
    return typed;
}
