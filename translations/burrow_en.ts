<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Tunnel</name>
    <message numerus="yes">
        <source>Connection failed, retry after %n seconds...</source>
        <translation>
            <numerusform>Connection failed, retry after %n second...</numerusform>
            <numerusform>Connection failed, retry after %n seconds...</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TunnelExchange</name>
    <message numerus="yes">
        <source>%n tunnel(s) imported</source>
        <translation>
            <numerusform>%n tunnel imported</numerusform>
            <numerusform>%n tunnels imported</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n already there</source>
        <translation>
            <numerusform>%n was already there</numerusform>
            <numerusform>%n were already there</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n malformed</source>
        <translation>
            <numerusform>%n was malformed</numerusform>
            <numerusform>%n were malformed</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TunnelNotices</name>
    <message numerus="yes">
        <source>It was down for %n seconds.</source>
        <translation>
            <numerusform>It was down for %n second.</numerusform>
            <numerusform>It was down for %n seconds.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>burrow::QuestionDialog</name>
    <message numerus="yes">
        <source>%n more question(s) wait(s) after this one.</source>
        <translation>
            <numerusform>%n more question waits after this one.</numerusform>
            <numerusform>%n more questions wait after this one.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>burrow::SshConfigImport</name>
    <message numerus="yes">
        <source>%n host(s) without forwards left out</source>
        <translation>
            <numerusform>%n host without forwards left out</numerusform>
            <numerusform>%n hosts without forwards left out</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>burrow::SshConfigReader</name>
    <message numerus="yes">
        <source>%n included file(s) not read</source>
        <translation>
            <numerusform>%n included file was not read</numerusform>
            <numerusform>%n included files were not read</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>burrow::TrayController</name>
    <message numerus="yes">
        <source>%n on</source>
        <translation>
            <numerusform>%n on</numerusform>
            <numerusform>%n on</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n reconnecting: %1</source>
        <translation>
            <numerusform>, %n reconnecting: %1</numerusform>
            <numerusform>, %n reconnecting: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n failed: %1</source>
        <translation>
            <numerusform>, %n failed: %1</numerusform>
            <numerusform>, %n failed: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1: %2 of %n on</source>
        <translation><numerusform>%1: %2 of %n on</numerusform><numerusform>%1: %2 of %n on</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>, %n failed</source>
        <translation><numerusform>, %n failed</numerusform><numerusform>, %n failed</numerusform></translation>
    </message>
</context>
<context>
    <name>burrow::ControlClient</name>
    <message numerus="yes">
        <source>%n tunnel(s) are named “%1”; give one of their ids: %2</source>
        <translation><numerusform>%n tunnel is named “%1”; give its id: %2</numerusform><numerusform>%n tunnels are named “%1”; give one of their ids: %2</numerusform></translation>
    </message>
</context>
<context>
    <name>burrow::GroupedTunnelModel</name>
    <message numerus="yes">
        <source>%1 of %n on</source>
        <translation><numerusform>%1 of %n on</numerusform><numerusform>%1 of %n on</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>, %n failed</source>
        <translation><numerusform>, %n failed</numerusform><numerusform>, %n failed</numerusform></translation>
    </message>
</context>
<context>
    <name>burrow::MainWindow</name>
    <message numerus="yes">
        <source>Its %n tunnel(s) stay, without a group.</source>
        <translation><numerusform>Its tunnel stays, without a group.</numerusform><numerusform>Its %n tunnels stay, without a group.</numerusform></translation>
    </message>
</context>
<context>
    <name>burrow::DemandGates</name>
    <message numerus="yes">
        <source>No connection for %n second(s): closing until the next one</source>
        <translation><numerusform>No connection for %n second: closing until the next one</numerusform><numerusform>No connection for %n seconds: closing until the next one</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n connection(s) open at once, the most one tunnel takes: new ones are closed until one ends</source>
        <translation><numerusform>%n connection open at once, the most one tunnel takes: new ones are closed until one ends</numerusform><numerusform>%n connections open at once, the most one tunnel takes: new ones are closed until one ends</numerusform></translation>
    </message>
</context>
<context>
    <name>burrow::ForwardsPanel</name>
    <message numerus="yes">
        <source>%n connection(s)</source>
        <translation><numerusform>%n connection</numerusform><numerusform>%n connections</numerusform></translation>
    </message>
</context>
</TS>
