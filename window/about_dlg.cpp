#include "window/about_dlg.h"

#include "browser/browser_runtime.h"
#include "vantor_config.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("关于 Vantor"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    auto* version = new QLabel(QStringLiteral("Vantor，%1 版").arg(QString::fromUtf8(vantor_config::kShortVersion)), this);
    version->setTextFormat(Qt::PlainText);
    auto* build = new QLabel(QStringLiteral("版本 %1").arg(QString::fromUtf8(vantor_config::kVersion)), this);
    build->setTextFormat(Qt::PlainText);
    build->setEnabled(false);
    // What the pages run in, for the help desk: the distribution gives this
    // engine no security fixes.
    auto* engine = new QLabel(BrowserRuntime::EngineVersion(), this);
    engine->setObjectName(QStringLiteral("engineVersion"));
    engine->setTextFormat(Qt::PlainText);
    engine->setEnabled(false);
    auto* second = new QLabel(QString::fromUtf8(vantor_config::kAboutText), this);
    second->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(version, 0, 1);
    grid->addWidget(second, 1, 1);
    grid->addWidget(build, 2, 1);
    grid->addWidget(engine, 3, 1);
    grid->addWidget(ok, 4, 1, Qt::AlignRight);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
