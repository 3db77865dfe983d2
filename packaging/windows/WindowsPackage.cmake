# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The Windows installer and the zip, made by CPack (cpack, scripts/package
# --windows) from the install rules beside this file, with Debian's
# makensis.

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME velmorit)
set(CPACK_PACKAGE_VENDOR Velmorit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME velmorit-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "poll a GDS-1062 oscilloscope over a serial port and log its replies")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velmorit)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Velmorit)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The window in the Start menu under the name it has on the desktop
# elsewhere. It reads and writes its files in the folder it starts in, and
# a user cannot write to the installation: the shortcut starts it in the
# user's Documents, as the desktop's menu starts it in the home folder
# elsewhere. (CPACK_PACKAGE_EXECUTABLES would start it in the installation.)
# The shell expands the variable as it starts the shortcut, for each user.
set(velmorit_shortcut "$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\GDS-1062 Velmorit.lnk")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  StrCpy $OUTDIR '%USERPROFILE%\\\\Documents'
  CreateShortCut '${velmorit_shortcut}' '$INSTDIR\\\\velmorit.exe'
  SetOutPath '$INSTDIR'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\GDS-1062 Velmorit.lnk'")
set(CPACK_NSIS_DISPLAY_NAME Velmorit)
set(CPACK_NSIS_PACKAGE_NAME Velmorit)
set(CPACK_NSIS_INSTALLED_ICON_NAME velmorit.exe)
set(CPACK_NSIS_URL_INFO_ABOUT ${PROJECT_HOMEPAGE_URL})
# The 64-bit programs go to the 64-bit Program Files, by a 64-bit installer:
# makensis makes a 32-bit one unless told otherwise, and under Debian's
# wine64 a 32-bit installer does nothing and exits with status 0.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
include(CPack)
