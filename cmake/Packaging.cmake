# The Debian package: cpack -G DEB in a build directory (scripts/package.sh). Library dependencies
# come from dpkg-shlibdeps; what Burrow runs or talks to is listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME burrow)
set(CPACK_PACKAGE_VENDOR "Kestrel Haven")
set(CPACK_PACKAGE_CONTACT "Kestrel Haven <burrow@kestrelhaven.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SSH tunnel manager for the desktop tray")
set(CPACK_PACKAGE_DESCRIPTION
    "Burrow keeps named SSH tunnels (local, remote and SOCKS forwardings) at hand in the system tray.\n"
    "It runs OpenSSH for each tunnel, reconnects after failures, keeps a log per tunnel and keeps\n"
    "passwords and key passphrases in the desktop's Secret Service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://burrow.kestrelhaven.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ssh itself and the relay for SOCKS and HTTP proxies; Qt's platform plugins (X11, Wayland) and
# its SVG icon engine (in libqt6svg6) are loaded at run time, so no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openssh-client, connect-proxy, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc")
include(CPack)
