#pragma once

#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace burrow {

class ForwardCheck;
class TunnelHost;

// The selected tunnel's forwardings in the details pane: where each listens and leads; while the
// tunnel is on, its open connections and bytes each way (read afresh every second, and only while
// the panel shows), a warning with ssh's reason while its destination does not answer, and for a
// local one Open in Browser. Test Forwards tries each local forwarding once and says which answer.
class ForwardsPanel final : public QWidget
{
    Q_OBJECT

public:
    explicit ForwardsPanel(TunnelHost& host, QWidget* parent = nullptr);
    ~ForwardsPanel() override;

    // Shows this tunnel's forwardings (none: empty), as they are now.
    void showTunnel(const Tunnel* tunnel);
    // Opens the tunnel's forwarding at this index in the browser.
    void openInBrowser(qsizetype forwarding);
    void testForwards();

    // What one forwarding's line says of its activity: "2 connections · 1.2 MB received · 30 kB sent".
    static QString figuresText(const ForwardActivity& activity);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void updateTimer();

    TunnelHost& m_host;
    std::optional<Tunnel> m_tunnel;
    QLabel* m_lines = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_testResult = nullptr;
    QTimer m_refresh;
    QPointer<ForwardCheck> m_check;
};

} // namespace burrow
