<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Application</name>
    <message>
        <source>Burrow keeps your SSH tunnels at hand: local, remote and SOCKS forwardings, turned on and off from the tray, reconnected when the network drops.</source>
        <translation>Burrow hält Ihre SSH-Tunnel griffbereit: lokale, entfernte und SOCKS-Weiterleitungen, im Infobereich ein- und ausgeschaltet und neu verbunden, wenn das Netz abbricht.</translation>
    </message>
</context>
<context>
    <name>AtomicFile</name>
    <message>
        <source>%1 was not saved: %2</source>
        <translation>%1 wurde nicht gespeichert: %2</translation>
    </message>
    <message>
        <source>%1 was not written: %2</source>
        <translation>%1 wurde nicht geschrieben: %2</translation>
    </message>
    <message>
        <source>%1 is a link that belongs to another user</source>
        <translation>%1 ist eine Verknüpfung, die einem anderen Benutzer gehört</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>es ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it belongs to another user, in a folder shared with others</source>
        <translation>sie gehört einem anderen Benutzer, in einem mit anderen geteilten Ordner</translation>
    </message>
</context>
<context>
    <name>DialogPrompter</name>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Burrow - Unknown Server Key</source>
        <translation>Burrow - Unbekannter Serverschlüssel</translation>
    </message>
    <message>
        <source>the server</source>
        <translation>dem Server</translation>
    </message>
    <message>
        <source>Do you trust the key of %1?</source>
        <translation>Vertrauen Sie dem Schlüssel von %1?</translation>
    </message>
    <message>
        <source>Tunnel “%1”: do you trust the key of %2?</source>
        <translation>Tunnel „%1“: Vertrauen Sie dem Schlüssel von %2?</translation>
    </message>
    <message>
        <source>This computer has not connected to this server before. The server identifies itself with this %1 key:

%2

Trust it only if it is the key you expect (ask the server&apos;s administrator). A trusted key is remembered in ~/.ssh/known_hosts.</source>
        <translation>Dieser Computer war noch nie mit diesem Server verbunden. Der Server weist sich mit diesem %1-Schlüssel aus:

%2

Vertrauen Sie ihm nur, wenn es der erwartete Schlüssel ist (fragen Sie die Verwaltung des Servers). Ein vertrauter Schlüssel wird in ~/.ssh/known_hosts gespeichert.</translation>
    </message>
    <message>
        <source>Yes, Trust It</source>
        <translation>Ja, vertrauen</translation>
    </message>
    <message>
        <source>Burrow - Confirm</source>
        <translation>Burrow - Bestätigen</translation>
    </message>
    <message>
        <source>Tunnel “%1”: %2</source>
        <translation>Tunnel „%1“: %2</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Burrow - Security Key</source>
        <translation>Burrow - Sicherheitsschlüssel</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
</context>
<context>
    <name>burrow::TunnelSession</name>
    <message>
        <source>The server&apos;s key is not known (or has changed) and without a window no one can accept it: run “burrow up %4” at a terminal or keep “burrow answer” running, turn the tunnel on once in Burrow&apos;s window, or run “ssh -p %1 %2@%3” once</source>
        <translation>Der Schlüssel des Servers ist unbekannt (oder hat sich geändert), und ohne Fenster kann ihn niemand annehmen: Führen Sie „burrow up %4“ in einem Terminal aus oder lassen Sie „burrow answer“ laufen, schalten Sie den Tunnel einmal in Burrows Fenster ein, oder führen Sie einmal „ssh -p %1 %2@%3“ aus</translation>
    </message>
    <message>
        <source>The server accepted no password (none is stored, or the stored one is wrong), and without a window no one can type one: run “burrow up %1” at a terminal or keep “burrow answer” running, or store the right password with secret-tool</source>
        <translation>Der Server hat kein Passwort angenommen (keines ist gespeichert, oder das gespeicherte ist falsch), und ohne Fenster kann niemand eines eingeben: Führen Sie „burrow up %1“ in einem Terminal aus oder lassen Sie „burrow answer“ laufen, oder speichern Sie das richtige Passwort mit secret-tool</translation>
    </message>
    <message>
        <source>The server asks for a one-time code (or another answer that is never stored), and without a window no one can type it: run “burrow up %1” at a terminal, or keep “burrow answer” running</source>
        <translation>Der Server fragt nach einem Einmalcode (oder einer anderen Antwort, die nie gespeichert wird), und ohne Fenster kann ihn niemand eingeben: Führen Sie „burrow up %1“ in einem Terminal aus, oder lassen Sie „burrow answer“ laufen</translation>
    </message>
    <message>
        <source>The key&apos;s passphrase is not stored, and without a window no one can type it: run “burrow up %1” at a terminal or keep “burrow answer” running</source>
        <translation>Die Passphrase des Schlüssels ist nicht gespeichert, und ohne Fenster kann sie niemand eingeben: Führen Sie „burrow up %1“ in einem Terminal aus oder lassen Sie „burrow answer“ laufen</translation>
    </message>
</context>
<context>
    <name>NumberValidator</name>
    <message>
        <source>Port number must be in the range from 1 to 65535</source>
        <translation>Die Portnummer muss zwischen 1 und 65535 liegen</translation>
    </message>
    <message>
        <source>Port number must be in the range from 1024 to 65535</source>
        <translation>Die Portnummer muss zwischen 1024 und 65535 liegen</translation>
    </message>
    <message>
        <source>Value must be a positive integer</source>
        <translation>Der Wert muss eine positive ganze Zahl sein</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Forwarding</name>
    <message>
        <source>Local</source>
        <translation>Lokal</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Entfernt</translation>
    </message>
    <message>
        <source>Dynamic</source>
        <translation>Dynamisch</translation>
    </message>
    <message>
        <source>• Local connections to %1:%2 forwarded to remote address %3:%4
</source>
        <translation>• Lokale Verbindungen zu %1:%2 werden an die entfernte Adresse %3:%4 weitergeleitet
</translation>
    </message>
    <message>
        <source>• Remote connections from %1:%2 forwarded to address %3:%4
</source>
        <translation>• Entfernte Verbindungen von %1:%2 werden an die Adresse %3:%4 weitergeleitet
</translation>
    </message>
    <message>
        <source>• Dynamic forwarding listening on %1:%2
</source>
        <translation>• Dynamische Weiterleitung wartet auf %1:%2
</translation>
    </message>
    <message>
        <source>%1 is an IPv6 address, but the tunnel uses IPv4 alone: no connection through this forwarding can reach it</source>
        <translation>%1 ist eine IPv6-Adresse, aber der Tunnel verwendet nur IPv4: Keine Verbindung über diese Weiterleitung kann sie erreichen</translation>
    </message>
    <message>
        <source>%1 is an IPv4 address, but the tunnel uses IPv6 alone: no connection through this forwarding can reach it</source>
        <translation>%1 ist eine IPv4-Adresse, aber der Tunnel verwendet nur IPv6: Keine Verbindung über diese Weiterleitung kann sie erreichen</translation>
    </message>
</context>
<context>
    <name>SshConnection</name>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Private Key</source>
        <translation>Privater Schlüssel</translation>
    </message>
    <message>
        <source>SOCKS v5</source>
        <translation>SOCKS v5</translation>
    </message>
    <message>
        <source>SOCKS v4</source>
        <translation>SOCKS v4</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
</context>
<context>
    <name>ImportedKey</name>
    <message>
        <source>A private key needs a name.</source>
        <translation>Ein privater Schlüssel braucht einen Namen.</translation>
    </message>
    <message>
        <source>“%1” cannot name a private key.</source>
        <translation>„%1“ kann keinen privaten Schlüssel benennen.</translation>
    </message>
    <message>
        <source>A private key name cannot contain “/”.</source>
        <translation>Der Name eines privaten Schlüssels darf kein „/“ enthalten.</translation>
    </message>
    <message>
        <source>ssh cannot use a private key whose name has “&quot;”, “%”, “$” or a control character.</source>
        <translation>ssh kann keinen privaten Schlüssel verwenden, dessen Name „&quot;“, „%“, „$“ oder ein Steuerzeichen enthält.</translation>
    </message>
</context>
<context>
    <name>Tunnel</name>
    <message>
        <source>Waiting...</source>
        <translation>Wartet …</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindet …</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Not Connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Tunnel is not connected.</source>
        <translation>Der Tunnel ist nicht verbunden.</translation>
    </message>
    <message>
        <source>Tunnel is waiting to be turned on.</source>
        <translation>Der Tunnel wartet darauf, eingeschaltet zu werden.</translation>
    </message>
    <message>
        <source>Tunnel is turned on but is not connected.</source>
        <translation>Der Tunnel ist eingeschaltet, aber nicht verbunden.</translation>
    </message>
    <message>
        <source>%1. Click Log for details.</source>
        <translation>%1. Einzelheiten stehen im Protokoll.</translation>
    </message>
    <message>
        <source>Invalid JSON dictionary</source>
        <translation>Ungültiges JSON-Objekt</translation>
    </message>
    <message>
        <source>Invalid server or login name</source>
        <translation>Ungültiger Server- oder Anmeldename</translation>
    </message>
    <message>
        <source>Private key not found</source>
        <translation>Privater Schlüssel nicht gefunden</translation>
    </message>
    <message>
        <source>Invalid port forwarding type</source>
        <translation>Ungültige Art der Portweiterleitung</translation>
    </message>
    <message>
        <source>Invalid proxy server</source>
        <translation>Ungültiger Proxy-Server</translation>
    </message>
    <message numerus="yes">
        <source>Connection failed, retry after %n seconds...</source>
        <translation>
            <numerusform>Fehlgeschlagen, neuer Versuch in %n Sekunde …</numerusform>
            <numerusform>Fehlgeschlagen, neuer Versuch in %n Sekunden …</numerusform>
        </translation>
    </message>
    <message>
        <source>Connected, but the server refuses forwarding</source>
        <translation>Verbunden, aber der Server verweigert die Weiterleitung</translation>
    </message>
    <message>
        <source>The server refuses to open forwarded connections (%1). Click Log for details.</source>
        <translation>Der Server verweigert weitergeleitete Verbindungen (%1). Einzelheiten stehen im Protokoll.</translation>
    </message>
    <message>
        <source>Invalid jump host</source>
        <translation>Ungültiger Sprung-Host</translation>
    </message>
    <message>
        <source>Use either a jump host or a proxy, not both</source>
        <translation>Entweder einen Sprung-Host oder einen Proxy verwenden, nicht beides</translation>
    </message>
    <message>
        <source>Burrow&apos;s ssh config could not be written</source>
        <translation>Die ssh-Konfiguration von Burrow konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Rename the private key “%1” in Preferences: %2</source>
        <translation>Benennen Sie den privaten Schlüssel „%1“ in den Einstellungen um: %2</translation>
    </message>
    <message>
        <source>The forwarding to “%1” names no host: edit the tunnel</source>
        <translation>Die Weiterleitung zu „%1“ nennt keinen Host: bearbeiten Sie den Tunnel</translation>
    </message>
    <message>
        <source>Ready: connects when used</source>
        <translation>Bereit: verbindet bei Gebrauch</translation>
    </message>
    <message>
        <source>Burrow listens on the tunnel&apos;s forwarded ports and connects when the first connection comes.</source>
        <translation>Burrow lauscht auf den weitergeleiteten Ports des Tunnels und verbindet, sobald die erste Verbindung kommt.</translation>
    </message>
    <message>
        <source>Port %1 cannot be listened on: %2</source>
        <translation>Auf Port %1 kann nicht gelauscht werden: %2</translation>
    </message>
    <message>
        <source>A tunnel that connects when first used needs a local or dynamic forwarding to wait on</source>
        <translation>Ein Tunnel, der bei Gebrauch verbindet, braucht eine lokale oder dynamische Weiterleitung, auf der er wartet</translation>
    </message>
    <message>
        <source>Nothing listens there</source>
        <translation>Dort lauscht nichts</translation>
    </message>
    <message>
        <source>ssh closed the connection</source>
        <translation>ssh hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>The path of Burrow&apos;s runtime folder is too long for a socket: %1</source>
        <translation>Der Pfad von Burrows Laufzeitordner ist für einen Socket zu lang: %1</translation>
    </message>
</context>
<context>
    <name>PortHolders</name>
    <message>
        <source>another user&apos;s program</source>
        <translation>das Programm eines anderen Benutzers</translation>
    </message>
    <message>
        <source>%1 (pid %2)</source>
        <translation>%1 (PID %2)</translation>
    </message>
</context>
<context>
    <name>TunnelExchange</name>
    <message numerus="yes">
        <source>%n tunnel(s) imported</source>
        <translation>
            <numerusform>%n Tunnel importiert</numerusform>
            <numerusform>%n Tunnel importiert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n already there</source>
        <translation>
            <numerusform>%n war bereits vorhanden</numerusform>
            <numerusform>%n waren bereits vorhanden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n malformed</source>
        <translation>
            <numerusform>%n war fehlerhaft</numerusform>
            <numerusform>%n waren fehlerhaft</numerusform>
        </translation>
    </message>
    <message>
        <source>Nothing new to import</source>
        <translation>Nichts Neues zu importieren</translation>
    </message>
    <message>
        <source>Missing JSON dictionary</source>
        <translation>JSON-Objekt fehlt</translation>
    </message>
    <message>
        <source>%1 (at character %2)</source>
        <translation>%1 (bei Zeichen %2)</translation>
    </message>
    <message>
        <source>“%1” was imported as “%2”: another tunnel has that name</source>
        <translation>„%1“ wurde als „%2“ importiert: ein anderer Tunnel trägt diesen Namen</translation>
    </message>
</context>
<context>
    <name>TunnelNotices</name>
    <message>
        <source>Tunnel “%1” is down</source>
        <translation>Tunnel „%1“ ist unterbrochen</translation>
    </message>
    <message>
        <source>%1
Burrow keeps trying to reconnect.</source>
        <translation>%1
Burrow versucht weiter, die Verbindung wiederherzustellen.</translation>
    </message>
    <message>
        <source>“%1” asks you to trust a server key</source>
        <translation>„%1“ bittet Sie, einem Serverschlüssel zu vertrauen</translation>
    </message>
    <message>
        <source>“%1” needs your password</source>
        <translation>„%1“ braucht Ihr Passwort</translation>
    </message>
    <message>
        <source>The tunnel waits for your answer in Burrow&apos;s window.</source>
        <translation>Der Tunnel wartet in Burrows Fenster auf Ihre Antwort.</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Antworten</translation>
    </message>
    <message>
        <source>Tunnel “%1” stopped</source>
        <translation>Tunnel „%1“ wurde gestoppt</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll anzeigen</translation>
    </message>
    <message>
        <source>Tunnel “%1” is connected again</source>
        <translation>Tunnel „%1“ ist wieder verbunden</translation>
    </message>
    <message numerus="yes">
        <source>It was down for %n seconds.</source>
        <translation>
            <numerusform>Er war %n Sekunde lang unterbrochen.</numerusform>
            <numerusform>Er war %n Sekunden lang unterbrochen.</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1” waits for your security key</source>
        <translation>„%1“ wartet auf Ihren Sicherheitsschlüssel</translation>
    </message>
    <message>
        <source>Touch your security key: ssh goes on once it is touched.</source>
        <translation>Berühren Sie Ihren Sicherheitsschlüssel: ssh fährt fort, sobald er berührt wurde.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>“%1” asks you to confirm</source>
        <translation>„%1“ bittet um Ihre Bestätigung</translation>
    </message>
</context>
<context>
    <name>TunnelEngine</name>
    <message>
        <source>Authentication failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Port already in use</source>
        <translation>Port wird bereits verwendet</translation>
    </message>
    <message>
        <source>Couldn&apos;t execute local command</source>
        <translation>Lokaler Befehl konnte nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>OpenSSL version mismatch</source>
        <translation>OpenSSL-Versionen passen nicht zusammen</translation>
    </message>
    <message>
        <source>Unsupported key exchange type</source>
        <translation>Nicht unterstützte Art des Schlüsselaustauschs</translation>
    </message>
    <message>
        <source>No matching cipher found</source>
        <translation>Keine passende Verschlüsselung gefunden</translation>
    </message>
    <message>
        <source>Matching cipher is not supported</source>
        <translation>Die passende Verschlüsselung wird nicht unterstützt</translation>
    </message>
    <message>
        <source>No matching message authentication code found</source>
        <translation>Kein passender Nachrichtenauthentifizierungscode gefunden</translation>
    </message>
    <message>
        <source>Unsupported message authentication code)</source>
        <translation>Nicht unterstützter Nachrichtenauthentifizierungscode)</translation>
    </message>
    <message>
        <source>No matching compression algorithm found</source>
        <translation>Kein passendes Kompressionsverfahren gefunden</translation>
    </message>
    <message>
        <source>Unsupported compression algorithm code)</source>
        <translation>Nicht unterstütztes Kompressionsverfahren)</translation>
    </message>
    <message>
        <source>Bad kex alg</source>
        <translation>Ungültiges Schlüsselaustauschverfahren</translation>
    </message>
    <message>
        <source>No hostkey alg</source>
        <translation>Kein Host-Schlüsselverfahren</translation>
    </message>
    <message>
        <source>Bad hostkey alg</source>
        <translation>Ungültiges Host-Schlüsselverfahren</translation>
    </message>
    <message>
        <source>Bad kex md size</source>
        <translation>Ungültige Hash-Größe beim Schlüsselaustausch</translation>
    </message>
    <message>
        <source>Protocol major versions mismatch</source>
        <translation>Die Hauptversionen des Protokolls passen nicht zusammen</translation>
    </message>
    <message>
        <source>Forwarding disabled due to host key check failure</source>
        <translation>Weiterleitung wegen fehlgeschlagener Host-Schlüsselprüfung abgeschaltet</translation>
    </message>
    <message>
        <source>Fork proxy command failed</source>
        <translation>Der Proxy-Befehl konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>Couldn&apos;t wait for child local command</source>
        <translation>Auf den lokalen Befehl konnte nicht gewartet werden</translation>
    </message>
    <message>
        <source>Host key verification failed, you may want to click “Remove Fingerprint” button to accept new host key</source>
        <translation>Prüfung des Host-Schlüssels fehlgeschlagen. Mit „Fingerabdruck entfernen“ können Sie den neuen Host-Schlüssel annehmen</translation>
    </message>
    <message>
        <source>The server&apos;s key was not trusted: turn the tunnel on again and answer “Yes, Trust It” if it is the key you expect</source>
        <translation>Dem Schlüssel des Servers wurde nicht vertraut: Schalten Sie den Tunnel erneut ein und antworten Sie „Ja, vertrauen“, wenn es der erwartete Schlüssel ist</translation>
    </message>
    <message>
        <source>Server denied current authentication type</source>
        <translation>Der Server lehnt diese Anmeldeart ab</translation>
    </message>
    <message>
        <source>Unexpected authentication success</source>
        <translation>Unerwartet erfolgreiche Anmeldung</translation>
    </message>
    <message>
        <source>Disconnected with error</source>
        <translation>Mit Fehler getrennt</translation>
    </message>
    <message>
        <source>Failed to begin relaying via SOCKS</source>
        <translation>Weiterleitung über SOCKS konnte nicht beginnen</translation>
    </message>
    <message>
        <source>Failed to begin relaying via HTTP</source>
        <translation>Weiterleitung über HTTP konnte nicht beginnen</translation>
    </message>
    <message>
        <source>Fatal error</source>
        <translation>Schwerer Fehler</translation>
    </message>
    <message>
        <source>Timeout, server not responding</source>
        <translation>Zeitüberschreitung, der Server antwortet nicht</translation>
    </message>
    <message>
        <source>Timed out while waiting to read</source>
        <translation>Zeitüberschreitung beim Warten auf Daten</translation>
    </message>
    <message>
        <source>Connection closed by remote host</source>
        <translation>Verbindung von der Gegenseite geschlossen</translation>
    </message>
    <message>
        <source>Received disconnect from remote</source>
        <translation>Die Gegenseite hat die Verbindung getrennt</translation>
    </message>
    <message>
        <source>Timed out while waiting to write</source>
        <translation>Zeitüberschreitung beim Senden</translation>
    </message>
    <message>
        <source>Channel request failed</source>
        <translation>Kanalanfrage fehlgeschlagen</translation>
    </message>
    <message>
        <source>Protocol error</source>
        <translation>Protokollfehler</translation>
    </message>
    <message>
        <source>Too many packets with same key</source>
        <translation>Zu viele Pakete mit demselben Schlüssel</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>Packet write failed</source>
        <translation>Paket konnte nicht gesendet werden</translation>
    </message>
    <message>
        <source>Packet write connection closed</source>
        <translation>Verbindung beim Senden eines Pakets geschlossen</translation>
    </message>
    <message>
        <source>Operation timed out</source>
        <translation>Zeitüberschreitung</translation>
    </message>
    <message>
        <source>Connection reset by peer</source>
        <translation>Verbindung von der Gegenseite zurückgesetzt</translation>
    </message>
    <message>
        <source>No matching host key type found</source>
        <translation>Kein gemeinsamer Host-Schlüsseltyp gefunden</translation>
    </message>
    <message>
        <source>No matching key exchange method found</source>
        <translation>Kein gemeinsames Schlüsselaustauschverfahren gefunden</translation>
    </message>
    <message>
        <source>Not an SSH server</source>
        <translation>Kein SSH-Server</translation>
    </message>
    <message>
        <source>Proxy authentication failed</source>
        <translation>Anmeldung am Proxy fehlgeschlagen</translation>
    </message>
    <message>
        <source>Remote port forwarding failed for listen port %1</source>
        <translation>Entfernte Portweiterleitung für Port %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Connection closed unexpectedly</source>
        <translation>Verbindung unerwartet geschlossen</translation>
    </message>
    <message>
        <source>Port %1 is a privileged port (below 1024) that only root may listen on; choose a port from 1024 up</source>
        <translation>Port %1 ist ein privilegierter Port (unter 1024), auf dem nur root lauschen darf; wählen Sie einen Port ab 1024</translation>
    </message>
    <message>
        <source>ssh exited with status %1</source>
        <translation>ssh endete mit Status %1</translation>
    </message>
</context>
<context>
    <name>burrow::AboutPage</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Released December 2026</source>
        <translation>Veröffentlicht im Dezember 2026</translation>
    </message>
    <message>
        <source>© 2026 Kestrel Haven</source>
        <translation>© 2026 Kestrel Haven</translation>
    </message>
    <message>
        <source>Burrow drives OpenSSH and keeps secrets in your desktop&apos;s Secret Service. Built with Qt, OpenSSL and libsecret.</source>
        <translation>Burrow steuert OpenSSH und bewahrt Geheimnisse im Secret Service Ihres Desktops auf. Erstellt mit Qt, OpenSSL und libsecret.</translation>
    </message>
    <message>
        <source>Project Page</source>
        <translation>Projektseite</translation>
    </message>
    <message>
        <source>Request Support...</source>
        <translation>Hilfe anfordern …</translation>
    </message>
</context>
<context>
    <name>burrow::Application</name>
    <message>
        <source>Not Now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message>
        <source>Import from SSH Config…</source>
        <translation>Aus SSH-Konfiguration importieren…</translation>
    </message>
    <message>
        <source>Add Tunnel</source>
        <translation>Tunnel hinzufügen</translation>
    </message>
    <message>
        <source>Add a tunnel to a server you reach with ssh, or import the hosts of your ~/.ssh/config. Passwords and passphrases are kept in your keyring.</source>
        <translation>Legen Sie einen Tunnel zu einem Server an, den Sie mit ssh erreichen, oder importieren Sie die Hosts aus Ihrer ~/.ssh/config. Passwörter und Passphrasen werden in Ihrem Schlüsselbund aufbewahrt.</translation>
    </message>
    <message>
        <source>Welcome to Burrow</source>
        <translation>Willkommen bei Burrow</translation>
    </message>
    <message>
        <source>Keyring integration is invalid while running as root.</source>
        <translation>Die Schlüsselbund-Anbindung funktioniert nicht, solange Burrow als root läuft.</translation>
    </message>
    <message>
        <source>Please start Burrow as a normal user to take advantage of keyring integration.</source>
        <translation>Bitte starten Sie Burrow als normaler Benutzer, um den Schlüsselbund zu nutzen.</translation>
    </message>
    <message>
        <source>Your settings file could not be read.</source>
        <translation>Ihre Einstellungsdatei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Burrow started with no tunnels. The unreadable file was kept as %1.</source>
        <translation>Burrow wurde ohne Tunnel gestartet. Die unlesbare Datei wurde als %1 aufbewahrt.</translation>
    </message>
    <message>
        <source>No keyring (Secret Service) is available: passwords and passphrases cannot be remembered.</source>
        <translation>Kein Schlüsselbund (Secret Service) verfügbar: Passwörter und Passphrasen können nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Continue Request Support</source>
        <translation>Weiter zur Hilfeanfrage</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Hello,

</source>
        <translation>Hallo,

</translation>
    </message>
    <message>
        <source>Tunnels are still on.</source>
        <translation>Es sind noch Tunnel eingeschaltet.</translation>
    </message>
    <message>
        <source>Burrow can keep them running with its icon in the system tray, or quit and turn them off.</source>
        <translation>Burrow kann sie mit seinem Symbol im Infobereich weiterlaufen lassen oder sich beenden und sie ausschalten.</translation>
    </message>
    <message>
        <source>Without a window or a tray icon Burrow could not be reached: quit and turn them off, or keep the window open.</source>
        <translation>Ohne Fenster und ohne Symbol im Infobereich wäre Burrow nicht erreichbar: beenden und die Tunnel ausschalten, oder das Fenster offen lassen.</translation>
    </message>
    <message>
        <source>Quit and Turn Off</source>
        <translation>Beenden und ausschalten</translation>
    </message>
    <message>
        <source>Keep Running in the Tray</source>
        <translation>Im Infobereich weiterlaufen lassen</translation>
    </message>
    <message>
        <source>Keep the Window Open</source>
        <translation>Fenster offen lassen</translation>
    </message>
</context>
<context>
    <name>burrow::AskpassProgram</name>
    <message>
        <source>Enter the password of user “%1” for the proxy “%2”</source>
        <translation>Geben Sie das Passwort des Benutzers „%1“ für den Proxy „%2“ ein</translation>
    </message>
    <message>
        <source>Keep this password with the tunnel (in Burrow&apos;s settings)</source>
        <translation>Dieses Passwort beim Tunnel aufbewahren (in den Einstellungen von Burrow)</translation>
    </message>
    <message>
        <source>Enter the passphrase for key “%1”.

This key is not the tunnel&apos;s own: ssh uses it on the way (a jump host or proxy command in your ssh configuration).</source>
        <translation>Geben Sie die Passphrase für den Schlüssel „%1“ ein.

Dieser Schlüssel gehört nicht zum Tunnel selbst: ssh verwendet ihn unterwegs (ein Sprungrechner oder Proxy-Befehl in Ihrer ssh-Konfiguration).</translation>
    </message>
    <message>
        <source>Enter the password for user “%1” on “%2”.

This login is not the tunnel&apos;s own: ssh asks for it on the way (a jump host or proxy command in your ssh configuration).</source>
        <translation>Geben Sie das Passwort für den Benutzer „%1“ auf „%2“ ein.

Diese Anmeldung gehört nicht zum Tunnel selbst: ssh fragt unterwegs danach (ein Sprungrechner oder Proxy-Befehl in Ihrer ssh-Konfiguration).</translation>
    </message>
    <message>
        <source>Remember this passphrase in my keyring</source>
        <translation>Diese Passphrase in meinem Schlüsselbund speichern</translation>
    </message>
    <message>
        <source>The passphrase stored in your keyring did not open the key.</source>
        <translation>Die in Ihrem Schlüsselbund gespeicherte Passphrase hat den Schlüssel nicht geöffnet.</translation>
    </message>
    <message>
        <source>Enter the passphrase for private key “%1”</source>
        <translation>Geben Sie die Passphrase für den privaten Schlüssel „%1“ ein</translation>
    </message>
    <message>
        <source>Remember this password in my keyring</source>
        <translation>Dieses Passwort in meinem Schlüsselbund speichern</translation>
    </message>
    <message>
        <source>The server rejected the password stored in your keyring.</source>
        <translation>Der Server hat das in Ihrem Schlüsselbund gespeicherte Passwort abgelehnt.</translation>
    </message>
    <message>
        <source>Enter the password for user “%1” on “%2:%3” SSH host</source>
        <translation>Geben Sie das Passwort für den Benutzer „%1“ auf dem SSH-Host „%2:%3“ ein</translation>
    </message>
    <message>
        <source>The server asks user “%1” on “%2”:

%3

This answer is not kept.</source>
        <translation>Der Server fragt Benutzer „%1“ auf „%2“:

%3

Diese Antwort wird nicht gespeichert.</translation>
    </message>
    <message>
        <source>%1

Touch your security key: ssh goes on once it is touched.</source>
        <translation>%1

Berühren Sie Ihren Sicherheitsschlüssel: ssh fährt fort, sobald er berührt wurde.</translation>
    </message>
</context>
<context>
    <name>burrow::BoundedFile</name>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>larger than %1, the most Burrow reads of such a file</source>
        <translation>größer als %1, das Höchste, was Burrow von einer solchen Datei liest</translation>
    </message>
</context>
<context>
    <name>burrow::ControlClient</name>
    <message>
        <source>every tunnel with its state and message</source>
        <translation>jeden Tunnel mit Zustand und Meldung</translation>
    </message>
    <message>
        <source>turn tunnels on and wait until each carries or stops (exit 1 unless all carry); on a terminal, answer their questions there</source>
        <translation>Tunnel einschalten und warten, bis jeder überträgt oder anhält (Status 1, wenn nicht alle übertragen); in einem Terminal ihre Fragen dort beantworten</translation>
    </message>
    <message>
        <source>turn tunnels off</source>
        <translation>Tunnel ausschalten</translation>
    </message>
    <message>
        <source>reconnect tunnels (turn on those that are off)</source>
        <translation>Tunnel neu verbinden (ausgeschaltete einschalten)</translation>
    </message>
    <message>
        <source>print a tunnel&apos;s log; -f follows it</source>
        <translation>das Protokoll eines Tunnels ausgeben; -f verfolgt es</translation>
    </message>
    <message>
        <source>import tunnels from an exchange file</source>
        <translation>Tunnel aus einer Austauschdatei importieren</translation>
    </message>
    <message>
        <source>import the hosts with forwards of an ssh config (default ~/.ssh/config)</source>
        <translation>die Hosts mit Weiterleitungen einer ssh-Konfiguration importieren (sonst ~/.ssh/config)</translation>
    </message>
    <message>
        <source>export every tunnel (- writes to standard output)</source>
        <translation>alle Tunnel exportieren (- schreibt auf die Standardausgabe)</translation>
    </message>
    <message>
        <source>answer the tunnels&apos; questions (passwords, server keys) here</source>
        <translation>die Fragen der Tunnel (Passwörter, Serverschlüssel) hier beantworten</translation>
    </message>
    <message>
        <source>turn every tunnel off and quit Burrow</source>
        <translation>alle Tunnel ausschalten und Burrow beenden</translation>
    </message>
    <message>
        <source>Commands (to the running Burrow):</source>
        <translation>Befehle (an das laufende Burrow):</translation>
    </message>
    <message>
        <source>Exit status: 0 done, 1 a tunnel does not exist or the action failed,
2 usage error, 3 no running Burrow, 4 another Burrow runs.</source>
        <translation>Rückgabewert: 0 erledigt, 1 ein Tunnel existiert nicht oder die Aktion schlug
fehl, 2 falscher Aufruf, 3 kein Burrow läuft, 4 ein anderes Burrow läuft.</translation>
    </message>
    <message>
        <source>standard output: %1</source>
        <translation>Standardausgabe: %1</translation>
    </message>
    <message>
        <source>y</source>
        <translation>j</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>Tunnel “%1”: %2</source>
        <translation>Tunnel „%1“: %2</translation>
    </message>
    <message>
        <source> [y/N] </source>
        <translation> [j/N] </translation>
    </message>
    <message>
        <source>Tunnel “%1”: the server %2 is not known.</source>
        <translation>Tunnel „%1“: Der Server %2 ist nicht bekannt.</translation>
    </message>
    <message>
        <source>It identifies itself with this %1 key:
  %2
</source>
        <translation>Er weist sich mit diesem %1-Schlüssel aus:
  %2
</translation>
    </message>
    <message>
        <source>Trust it (it is remembered in ~/.ssh/known_hosts)?</source>
        <translation>Ihm vertrauen (das wird in ~/.ssh/known_hosts vermerkt)?</translation>
    </message>
    <message>
        <source>Answer (not shown; an empty line or Ctrl-D cancels): </source>
        <translation>Antwort (wird nicht angezeigt; eine leere Zeile oder Strg-D bricht ab): </translation>
    </message>
    <message>
        <source>(the question went away: its tunnel stopped asking)</source>
        <translation>(die Frage ist weg: ihr Tunnel fragt nicht mehr)</translation>
    </message>
    <message>
        <source>no tunnel is named “%1”</source>
        <translation>kein Tunnel heißt „%1“</translation>
    </message>
    <message numerus="yes">
        <source>%n tunnel(s) are named “%1”; give one of their ids: %2</source>
        <translation><numerusform>%n Tunnel heißt „%1“; geben Sie eine dieser Kennungen an: %2</numerusform><numerusform>%n Tunnel heißen „%1“; geben Sie eine ihrer Kennungen an: %2</numerusform></translation>
    </message>
    <message>
        <source>name one tunnel</source>
        <translation>nennen Sie einen einzigen Tunnel</translation>
    </message>
    <message>
        <source>%1: turned off</source>
        <translation>%1: ausgeschaltet</translation>
    </message>
    <message>
        <source>%1: not carrying after %2 s: %3</source>
        <translation>%1: nach %2 s noch nicht verbunden: %3</translation>
    </message>
    <message>
        <source>waiting behind the question of %1</source>
        <translation>wartet hinter der Frage von %1</translation>
    </message>
    <message>
        <source>unknown command “%1”</source>
        <translation>unbekannter Befehl „%1“</translation>
    </message>
    <message>
        <source>--json and --names go with list</source>
        <translation>--json und --names gehören zu list</translation>
    </message>
    <message>
        <source>--null goes with list --names</source>
        <translation>--null gehört zu list --names</translation>
    </message>
    <message>
        <source>--all goes with up, down and restart</source>
        <translation>--all gehört zu up, down und restart</translation>
    </message>
    <message>
        <source>-f goes with logs</source>
        <translation>-f gehört zu logs</translation>
    </message>
    <message>
        <source>--no-ask goes with up</source>
        <translation>--no-ask gehört zu up</translation>
    </message>
    <message>
        <source>--no-wait and --timeout go with up</source>
        <translation>--no-wait und --timeout gehören zu up</translation>
    </message>
    <message>
        <source>--timeout takes a number of seconds, 1 or more</source>
        <translation>--timeout erwartet eine Anzahl Sekunden, 1 oder mehr</translation>
    </message>
    <message>
        <source>%1 takes no arguments</source>
        <translation>%1 erwartet keine Argumente</translation>
    </message>
    <message>
        <source>%1 takes tunnel names or ids, or --all</source>
        <translation>%1 erwartet Tunnelnamen oder Kennungen, oder --all</translation>
    </message>
    <message>
        <source>import-ssh-config takes at most one file</source>
        <translation>import-ssh-config erwartet höchstens eine Datei</translation>
    </message>
    <message>
        <source>%1 takes one argument</source>
        <translation>%1 erwartet ein Argument</translation>
    </message>
    <message>
        <source>Burrow is not running. Start it with “burrow”, or without a window with “burrow --headless” or “systemctl --user start burrow”.</source>
        <translation>Burrow läuft nicht. Starten Sie es mit „burrow“, oder ohne Fenster mit „burrow --headless“ oder „systemctl --user start burrow“.</translation>
    </message>
    <message>
        <source>the running Burrow did not take the request</source>
        <translation>das laufende Burrow hat die Anfrage nicht angenommen</translation>
    </message>
    <message>
        <source>the running Burrow did not answer</source>
        <translation>das laufende Burrow hat nicht geantwortet</translation>
    </message>
    <message>
        <source>%1 of %2 hosts read</source>
        <translation>%1 von %2 Hosts gelesen</translation>
    </message>
    <message>
        <source>the running Burrow is another version (control protocol %1, this one speaks %2): quit it and start this version</source>
        <translation>das laufende Burrow ist eine andere Version (Steuerprotokoll %1, dieses spricht %2): beenden Sie es und starten Sie diese Version</translation>
    </message>
    <message>
        <source>Waiting for questions; Ctrl-C ends.</source>
        <translation>Warte auf Fragen; Strg-C beendet.</translation>
    </message>
    <message>
        <source>no group is named “%1”</source>
        <translation>keine Gruppe heißt „%1“</translation>
    </message>
    <message>
        <source>--json, --names and --groups go with list</source>
        <translation>--json, --names und --groups gehören zu list</translation>
    </message>
    <message>
        <source>--null goes with list --names or --groups</source>
        <translation>--null gehört zu list --names oder --groups</translation>
    </message>
    <message>
        <source>--group goes with up, down, restart, list and import-ssh-config</source>
        <translation>--group gehört zu up, down, restart, list und import-ssh-config</translation>
    </message>
    <message>
        <source>--group takes the name of a group</source>
        <translation>--group erwartet den Namen einer Gruppe</translation>
    </message>
    <message>
        <source>%1 takes tunnel names or ids, --all or --group</source>
        <translation>%1 erwartet Tunnelnamen oder Kennungen, --all oder --group</translation>
    </message>
    <message>
        <source>try each local forwarding of a tunnel that is on once, and say which destinations answer (exit 1 unless all do)</source>
        <translation>jede lokale Weiterleitung eines eingeschalteten Tunnels einmal versuchen und sagen, welche Ziele antworten (Exit 1, wenn nicht alle)</translation>
    </message>
    <message>
        <source>open a local forwarding (the first, or the one on PORT) in the browser with xdg-open</source>
        <translation>eine lokale Weiterleitung (die erste oder die auf PORT) mit xdg-open im Browser öffnen</translation>
    </message>
    <message>
        <source>“%1” is off: turn it on first</source>
        <translation>„%1“ ist aus: zuerst einschalten</translation>
    </message>
    <message>
        <source>“%1” has no local forwarding on port %2</source>
        <translation>„%1“ hat keine lokale Weiterleitung auf Port %2</translation>
    </message>
    <message>
        <source>“%1” has no local forwarding</source>
        <translation>„%1“ hat keine lokale Weiterleitung</translation>
    </message>
    <message>
        <source>open takes a tunnel&apos;s name or id, and a port</source>
        <translation>open erwartet den Namen oder die ID eines Tunnels und einen Port</translation>
    </message>
    <message>
        <source>%1: answers</source>
        <translation>%1: antwortet</translation>
    </message>
    <message>
        <source>%1: no answer (%2)</source>
        <translation>%1: keine Antwort (%2)</translation>
    </message>
    <message>
        <source>the tunnel has no local forwarding to try</source>
        <translation>der Tunnel hat keine lokale Weiterleitung zum Versuchen</translation>
    </message>
    <message>
        <source>xdg-open could not open %1</source>
        <translation>xdg-open konnte %1 nicht öffnen</translation>
    </message>
</context>
<context>
    <name>burrow::ForwardingTableModel</name>
    <message>
        <source>On</source>
        <translation>An</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Host Port</source>
        <translation>Host-Port</translation>
    </message>
</context>
<context>
    <name>burrow::GeneralSettingsPage</name>
    <message>
        <source>Show Burrow in the system tray</source>
        <translation>Burrow im Infobereich anzeigen</translation>
    </message>
    <message>
        <source>Without the tray icon Burrow is an ordinary window.</source>
        <translation>Ohne Symbol im Infobereich ist Burrow ein gewöhnliches Fenster.</translation>
    </message>
    <message>
        <source>Start Burrow at login</source>
        <translation>Burrow bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Notify me when a tunnel stops with an error or comes back</source>
        <translation>Benachrichtigen, wenn ein Tunnel mit einem Fehler stoppt oder wieder verbunden ist</translation>
    </message>
</context>
<context>
    <name>burrow::ImportExport</name>
    <message>
        <source>The tunnels could not be exported.</source>
        <translation>Die Tunnel konnten nicht exportiert werden.</translation>
    </message>
    <message>
        <source>Export Tunnels</source>
        <translation>Tunnel exportieren</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>Export As:</source>
        <translation>Exportieren als:</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>Die Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file could not be imported.</source>
        <translation>Die Datei konnte nicht importiert werden.</translation>
    </message>
    <message>
        <source>Import Tunnels</source>
        <translation>Tunnel importieren</translation>
    </message>
    <message>
        <source>Tunnel files (*.json *.txt)</source>
        <translation>Tunneldateien (*.json *.txt)</translation>
    </message>
    <message>
        <source>Import From:</source>
        <translation>Importieren aus:</translation>
    </message>
    <message>
        <source>Import from SSH Config</source>
        <translation>Aus SSH-Konfiguration importieren</translation>
    </message>
    <message>
        <source>The SSH config could not be imported.</source>
        <translation>Die SSH-Konfiguration konnte nicht importiert werden.</translation>
    </message>
    <message>
        <source>The imported tunnels could not be saved.</source>
        <translation>Die importierten Tunnel konnten nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>burrow::KeyListModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>In Keyring</source>
        <translation>Im Schlüsselbund</translation>
    </message>
    <message>
        <source>encrypted</source>
        <translation>verschlüsselt</translation>
    </message>
    <message>
        <source>not encrypted</source>
        <translation>nicht verschlüsselt</translation>
    </message>
    <message>
        <source>in keyring</source>
        <translation>im Schlüsselbund</translation>
    </message>
    <message>
        <source>not in keyring</source>
        <translation>nicht im Schlüsselbund</translation>
    </message>
    <message>
        <source>A private key with the name “%1” already exists</source>
        <translation>Ein privater Schlüssel mit dem Namen „%1“ ist bereits vorhanden</translation>
    </message>
    <message>
        <source>The key file could not be renamed to “%1”.</source>
        <translation>Die Schlüsseldatei konnte nicht in „%1“ umbenannt werden.</translation>
    </message>
</context>
<context>
    <name>burrow::MainWindow</name>
    <message>
        <source>Burrow - %1</source>
        <translation>Burrow - %1</translation>
    </message>
    <message>
        <source>Show the Question</source>
        <translation>Frage zeigen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Burrow</source>
        <translation>Burrow</translation>
    </message>
    <message>
        <source>Your tunnels could not be saved.</source>
        <translation>Ihre Tunnel konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Add Tunnel...</source>
        <translation>Tunnel hinzufügen …</translation>
    </message>
    <message>
        <source>Edit Tunnel...</source>
        <translation>Tunnel bearbeiten …</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Duplicate Tunnel...</source>
        <translation>Tunnel duplizieren …</translation>
    </message>
    <message>
        <source>Ctrl+D</source>
        <translation>Ctrl+D</translation>
    </message>
    <message>
        <source>Delete Tunnel</source>
        <translation>Tunnel löschen</translation>
    </message>
    <message>
        <source>Turn On</source>
        <translation>Einschalten</translation>
    </message>
    <message>
        <source>Turn Off</source>
        <translation>Ausschalten</translation>
    </message>
    <message>
        <source>Turn All On</source>
        <translation>Alle einschalten</translation>
    </message>
    <message>
        <source>Turn All Off</source>
        <translation>Alle ausschalten</translation>
    </message>
    <message>
        <source>Remove Fingerprint</source>
        <translation>Fingerabdruck entfernen</translation>
    </message>
    <message>
        <source>Clear All...</source>
        <translation>Alle löschen …</translation>
    </message>
    <message>
        <source>Import Tunnels...</source>
        <translation>Tunnel importieren …</translation>
    </message>
    <message>
        <source>Export Tunnels...</source>
        <translation>Tunnel exportieren …</translation>
    </message>
    <message>
        <source>Show Tunnel</source>
        <translation>Tunnel anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+1</source>
        <translation>Ctrl+1</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Protokoll anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+2</source>
        <translation>Ctrl+2</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Import Private Key...</source>
        <translation>Privaten Schlüssel importieren …</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Quit Burrow</source>
        <translation>Burrow beenden</translation>
    </message>
    <message>
        <source>&amp;Tunnel</source>
        <translation>&amp;Tunnel</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Burrow Help</source>
        <translation>Burrow-Hilfe</translation>
    </message>
    <message>
        <source>What&apos;s New in Burrow</source>
        <translation>Neuigkeiten in Burrow</translation>
    </message>
    <message>
        <source>Request Support...</source>
        <translation>Hilfe anfordern …</translation>
    </message>
    <message>
        <source>About Burrow</source>
        <translation>Über Burrow</translation>
    </message>
    <message>
        <source>Tunnels</source>
        <translation>Tunnel</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>State:</source>
        <translation>Zustand:</translation>
    </message>
    <message>
        <source>Fingerprint:</source>
        <translation>Fingerabdruck:</translation>
    </message>
    <message>
        <source>Tunnel</source>
        <translation>Tunnel</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Would you like to reconnect tunnel “%1” for changes to take effect?</source>
        <translation>Möchten Sie den Tunnel „%1“ neu verbinden, damit die Änderungen wirksam werden?</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Don&apos;t Reconnect</source>
        <translation>Nicht neu verbinden</translation>
    </message>
    <message>
        <source>The tunnel “%1” will be turned off and delete, are you sure?</source>
        <translation>Der Tunnel „%1“ wird ausgeschaltet und gelöscht. Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete tunnel “%1”?</source>
        <translation>Möchten Sie den Tunnel „%1“ wirklich löschen?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Are you sure you want to permanently erase all tunnels in Burrow?</source>
        <translation>Möchten Sie wirklich alle Tunnel in Burrow endgültig löschen?</translation>
    </message>
    <message>
        <source>You can’t undo this action.</source>
        <translation>Dies kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Alle löschen</translation>
    </message>
    <message>
        <source>Remove the key of %1 from your known hosts?</source>
        <translation>Den Schlüssel von %1 aus Ihren bekannten Hosts entfernen?</translation>
    </message>
    <message>
        <source>Every ssh connection of yours to this server will then ask to trust its key again. Remove it only if the server&apos;s key has changed for a reason you know.</source>
        <translation>Jede Ihrer ssh-Verbindungen zu diesem Server fragt dann erneut, ob Sie seinem Schlüssel vertrauen. Entfernen Sie ihn nur, wenn sich der Schlüssel des Servers aus einem Ihnen bekannten Grund geändert hat.</translation>
    </message>
    <message>
        <source>Remove Key</source>
        <translation>Schlüssel entfernen</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Ctrl+T</translation>
    </message>
    <message>
        <source>Ctrl+Shift+T</source>
        <translation>Ctrl+Shift+T</translation>
    </message>
    <message>
        <source>Ctrl+Alt+T</source>
        <translation>Ctrl+Alt+T</translation>
    </message>
    <message>
        <source>Ctrl+Alt+Shift+T</source>
        <translation>Ctrl+Alt+Shift+T</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Up</source>
        <translation>Ctrl+Shift+Up</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Down</source>
        <translation>Ctrl+Shift+Down</translation>
    </message>
    <message>
        <source>Ctrl+Shift+S</source>
        <translation>Ctrl+Shift+S</translation>
    </message>
    <message>
        <source>Ctrl+Shift+O</source>
        <translation>Ctrl+Shift+O</translation>
    </message>
    <message>
        <source>Ctrl+,</source>
        <translation>Ctrl+,</translation>
    </message>
    <message>
        <source>Import from SSH Config…</source>
        <translation>Aus SSH-Konfiguration importieren …</translation>
    </message>
    <message>
        <source>&amp;All Tunnels</source>
        <translation>&amp;Alle Tunnel</translation>
    </message>
    <message>
        <source>Add</source>
        <comment>toolbar</comment>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <comment>toolbar</comment>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <comment>toolbar</comment>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>toolbar</comment>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Import</source>
        <comment>toolbar</comment>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Export</source>
        <comment>toolbar</comment>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Show ssh debug lines</source>
        <translation>ssh-Debug-Zeilen zeigen</translation>
    </message>
    <message>
        <source>Reconnect All</source>
        <translation>Alle neu verbinden</translation>
    </message>
    <message>
        <source>Find a tunnel (Ctrl+F)</source>
        <translation>Tunnel suchen (Strg+F)</translation>
    </message>
    <message>
        <source>Find a tunnel</source>
        <translation>Tunnel suchen</translation>
    </message>
    <message>
        <source>Dissolve the group “%1”?</source>
        <translation>Die Gruppe „%1“ auflösen?</translation>
    </message>
    <message numerus="yes">
        <source>Its %n tunnel(s) stay, without a group.</source>
        <translation><numerusform>Ihr Tunnel bleibt, ohne Gruppe.</numerusform><numerusform>Ihre %n Tunnel bleiben, ohne Gruppe.</numerusform></translation>
    </message>
    <message>
        <source>Dissolve</source>
        <translation>Auflösen</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Aufklappen</translation>
    </message>
    <message>
        <source>Fold</source>
        <translation>Zuklappen</translation>
    </message>
    <message>
        <source>Rename Group…</source>
        <translation>Gruppe umbenennen …</translation>
    </message>
    <message>
        <source>Dissolve Group…</source>
        <translation>Gruppe auflösen …</translation>
    </message>
    <message>
        <source>Move to Group</source>
        <translation>In Gruppe verschieben</translation>
    </message>
    <message>
        <source>No Group</source>
        <translation>Keine Gruppe</translation>
    </message>
    <message>
        <source>Forwardings:</source>
        <translation>Weiterleitungen:</translation>
    </message>
</context>
<context>
    <name>burrow::NameProblem</name>
    <message>
        <source>Use either jump hosts or a proxy, not both</source>
        <translation>Verwenden Sie entweder Sprungrechner oder einen Proxy, nicht beides</translation>
    </message>
    <message>
        <source>Write jump hosts as user@host:port, hops separated by commas</source>
        <translation>Schreiben Sie Sprungrechner als benutzer@rechner:port, mehrere durch Kommas getrennt</translation>
    </message>
    <message>
        <source>A proxy server is a host name or an IPv4 address, or an IPv6 address in brackets</source>
        <translation>Ein Proxyserver ist ein Rechnername, eine IPv4-Adresse oder eine IPv6-Adresse in eckigen Klammern</translation>
    </message>
    <message>
        <source>A login is letters, digits, “.”, “_”, “-”, “+”, “@” and “\”, with no spaces, not starting with “-”</source>
        <translation>Ein Login besteht aus Buchstaben, Ziffern, „.“, „_“, „-“, „+“, „@“ und „\“, ohne Leerzeichen und nicht mit „-“ am Anfang</translation>
    </message>
    <message>
        <source>A server is a host name (letters, digits, “.”, “-”, “_”) or an IP address, with no spaces, not starting with “-”</source>
        <translation>Ein Server ist ein Rechnername (Buchstaben, Ziffern, „.“, „-“, „_“) oder eine IP-Adresse, ohne Leerzeichen und nicht mit „-“ am Anfang</translation>
    </message>
</context>
<context>
    <name>burrow::Paths</name>
    <message>
        <source>set %1 to a folder of your own</source>
        <translation>setzen Sie %1 auf einen eigenen Ordner</translation>
    </message>
    <message>
        <source>%1, or %2</source>
        <translation>%1, oder %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Burrow&apos;s folder %1 leads through %2, a link another user made</source>
        <translation>Burrows Ordner %1 führt über %2, eine Verknüpfung eines anderen Benutzers</translation>
    </message>
    <message>
        <source>remove the link</source>
        <translation>entfernen Sie die Verknüpfung</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 ist kein Ordner</translation>
    </message>
    <message>
        <source>Burrow&apos;s folder %1</source>
        <translation>Burrows Ordner %1</translation>
    </message>
    <message>
        <source>%1, on the way to Burrow&apos;s folder %2,</source>
        <translation>%1 (auf dem Weg zu Burrows Ordner %2)</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>%1 can be written by other users</source>
        <translation>%1 kann von anderen Benutzern beschrieben werden</translation>
    </message>
    <message>
        <source>run “chmod go-w %1”</source>
        <translation>führen Sie „chmod go-w %1“ aus</translation>
    </message>
</context>
<context>
    <name>burrow::PreferencesWindow</name>
    <message>
        <source>Burrow Preferences</source>
        <translation>Burrow-Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Private Keys</source>
        <translation>Private Schlüssel</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
</context>
<context>
    <name>burrow::KeysSettingsPage</name>
    <message>
        <source>Please try specifying a different name.</source>
        <translation>Bitte wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>Importieren …</translation>
    </message>
    <message>
        <source>Remember Passphrase...</source>
        <translation>Passphrase merken …</translation>
    </message>
    <message>
        <source>Forget Passphrase</source>
        <translation>Passphrase vergessen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Choose Private Key</source>
        <translation>Privaten Schlüssel wählen</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Wählen</translation>
    </message>
    <message>
        <source>Please choose a private key (aka identity) file:</source>
        <translation>Bitte wählen Sie eine Datei mit einem privaten Schlüssel (Identität):</translation>
    </message>
    <message>
        <source>A duplicate private key already exists!</source>
        <translation>Dieser private Schlüssel ist bereits vorhanden!</translation>
    </message>
    <message>
        <source>A duplicate private key “%1” has been found during importing.</source>
        <translation>Beim Importieren wurde ein doppelter privater Schlüssel „%1“ gefunden.</translation>
    </message>
    <message>
        <source>Enter the passphrase for private key “%1”</source>
        <translation>Geben Sie die Passphrase für den privaten Schlüssel „%1“ ein</translation>
    </message>
    <message>
        <source>The passphrase will be remembered in your keyring, where Burrow keeps it secure.</source>
        <translation>Die Passphrase wird im Schlüsselbund gespeichert; Burrow bewahrt sie sicher auf.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Leave empty to be asked each time the key is used</source>
        <translation>Leer lassen, um bei jeder Verwendung des Schlüssels gefragt zu werden</translation>
    </message>
    <message>
        <source>Incorrect passphrase for private key “%1”</source>
        <translation>Falsche Passphrase für den privaten Schlüssel „%1“</translation>
    </message>
    <message>
        <source>Private key file not found</source>
        <translation>Datei des privaten Schlüssels nicht gefunden</translation>
    </message>
    <message>
        <source>Private key file “%1” not found, please try again or import another private key.</source>
        <translation>Die Schlüsseldatei „%1“ wurde nicht gefunden. Bitte versuchen Sie es erneut oder importieren Sie einen anderen privaten Schlüssel.</translation>
    </message>
    <message>
        <source>An unknown error occurred when importing</source>
        <translation>Beim Importieren ist ein unbekannter Fehler aufgetreten</translation>
    </message>
    <message>
        <source>An unknown error occurred when importing private key “%1”, please try again or import another private key.</source>
        <translation>Beim Importieren des privaten Schlüssels „%1“ ist ein unbekannter Fehler aufgetreten. Bitte versuchen Sie es erneut oder importieren Sie einen anderen privaten Schlüssel.</translation>
    </message>
    <message>
        <source>Are you sure you want to forget passphrase for private key “%1” from the keyring?</source>
        <translation>Möchten Sie die Passphrase des privaten Schlüssels „%1“ wirklich aus dem Schlüsselbund entfernen?</translation>
    </message>
    <message>
        <source>Warning! Passphrases remembered in the keyring will be permanently deleted.</source>
        <translation>Achtung! Im Schlüsselbund gespeicherte Passphrasen werden endgültig gelöscht.</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Vergessen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete private key “%1”?</source>
        <translation>Möchten Sie den privaten Schlüssel „%1“ wirklich löschen?</translation>
    </message>
    <message>
        <source>Warning! Both private key file and passphrase remembered in the keyring will be permanently deleted.</source>
        <translation>Achtung! Die Schlüsseldatei und die im Schlüsselbund gespeicherte Passphrase werden endgültig gelöscht.</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>„%1“</translation>
    </message>
    <message>
        <source>Are you sure you want to delete private keys %1?</source>
        <translation>Möchten Sie die privaten Schlüssel %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Warning! Both private key files and passphrases remembered in the keyring will be permanently deleted.</source>
        <translation>Achtung! Die Schlüsseldateien und die im Schlüsselbund gespeicherten Passphrasen werden endgültig gelöscht.</translation>
    </message>
    <message>
        <source>Delete (%1)</source>
        <translation>Löschen (%1)</translation>
    </message>
    <message>
        <source>The private key is kept as “%1”.</source>
        <translation>Der private Schlüssel wird als „%1“ aufbewahrt.</translation>
    </message>
    <message>
        <source>“%1”: %2</source>
        <translation>„%1“: %2</translation>
    </message>
</context>
<context>
    <name>burrow::QuestionDialog</name>
    <message>
        <source>No keyring (Secret Service) is available, so the answer cannot be remembered.</source>
        <translation>Kein Schlüsselbund (Secret Service) verfügbar, daher kann die Antwort nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Burrow - Unknown Server Key</source>
        <translation>Burrow - Unbekannter Serverschlüssel</translation>
    </message>
    <message>
        <source>Burrow - Ask Password</source>
        <translation>Burrow - Passwortabfrage</translation>
    </message>
    <message>
        <source>Tunnel “%1”</source>
        <translation>Tunnel „%1“</translation>
    </message>
    <message>
        <source>the server</source>
        <translation>der Server</translation>
    </message>
    <message>
        <source>Do you trust the key of %1?

This computer has not connected to this server before. The server identifies itself with this %2 key:

%3

Trust it only if it is the key you expect (ask the server&apos;s administrator). A trusted key is remembered in ~/.ssh/known_hosts.</source>
        <translation>Vertrauen Sie dem Schlüssel von %1?

Dieser Computer war noch nie mit diesem Server verbunden. Der Server weist sich mit diesem %2-Schlüssel aus:

%3

Vertrauen Sie ihm nur, wenn es der erwartete Schlüssel ist (fragen Sie die Verwaltung des Servers). Ein vertrauter Schlüssel wird in ~/.ssh/known_hosts gespeichert.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes, Trust It</source>
        <translation>Ja, vertrauen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message numerus="yes">
        <source>%n more question(s) wait(s) after this one.</source>
        <translation>
            <numerusform>Nach dieser wartet noch %n Frage.</numerusform>
            <numerusform>Nach dieser warten noch %n Fragen.</numerusform>
        </translation>
    </message>
    <message>
        <source>Burrow - Confirm</source>
        <translation>Burrow - Bestätigen</translation>
    </message>
    <message>
        <source>Burrow - Security Key</source>
        <translation>Burrow - Sicherheitsschlüssel</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
</context>
<context>
    <name>burrow::SecretDialog</name>
    <message>
        <source>No keyring (Secret Service) is available, so the answer cannot be remembered.</source>
        <translation>Kein Schlüsselbund (Secret Service) verfügbar, daher kann die Antwort nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>burrow::TunnelEditorDialog</name>
    <message>
        <source>Forwarding %1: enter the port to listen on, the host and its port</source>
        <translation>Weiterleitung %1: Geben Sie den Port ein, auf dem gelauscht wird, sowie den Zielrechner und dessen Port</translation>
    </message>
    <message>
        <source>Forwarding %1: enter the port to listen on</source>
        <translation>Weiterleitung %1: Geben Sie den Port ein, auf dem gelauscht wird</translation>
    </message>
    <message>
        <source>A name is one line of text</source>
        <translation>Ein Name ist eine einzige Textzeile</translation>
    </message>
    <message>
        <source>How Burrow names the tunnel, as in “burrow up NAME”</source>
        <translation>Wie Burrow den Tunnel nennt, etwa in „burrow up NAME“</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Edit Tunnel</source>
        <translation>Tunnel bearbeiten</translation>
    </message>
    <message>
        <source>New Tunnel</source>
        <translation>Neuer Tunnel</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Anlegen</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Login:</source>
        <translation>Anmeldename:</translation>
    </message>
    <message>
        <source>Authentication:</source>
        <translation>Anmeldung:</translation>
    </message>
    <message>
        <source>Leave blank to be asked when connecting</source>
        <translation>Leer lassen, um beim Verbinden gefragt zu werden</translation>
    </message>
    <message>
        <source>The password is kept in your keyring, never in Burrow&apos;s settings.</source>
        <translation>Das Passwort liegt in Ihrem Schlüsselbund, nie in den Einstellungen von Burrow.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Import keys in Preferences &gt; Private Keys. Burrow uses its own copy of the key.</source>
        <translation>Schlüssel importieren Sie unter Einstellungen &gt; Private Schlüssel. Burrow verwendet eine eigene Kopie des Schlüssels.</translation>
    </message>
    <message>
        <source>Private key:</source>
        <translation>Privater Schlüssel:</translation>
    </message>
    <message>
        <source>Add a forwarding after the selected one</source>
        <translation>Eine Weiterleitung nach der ausgewählten hinzufügen</translation>
    </message>
    <message>
        <source>Delete the selected forwarding</source>
        <translation>Die ausgewählte Weiterleitung löschen</translation>
    </message>
    <message>
        <source>Forwardings:</source>
        <translation>Weiterleitungen:</translation>
    </message>
    <message>
        <source>Connect through a proxy</source>
        <translation>Über einen Proxy verbinden</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Art:</translation>
    </message>
    <message>
        <source>Proxy server:</source>
        <translation>Proxy-Server:</translation>
    </message>
    <message>
        <source>Proxy port:</source>
        <translation>Proxy-Port:</translation>
    </message>
    <message>
        <source>The proxy requires a user name and password</source>
        <translation>Der Proxy verlangt Benutzername und Passwort</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>The proxy password is stored with the tunnel, not in the keyring.</source>
        <translation>Das Proxy-Passwort wird mit dem Tunnel gespeichert, nicht im Schlüsselbund.</translation>
    </message>
    <message>
        <source>Turn on when Burrow starts</source>
        <translation>Beim Start von Burrow einschalten</translation>
    </message>
    <message>
        <source>Ask before trusting an unknown server key</source>
        <translation>Vor dem Vertrauen in einen unbekannten Server-Schlüssel fragen</translation>
    </message>
    <message>
        <source>Check the server&apos;s address in the known hosts</source>
        <translation>Die Adresse des Servers in den bekannten Hosts prüfen</translation>
    </message>
    <message>
        <source>Compress the connection</source>
        <translation>Die Verbindung komprimieren</translation>
    </message>
    <message>
        <source>Allow other computers to use local and SOCKS forwardings</source>
        <translation>Anderen Rechnern lokale und SOCKS-Weiterleitungen erlauben</translation>
    </message>
    <message>
        <source>Do not check the key of a server on this computer</source>
        <translation>Den Schlüssel eines Servers auf diesem Rechner nicht prüfen</translation>
    </message>
    <message>
        <source>Send TCP keep-alive messages</source>
        <translation>TCP-Keep-Alive-Nachrichten senden</translation>
    </message>
    <message>
        <source>IPv4</source>
        <translation>IPv4</translation>
    </message>
    <message>
        <source>IPv6</source>
        <translation>IPv6</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Beliebig</translation>
    </message>
    <message>
        <source>Address family:</source>
        <translation>Adressfamilie:</translation>
    </message>
    <message>
        <source>Connect timeout (s):</source>
        <translation>Zeitlimit für den Verbindungsaufbau (s):</translation>
    </message>
    <message>
        <source>Empty: ssh&apos;s own default.</source>
        <translation>Leer: die Voreinstellung von ssh.</translation>
    </message>
    <message>
        <source>Keep-alive interval (s):</source>
        <translation>Keep-Alive-Intervall (s):</translation>
    </message>
    <message>
        <source>How often Burrow&apos;s ssh checks the server answers.</source>
        <translation>Wie oft das ssh von Burrow prüft, ob der Server antwortet.</translation>
    </message>
    <message>
        <source>Keep-alive misses:</source>
        <translation>Ausbleibende Keep-Alive-Antworten:</translation>
    </message>
    <message>
        <source>Unanswered checks after which the connection counts as lost.</source>
        <translation>Unbeantwortete Prüfungen, nach denen die Verbindung als verloren gilt.</translation>
    </message>
    <message>
        <source>Reconnections:</source>
        <translation>Neuverbindungen:</translation>
    </message>
    <message>
        <source>How often Burrow reconnects a failed tunnel by itself.</source>
        <translation>Wie oft Burrow einen gescheiterten Tunnel selbst neu verbindet.</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>There must be at least one port forwarding configured and enabled for the tunnel.</source>
        <translation>Für den Tunnel muss mindestens eine Portweiterleitung eingerichtet und eingeschaltet sein.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete password from the keyring</source>
        <translation>Möchten Sie das Passwort wirklich aus dem Schlüsselbund löschen?</translation>
    </message>
    <message>
        <source>Warning! Since you leave the password field blank, password for “%1” on “%2:%3” SSH host will be permanently removed from your keyring.</source>
        <translation>Achtung! Da Sie das Passwortfeld leer lassen, wird das Passwort für „%1“ auf dem SSH-Host „%2:%3“ endgültig aus Ihrem Schlüsselbund entfernt.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Would you like to update the password saved in your keyring for “%1” on “%2:%3” SSH host?</source>
        <translation>Möchten Sie das im Schlüsselbund gespeicherte Passwort für „%1“ auf dem SSH-Host „%2:%3“ aktualisieren?</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Don&apos;t Update</source>
        <translation>Nicht aktualisieren</translation>
    </message>
    <message>
        <source>Other (method %1, kept as imported)</source>
        <translation>Andere (Methode %1, wie importiert beibehalten)</translation>
    </message>
    <message>
        <source>Filled in from your keyring</source>
        <translation>Aus Ihrem Schlüsselbund eingetragen</translation>
    </message>
    <message>
        <source>user@host:port, more hops after commas</source>
        <translation>benutzer@host:port, weitere nach Kommas</translation>
    </message>
    <message>
        <source>Jump hosts:</source>
        <translation>Sprung-Hosts:</translation>
    </message>
    <message>
        <source>ssh reaches the server through these hosts (ssh -J). A tunnel uses either jump hosts or a proxy, not both; the jump hosts&apos; passwords are asked and kept under their own logins.</source>
        <translation>ssh erreicht den Server über diese Hosts (ssh -J). Ein Tunnel verwendet entweder Sprung-Hosts oder einen Proxy, nicht beides; die Passwörter der Sprung-Hosts werden erfragt und unter ihren eigenen Anmeldungen gespeichert.</translation>
    </message>
    <message>
        <source>Port %1 is in use by %2.</source>
        <translation>Port %1 wird von %2 belegt.</translation>
    </message>
    <message>
        <source>The tunnel cannot listen there while it is taken.</source>
        <translation>Der Tunnel kann dort nicht lauschen, solange er belegt ist.</translation>
    </message>
    <message>
        <source>Save Anyway</source>
        <translation>Trotzdem sichern</translation>
    </message>
    <message>
        <source>Required</source>
        <translation>Erforderlich</translation>
    </message>
    <message>
        <source>A forwarding can never carry with this address family.</source>
        <translation>Eine Weiterleitung kann mit dieser Adressfamilie nie etwas übertragen.</translation>
    </message>
    <message>
        <source>Another tunnel has this name</source>
        <translation>Ein anderer Tunnel trägt diesen Namen</translation>
    </message>
    <message>
        <source>Forwarding %1: the host is a host name or an IP address (letters, digits, “.”, “-”, “_”, not starting with “-”)</source>
        <translation>Weiterleitung %1: der Host ist ein Hostname oder eine IP-Adresse (Buchstaben, Ziffern, „.“, „-“, „_“, nicht mit „-“ beginnend)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Group:</source>
        <translation>Gruppe:</translation>
    </message>
    <message>
        <source>Connect when first used</source>
        <translation>Erst bei Gebrauch verbinden</translation>
    </message>
    <message>
        <source>Burrow listens on the local and SOCKS forwardings and starts ssh when the first connection comes. Remote forwardings start with it.</source>
        <translation>Burrow lauscht auf den lokalen und SOCKS-Weiterleitungen und startet ssh, sobald die erste Verbindung kommt. Entfernte Weiterleitungen starten mit ihr.</translation>
    </message>
    <message>
        <source>Disconnect after</source>
        <translation>Trennen nach</translation>
    </message>
    <message>
        <source>minutes without connections</source>
        <translation>Minuten ohne Verbindungen</translation>
    </message>
</context>
<context>
    <name>burrow::SettingsStore</name>
    <message>
        <source>The settings file %1 could not be read and is left untouched.</source>
        <translation>Die Einstellungsdatei %1 konnte nicht gelesen werden und bleibt unverändert.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>burrow::SshConfigImport</name>
    <message>
        <source>%1: %2 %3 left out: %4</source>
        <translation>%1: %2 %3 ausgelassen: %4</translation>
    </message>
    <message>
        <source>Unix sockets are not forwarded by Burrow</source>
        <translation>Unix-Sockets leitet Burrow nicht weiter</translation>
    </message>
    <message>
        <source>the destination is not a host and port Burrow takes</source>
        <translation>das Ziel ist kein Host und Port, den Burrow annimmt</translation>
    </message>
    <message>
        <source>the port is chosen by the server or not a port</source>
        <translation>der Port wird vom Server gewählt oder ist kein Port</translation>
    </message>
    <message>
        <source>Burrow asks the server to listen on its loopback address only</source>
        <translation>Burrow lässt den Server nur auf seiner Loopback-Adresse lauschen</translation>
    </message>
    <message>
        <source>the server-side SOCKS proxy is not a forward Burrow has</source>
        <translation>einen serverseitigen SOCKS-Proxy bietet Burrow nicht als Weiterleitung</translation>
    </message>
    <message>
        <source>the port is not one Burrow can listen on</source>
        <translation>auf diesem Port kann Burrow nicht lauschen</translation>
    </message>
    <message>
        <source>it listens on every address, the host&apos;s other forwards on loopback</source>
        <translation>sie lauscht auf allen Adressen, die anderen Weiterleitungen des Hosts auf Loopback</translation>
    </message>
    <message>
        <source>Burrow listens on loopback or on every address, not on %1</source>
        <translation>Burrow lauscht auf Loopback oder auf allen Adressen, nicht auf %1</translation>
    </message>
    <message>
        <source>%1: not imported: %2</source>
        <translation>%1: nicht importiert: %2</translation>
    </message>
    <message>
        <source>the server “%1” is not a host name or address Burrow takes</source>
        <translation>der Server „%1“ ist kein Hostname und keine Adresse, die Burrow annimmt</translation>
    </message>
    <message>
        <source>the login “%1” has characters Burrow does not pass to ssh</source>
        <translation>der Benutzername „%1“ enthält Zeichen, die Burrow nicht an ssh weitergibt</translation>
    </message>
    <message>
        <source>the port is not a number from 1 to 65535</source>
        <translation>der Port ist keine Zahl von 1 bis 65535</translation>
    </message>
    <message>
        <source>the jump hosts “%1” are not in the form user@host:port,... Burrow takes</source>
        <translation>die Sprung-Hosts „%1“ haben nicht die Form benutzer@host:port,…, die Burrow annimmt</translation>
    </message>
    <message>
        <source>none of its forwards can be carried</source>
        <translation>keine seiner Weiterleitungen ist möglich</translation>
    </message>
    <message>
        <source>%1: its ProxyCommand is not carried over; set a proxy or jump host in the editor</source>
        <translation>%1: sein ProxyCommand wird nicht übernommen; legen Sie im Editor einen Proxy oder Sprung-Host fest</translation>
    </message>
    <message>
        <source>%1: not imported: the name has characters Burrow does not pass to ssh</source>
        <translation>%1: nicht importiert: der Name enthält Zeichen, die Burrow nicht an ssh weitergibt</translation>
    </message>
    <message>
        <source>ssh could not read %1</source>
        <translation>ssh konnte %1 nicht lesen</translation>
    </message>
    <message numerus="yes">
        <source>%n host(s) without forwards left out</source>
        <translation>
            <numerusform>%n Host ohne Weiterleitungen ausgelassen</numerusform>
            <numerusform>%n Hosts ohne Weiterleitungen ausgelassen</numerusform>
        </translation>
    </message>
    <message>
        <source>IdentityFile %1 left out: larger than %2, it is no key</source>
        <translation>IdentityFile %1 ausgelassen: größer als %2, das ist kein Schlüssel</translation>
    </message>
    <message>
        <source>The import was cancelled</source>
        <translation>Der Import wurde abgebrochen</translation>
    </message>
    <message>
        <source>Burrow reads another file than your own ~/.ssh/config only when it can check all of it: %1</source>
        <translation>Burrow liest eine andere Datei als Ihre eigene ~/.ssh/config nur, wenn es sie ganz prüfen kann: %1</translation>
    </message>
    <message>
        <source>%1 could not be checked: %2</source>
        <translation>%1 konnte nicht geprüft werden: %2</translation>
    </message>
    <message>
        <source>IdentityFile %1 imported as “%2”: %3</source>
        <translation>IdentityFile %1 als „%2“ importiert: %3</translation>
    </message>
</context>
<context>
    <name>burrow::SshConfigReader</name>
    <message numerus="yes">
        <source>%n included file(s) not read</source>
        <translation>
            <numerusform>%n eingebundene Datei wurde nicht gelesen</numerusform>
            <numerusform>%n eingebundene Dateien wurden nicht gelesen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>burrow::SshConfigReader::Reader</name>
    <message>
        <source>%1: no such file</source>
        <translation>%1: keine solche Datei</translation>
    </message>
    <message>
        <source>%1: not a file</source>
        <translation>%1: keine Datei</translation>
    </message>
    <message>
        <source>%1: the file is larger than an ssh config may be (4 MiB)</source>
        <translation>%1: die Datei ist größer, als eine ssh-Konfiguration sein darf (4 MiB)</translation>
    </message>
    <message>
        <source>%1: bad owner or permissions (ssh reads only files of yours or root&apos;s that no one else may change)</source>
        <translation>%1: falscher Besitzer oder falsche Rechte (ssh liest nur Dateien von Ihnen oder root, die niemand sonst ändern darf)</translation>
    </message>
    <message>
        <source>%1: could not be read whole</source>
        <translation>%1: konnte nicht vollständig gelesen werden</translation>
    </message>
    <message>
        <source>%1: not a text file</source>
        <translation>%1: keine Textdatei</translation>
    </message>
    <message>
        <source>%1 line %2: a Match block (Burrow reads Match only in your own ~/.ssh/config)</source>
        <translation>%1 Zeile %2: ein Match-Block (Burrow liest Match nur in Ihrer eigenen ~/.ssh/config)</translation>
    </message>
    <message>
        <source>%1 line %2: a Host line in a file included inside a Host block</source>
        <translation>%1 Zeile %2: eine Host-Zeile in einer Datei, die innerhalb eines Host-Blocks eingebunden ist</translation>
    </message>
    <message>
        <source>%1 line %2: Include %3 names no user of this machine</source>
        <translation>%1 Zeile %2: Include %3 nennt keinen Benutzer dieses Rechners</translation>
    </message>
    <message>
        <source>%1 line %2: Include nested more than %3 deep</source>
        <translation>%1 Zeile %2: Include mehr als %3 Ebenen tief verschachtelt</translation>
    </message>
    <message>
        <source>more than %1 files are included; Burrow reads at most %1</source>
        <translation>mehr als %1 Dateien sind eingebunden; Burrow liest höchstens %1</translation>
    </message>
    <message>
        <source>not read for hosts: %1</source>
        <translation>nicht gelesen für Hosts: %1</translation>
    </message>
</context>
<context>
    <name>burrow::TrayController</name>
    <message numerus="yes">
        <source>, %n reconnecting: %1</source>
        <translation>
            <numerusform>, %n verbindet neu: %1</numerusform>
            <numerusform>, %n verbinden neu: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>, waiting for your answer: %1</source>
        <translation>, wartet auf Ihre Antwort: %1</translation>
    </message>
    <message>
        <source>Answer the Question of “%1”…</source>
        <translation>Frage von „%1“ beantworten…</translation>
    </message>
    <message>
        <source>Open Burrow</source>
        <translation>Burrow öffnen</translation>
    </message>
    <message>
        <source>Turn All On</source>
        <translation>Alle einschalten</translation>
    </message>
    <message>
        <source>Turn All Off</source>
        <translation>Alle ausschalten</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quit Burrow</source>
        <translation>Burrow beenden</translation>
    </message>
    <message numerus="yes">
        <source>%n on</source>
        <translation>
            <numerusform>%n an</numerusform>
            <numerusform>%n an</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n failed: %1</source>
        <translation>
            <numerusform>, %n fehlgeschlagen: %1</numerusform>
            <numerusform>, %n fehlgeschlagen: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Reconnect All</source>
        <translation>Alle neu verbinden</translation>
    </message>
    <message numerus="yes">
        <source>%1: %2 of %n on</source>
        <translation><numerusform>%1: %2 von %n an</numerusform><numerusform>%1: %2 von %n an</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>, %n failed</source>
        <translation><numerusform>, %n fehlgeschlagen</numerusform><numerusform>, %n fehlgeschlagen</numerusform></translation>
    </message>
</context>
<context>
    <name>burrow::TunnelControl</name>
    <message>
        <source>Cancelled by you</source>
        <translation>Von Ihnen abgebrochen</translation>
    </message>
    <message>
        <source>The question was cancelled: turning the tunnel off</source>
        <translation>Die Frage wurde abgebrochen: der Tunnel wird ausgeschaltet</translation>
    </message>
</context>
<context>
    <name>burrow::TunnelListModel</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Waiting for your answer</source>
        <translation>Wartet auf Ihre Antwort</translation>
    </message>
    <message>
        <source>ssh waits for your answer to its question, in the dialog above this window.</source>
        <translation>ssh wartet auf Ihre Antwort auf seine Frage, im Dialog über diesem Fenster.</translation>
    </message>
    <message>
        <source>Touch your security key</source>
        <translation>Sicherheitsschlüssel berühren</translation>
    </message>
    <message>
        <source>ssh waits for you to touch your security key.</source>
        <translation>ssh wartet darauf, dass Sie Ihren Sicherheitsschlüssel berühren.</translation>
    </message>
</context>
<context>
    <name>burrow::TunnelEngine</name>
    <message>
        <source>Couldn&apos;t execute %1</source>
        <translation>%1 konnte nicht ausgeführt werden</translation>
    </message>
    <message>
        <source>The tunnel&apos;s log cannot be written: %1</source>
        <translation>Das Protokoll des Tunnels kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Too many tunnels for the system&apos;s limits (%1)</source>
        <translation>Zu viele Tunnel für die Grenzen des Systems (%1)</translation>
    </message>
    <message>
        <source>tunnel “%1”</source>
        <translation>Tunnel „%1“</translation>
    </message>
    <message>
        <source>Port %1 is in use by %2</source>
        <translation>Port %1 wird von %2 belegt</translation>
    </message>
    <message>
        <source>The proxy asks for a password: turn on proxy authentication in the tunnel&apos;s Proxy settings</source>
        <translation>Der Proxy verlangt ein Passwort: Schalten Sie die Proxy-Authentifizierung in den Proxy-Einstellungen des Tunnels ein</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Burrow is already running without a window.</source>
        <translation>Burrow läuft bereits ohne Fenster.</translation>
    </message>
    <message>
        <source>It runs as a service (burrow --headless). This window can take over: the service hands its tunnels over and ends, and they go on here.</source>
        <translation>Es läuft als Dienst (burrow --headless). Dieses Fenster kann übernehmen: Der Dienst übergibt seine Tunnel und endet, und sie laufen hier weiter.</translation>
    </message>
    <message>
        <source>Take Over</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The running Burrow did not hand over.</source>
        <translation>Das laufende Burrow hat nicht übergeben.</translation>
    </message>
    <message>
        <source>Stop it with “burrow quit”, then start Burrow again.</source>
        <translation>Beenden Sie es mit „burrow quit“ und starten Sie Burrow dann erneut.</translation>
    </message>
    <message>
        <source>Burrow cannot start.</source>
        <translation>Burrow kann nicht starten.</translation>
    </message>
    <message>
        <source>Burrow, an SSH tunnel manager.</source>
        <translation>Burrow, eine Verwaltung für SSH-Tunnel.</translation>
    </message>
    <message>
        <source>Run without a window, tray or display.</source>
        <translation>Ohne Fenster, Infobereich und Bildschirm laufen.</translation>
    </message>
    <message>
        <source>list: print JSON.</source>
        <translation>list: JSON ausgeben.</translation>
    </message>
    <message>
        <source>list: print the names alone.</source>
        <translation>list: nur die Namen ausgeben.</translation>
    </message>
    <message>
        <source>list --names: end each name with a NUL, and print it as it is.</source>
        <translation>list --names: jeden Namen mit einem NUL beenden und unverändert ausgeben.</translation>
    </message>
    <message>
        <source>up, down, restart: every tunnel.</source>
        <translation>up, down, restart: alle Tunnel.</translation>
    </message>
    <message>
        <source>logs: go on printing new entries.</source>
        <translation>logs: neue Einträge weiter ausgeben.</translation>
    </message>
    <message>
        <source>up: do not answer the tunnels&apos; questions at this terminal.</source>
        <translation>up: die Fragen der Tunnel nicht in diesem Terminal beantworten.</translation>
    </message>
    <message>
        <source>up: return once the tunnels are turned on.</source>
        <translation>up: zurückkehren, sobald die Tunnel eingeschaltet sind.</translation>
    </message>
    <message>
        <source>up: wait at most this long for the tunnels (default 60).</source>
        <translation>up: höchstens so lange auf die Tunnel warten (Vorgabe 60).</translation>
    </message>
    <message>
        <source>A command (see above).</source>
        <translation>Ein Befehl (siehe oben).</translation>
    </message>
    <message>
        <source>Try “burrow --help”.</source>
        <translation>Siehe „burrow --help“.</translation>
    </message>
    <message>
        <source>standard output: %1</source>
        <translation>Standardausgabe: %1</translation>
    </message>
    <message>
        <source>those options go with a command</source>
        <translation>diese Optionen gehören zu einem Befehl</translation>
    </message>
    <message>
        <source>--headless takes no command</source>
        <translation>--headless erwartet keinen Befehl</translation>
    </message>
    <message>
        <source>up, down, restart, list: the tunnels of this group; import-ssh-config: put what it imports into this group.</source>
        <translation>up, down, restart, list: die Tunnel dieser Gruppe; import-ssh-config: das Importierte in diese Gruppe legen.</translation>
    </message>
    <message>
        <source>list: print the names of the groups.</source>
        <translation>list: die Namen der Gruppen ausgeben.</translation>
    </message>
</context>
<context>
    <name>TunnelLogger</name>
    <message>
        <source>Tunnel (%1) configuration is loaded</source>
        <translation>Einstellungen des Tunnels (%1) geladen</translation>
    </message>
</context>
<context>
    <name>burrow::TunnelActions</name>
    <message>
        <source>The computer is going to sleep: closing the connection until it wakes</source>
        <translation>Der Rechner geht in den Ruhezustand: die Verbindung wird bis zum Aufwachen geschlossen</translation>
    </message>
    <message>
        <source>The network changed under the connection: reconnecting</source>
        <translation>Das Netz hat sich unter der Verbindung geändert: neu verbinden</translation>
    </message>
</context>
<context>
    <name>burrow::GroupedTunnelModel</name>
    <message numerus="yes">
        <source>%1 of %n on</source>
        <translation><numerusform>%1 von %n an</numerusform><numerusform>%1 von %n an</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>, %n failed</source>
        <translation><numerusform>, %n fehlgeschlagen</numerusform><numerusform>, %n fehlgeschlagen</numerusform></translation>
    </message>
    <message>
        <source>Group %1: %2</source>
        <translation>Gruppe %1: %2</translation>
    </message>
</context>
<context>
    <name>burrow::TunnelCellDelegate</name>
    <message>
        <source>On</source>
        <comment>a group&apos;s Turn On</comment>
        <translation>An</translation>
    </message>
    <message>
        <source>Off</source>
        <comment>a group&apos;s Turn Off</comment>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Turn on every tunnel of “%1”</source>
        <translation>Alle Tunnel von „%1“ einschalten</translation>
    </message>
    <message>
        <source>Turn off every tunnel of “%1”</source>
        <translation>Alle Tunnel von „%1“ ausschalten</translation>
    </message>
</context>
<context>
    <name>burrow::SshConfigImportDialog</name>
    <message>
        <source>Import from SSH Config</source>
        <translation>Aus SSH-Konfiguration importieren</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen …</translation>
    </message>
    <message>
        <source>Import From:</source>
        <translation>Importieren aus:</translation>
    </message>
    <message>
        <source>No group</source>
        <translation>Keine Gruppe</translation>
    </message>
    <message>
        <source>Into Group:</source>
        <translation>In Gruppe:</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Auswählen</translation>
    </message>
</context>
<context>
    <name>burrow::DemandGates</name>
    <message numerus="yes">
        <source>No connection for %n second(s): closing until the next one</source>
        <translation><numerusform>Seit %n Sekunde keine Verbindung: geschlossen bis zur nächsten</numerusform><numerusform>Seit %n Sekunden keine Verbindung: geschlossen bis zur nächsten</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n connection(s) open at once, the most one tunnel takes: new ones are closed until one ends</source>
        <translation><numerusform>%n Verbindung zugleich offen, mehr nimmt ein Tunnel nicht: neue werden geschlossen, bis eine endet</numerusform><numerusform>%n Verbindungen zugleich offen, mehr nimmt ein Tunnel nicht: neue werden geschlossen, bis eine endet</numerusform></translation>
    </message>
    <message>
        <source>A connection came: connecting</source>
        <translation>Eine Verbindung kam: verbinde</translation>
    </message>
</context>
<context>
    <name>burrow::ForwardsPanel</name>
    <message>
        <source>Test Forwards</source>
        <translation>Weiterleitungen testen</translation>
    </message>
    <message>
        <source>Connect to each local forwarding once and see whose destination answers</source>
        <translation>Jede lokale Weiterleitung einmal verbinden und sehen, welches Ziel antwortet</translation>
    </message>
    <message>
        <source>not counted</source>
        <translation>nicht gezählt</translation>
    </message>
    <message numerus="yes">
        <source>%n connection(s)</source>
        <translation><numerusform>%n Verbindung</numerusform><numerusform>%n Verbindungen</numerusform></translation>
    </message>
    <message>
        <source>%1 received</source>
        <translation>%1 empfangen</translation>
    </message>
    <message>
        <source>%1 sent</source>
        <translation>%1 gesendet</translation>
    </message>
    <message>
        <source>No forwardings.</source>
        <translation>Keine Weiterleitungen.</translation>
    </message>
    <message>
        <source>server port %1</source>
        <translation>Server-Port %1</translation>
    </message>
    <message>
        <source>SOCKS on %1</source>
        <translation>SOCKS auf %1</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>deaktiviert</translation>
    </message>
    <message>
        <source>The destination did not answer: %1 (%2)</source>
        <translation>Das Ziel hat nicht geantwortet: %1 (%2)</translation>
    </message>
    <message>
        <source>Open in Browser</source>
        <translation>Im Browser öffnen</translation>
    </message>
    <message>
        <source>Trying…</source>
        <translation>Wird versucht …</translation>
    </message>
    <message>
        <source>%1 answers</source>
        <translation>%1 antwortet</translation>
    </message>
    <message>
        <source>%1 does not answer: %2</source>
        <translation>%1 antwortet nicht: %2</translation>
    </message>
    <message>
        <source>No local forwarding to try.</source>
        <translation>Keine lokale Weiterleitung zum Versuchen.</translation>
    </message>
</context>
</TS>
