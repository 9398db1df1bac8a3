# CPack: a .deb for Debian 12 (installed under /usr, its library
# dependencies found by dpkg-shlibdeps plus the run-time pieces no binary
# links: the X11 platform plug-in, fonts, the keyring client) and a .tar.gz
# of the same install tree. scripts/package builds both; it also makes the
# self-update bundle archive (with its manifest) from the install tree.
set(CPACK_PACKAGE_NAME tallymere)
set(CPACK_PACKAGE_VENDOR "Tallymere")
set(CPACK_PACKAGE_CONTACT "Tallymere <support@tallymere.app>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Personal assistant: tasks, people and bookkeeping (Chinese)")
set(CPACK_PACKAGE_DESCRIPTION "Tallymere keeps the day's tasks in the four importance and urgency quadrants, \
the people you know and the relations between them, and accounts, income, expenses and transfers, in sync \
with a cloud service and usable offline. Includes tallymere-server, the self-hostable service.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tallymere.app/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6svg6, fonts-noto-cjk, fonts-material-design-icons-iconfont, libsecret-1-0, dbus")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring, xdg-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
