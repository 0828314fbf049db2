/*
 * Shows one tunnel's forwardings as rich-text lines, with live traffic figures and a button that
 * tests the local forwardings once. showTunnel keeps its own copy of the tunnel, then calls render
 * and updateTimer. A one-second timer asks TunnelHost to refresh the figures, and it runs only
 * while the panel is visible and the tunnel active; show and hide events start or stop it. Links
 * of the form "open:<index>" open that forwarding in the browser. testForwards runs one
 * ForwardCheck at a time, held in m_check until its finished handler writes the results and clears
 * it.
 */
#include "ForwardsPanel.h"

#include "model/TunnelRuntime.h"
#include "session/ForwardCheck.h"
#include "session/TunnelHost.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace burrow {

namespace {

// One second between figure refreshes.
constexpr int kRefreshMs = 1000;

QString shownAddress(const QString& host, qint64 port)
{
    return (host.contains(u':') && !host.startsWith(u'[') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

} // namespace

ForwardsPanel::ForwardsPanel(TunnelHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_lines = new QLabel(this);
    m_lines->setObjectName(QStringLiteral("ForwardLines"));
    m_lines->setTextFormat(Qt::RichText);
    m_lines->setWordWrap(true);
    // With this flag the links in the text can be clicked or followed from the keyboard, which
    // emits linkActivated.
    m_lines->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(m_lines, &QLabel::linkActivated, this, [this](const QString& link) {
        // "open:3" gives index 3 after the five-character prefix. Text that is not a number gives
        // 0, and openInBrowser checks the range.
        if (link.startsWith(QLatin1StringView("open:")))
            openInBrowser(link.mid(5).toInt());
    });
    layout->addWidget(m_lines);
    auto* row = new QHBoxLayout;
    m_test = new QPushButton(tr("Test Forwards"), this);
    m_test->setObjectName(QStringLiteral("TestForwardsButton"));
    m_test->setToolTip(tr("Connect to each local forwarding once and see whose destination answers"));
    connect(m_test, &QPushButton::clicked, this, &ForwardsPanel::testForwards);
    row->addWidget(m_test);
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(QStringLiteral("TestForwardsResult"));
    m_testResult->setWordWrap(true);
    m_testResult->setTextFormat(Qt::PlainText);
    row->addWidget(m_testResult, 1);
    layout->addLayout(row);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { m_host.refreshForwardFigures(); });
}

ForwardsPanel::~ForwardsPanel() = default;

void ForwardsPanel::showTunnel(const Tunnel* tunnel)
{
    // other is true when the shown tunnel changes or is set to or from none. An updated copy of
    // the same tunnel keeps a running check and its result.
    const bool other = !tunnel || !m_tunnel || m_tunnel->tunnelId() != tunnel->tunnelId();
    if (tunnel)
        m_tunnel = *tunnel;
    else
        m_tunnel.reset();
    if (other) {
        // A pending check for the previous tunnel is dropped, so its results never appear under
        // another tunnel.
        delete m_check;
        m_testResult->clear();
        // A newly shown tunnel's figures now, not in a second.
        if (m_tunnel && m_tunnel->isActive() && isVisible())
            m_host.refreshForwardFigures();
    }
    render();
    updateTimer();
}

QString ForwardsPanel::figuresText(const ForwardActivity& a)
{
    // Without a connection count the line says "not counted", even when byte counts are present.
    if (!a.connections)
        return tr("not counted");
    QStringList parts{tr("%n connection(s)", nullptr, *a.connections)};
    const QLocale locale;
    // SI units with one decimal: 1500000 bytes shows as about "1.5 MB".
    if (a.received)
        parts << tr("%1 received").arg(locale.formattedDataSize(qint64(*a.received), 1, QLocale::DataSizeSIFormat));
    if (a.sent)
        parts << tr("%1 sent").arg(locale.formattedDataSize(qint64(*a.sent), 1, QLocale::DataSizeSIFormat));
    return parts.join(QStringLiteral(" · "));
}

void ForwardsPanel::render()
{
    // The test button works only while the tunnel is active and no check is running.
    m_test->setEnabled(m_tunnel && m_tunnel->isActive() && !m_check);
    if (!m_tunnel || m_tunnel->forwardings().isEmpty()) {
        m_lines->setText(m_tunnel ? tr("No forwardings.") : QString());
        return;
    }
    const bool on = m_tunnel->isActive();
    const bool gatewayPorts = m_tunnel->boolean(TunnelField::gateway_ports);
    const bool ipv6 = m_tunnel->integer(TunnelField::address_family) == SshConnection::IPv6;
    const QList<ForwardActivity> activity = m_tunnel->runtime()->forwardActivity();
    const QStringList kinds = Forwarding::types();
    QString html;
    const QList<Forwarding>& forwardings = m_tunnel->forwardings();
    for (qsizetype i = 0; i < forwardings.size(); ++i) {
        const Forwarding& f = forwardings[i];
        const qint64 type = f.integer(ForwardingField::type);
        const qint64 port = f.integer(ForwardingField::port);
        QString route;
        // A local forwarding reads local address → target, a remote one reads server port →
        // target, and any other type is shown as SOCKS on a local address.
        if (type == Forwarding::Local)
            route = shownAddress(f.browserHost(gatewayPorts, ipv6), port) + QStringLiteral(" → ") + f.sshTarget();
        else if (type == Forwarding::Remote)
            route = tr("server port %1").arg(port) + QStringLiteral(" → ") + f.sshTarget();
        else
            route = tr("SOCKS on %1").arg(shownAddress(f.browserHost(gatewayPorts, ipv6), port));
        // "Local 127.0.0.1:5432 → db:5432  Open in Browser", then what it carries, then its problem.
        QString line = QStringLiteral("<b>%1</b> %2").arg(kinds.value(type).toHtmlEscaped(), route.toHtmlEscaped());
        // The link is offered only for enabled local forwardings. Its href carries the row index
        // that openInBrowser reads back.
        if (f.isEnabled() && type == Forwarding::Local)
            line += QStringLiteral("&nbsp;&nbsp;<a href=\"open:%1\">%2</a>")
                        .arg(i)
                        .arg(tr("Open in Browser").toHtmlEscaped());
        // A disabled forwarding says so whether or not the tunnel runs. Figures and problems
        // appear only while it is on.
        if (!f.isEnabled()) {
            line += QStringLiteral("<br>") + tr("disabled").toHtmlEscaped();
        } else if (on) {
            // Activity is matched to forwardings by position. value(i) gives a default entry when
            // the list is shorter.
            const ForwardActivity now = activity.value(i);
            line += QStringLiteral("<br>") + figuresText(now).toHtmlEscaped();
            if (!now.problem.isEmpty())
                line += QStringLiteral("<br>⚠ ") +
                        tr("The destination did not answer: %1 (%2)")
                            .arg(now.problem,
                                 QLocale().toString(now.problemSince.toLocalTime().time(), QLocale::ShortFormat))
                            .toHtmlEscaped();
        }
        // A blank line separates forwardings; the first has none before it.
        html += (html.isEmpty() ? QString() : QStringLiteral("<br><br>")) + line;
    }
    m_lines->setText(html);
}

void ForwardsPanel::openInBrowser(qsizetype forwarding)
{
    // The index comes from the shown text, so it is checked against the forwardings held now.
    if (!m_tunnel || forwarding < 0 || forwarding >= m_tunnel->forwardings().size())
        return;
    const bool gatewayPorts = m_tunnel->boolean(TunnelField::gateway_ports);
    const bool ipv6 = m_tunnel->integer(TunnelField::address_family) == SshConnection::IPv6;
    QDesktopServices::openUrl(m_tunnel->forwardings()[forwarding].browserUrl(gatewayPorts, ipv6));
}

void ForwardsPanel::testForwards()
{
    // Does nothing while the tunnel is inactive or a check is already running.
    if (!m_tunnel || !m_tunnel->isActive() || m_check)
        return;
    m_check = new ForwardCheck(*m_tunnel, this);
    m_testResult->setText(tr("Trying…"));
    // The handler uses the captured pointer because it clears m_check itself before it is done.
    connect(m_check, &ForwardCheck::finished, this, [this, check = m_check.data()] {
        QStringList said;
        for (const ForwardCheck::Result& r : check->results())
            said << (r.answered ? tr("%1 answers").arg(r.destination)
                                : tr("%1 does not answer: %2").arg(r.destination, r.reason));
        m_testResult->setText(said.isEmpty() ? tr("No local forwarding to try.") : said.join(u'\n'));
        // deleteLater, because this runs inside the check's own finished signal.
        check->deleteLater();
        m_check.clear();
        render();
    });
    // Rendering before starting disables the test button while the check runs.
    render();
    m_check->start();
}

void ForwardsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Figures are asked for at once when the panel appears, instead of a second later.
    if (m_tunnel && m_tunnel->isActive())
        m_host.refreshForwardFigures();
    updateTimer();
}

void ForwardsPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void ForwardsPanel::updateTimer()
{
    // Nobody looks, or nothing to count: nothing wakes up.
    if (isVisible() && m_tunnel && m_tunnel->isActive())
        m_refresh.start();
    else
        m_refresh.stop();
}

} // namespace burrow
