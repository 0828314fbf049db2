/*
 * Builds the About pane top to bottom in one vertical layout: the application icon drawn at 96×96,
 * the name, the build's version, a release line, a credit line, a wrapped credits paragraph, then
 * a centred row of two buttons. The page acts on no click itself; each button only re-emits
 * projectPageRequested or supportRequested, so whoever owns the page decides what they do.
 */
#include "AboutPage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace burrow {

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutPreferences"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/burrow.svg")).pixmap(96, 96));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("<b style='font-size:18pt'>Burrow</b>"), this);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    // BURROW_VERSION comes from the build, and the object name lets the version label be found by
    // name with findChild.
    auto* version = new QLabel(tr("Version %1").arg(QStringLiteral(BURROW_VERSION)), this);
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(tr("Released December 2026"), this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(tr("© 2026 Kestrel Haven"), this), 0, Qt::AlignHCenter);
    auto* credits = new QLabel(tr("Burrow drives OpenSSH and keeps secrets in your desktop's Secret Service. "
                                  "Built with Qt, OpenSSL and libsecret."),
                               this);
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignCenter);
    layout->addWidget(credits);
    auto* buttons = new QHBoxLayout;
    auto* project = new QPushButton(tr("Project Page"), this);
    auto* support = new QPushButton(tr("Request Support..."), this);
    // A click opens nothing here: it is forwarded as the page's own signal.
    connect(project, &QPushButton::clicked, this, &AboutPage::projectPageRequested);
    connect(support, &QPushButton::clicked, this, &AboutPage::supportRequested);
    // The stretches on both sides keep the two buttons centred together.
    buttons->addStretch();
    buttons->addWidget(project);
    buttons->addWidget(support);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The trailing stretch takes spare height, so the content stays at the top.
    layout->addStretch();
}

} // namespace burrow
