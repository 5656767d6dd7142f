# What `cmake --install` puts in place besides the programs and the shipped
# files (the demo database, UrlList.txt, the help), and the Debian package.
#   cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-pkg && cmake --install build-pkg --strip
#   cd build-pkg && cpack -G DEB

set(KARVISTA_RELEASE_DATE "2026-12-19")
# The package's own revision: package VERSION-1 holds the program VERSION (the
# number the About box and --version show); changelog.in's first entry names
# the package version.
set(KARVISTA_DEB_REVISION 1)
set(KARVISTA_SCREENSHOT_URL "" CACHE STRING
    "Web address of the screenshot for the AppStream metainfo (default: KARVISTA_SITE/screenshot.png)")
if(KARVISTA_MAIL)
    set(maintainer "Karvista developers <${KARVISTA_MAIL}>")
else()
    set(maintainer "Karvista developers <karvista@example.org>")
endif()
set(KARVISTA_MAINTAINER "${maintainer}" CACHE STRING "Maintainer of the Debian package (name <address>)")

set(desktop ${PROJECT_SOURCE_DIR}/app/desktop)
set(generated ${CMAKE_BINARY_DIR}/desktop)

# The launcher.
configure_file(${desktop}/karvista.desktop.in ${generated}/${KARVISTA_APP_ID}.desktop @ONLY)
install(FILES ${generated}/${KARVISTA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the drawing and its PNG sizes (scripts/render-icons.sh renders them).
install(FILES ${desktop}/karvista.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${desktop}/hicolor/${size}x${size}/karvista.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# AppStream metainfo; the web links and the screenshot only when a site is set.
set(screenshot "${KARVISTA_SCREENSHOT_URL}")
if(NOT screenshot AND KARVISTA_SITE)
    string(REGEX REPLACE "/$" "" site "${KARVISTA_SITE}")
    set(screenshot "${site}/screenshot.png")
endif()
set(KARVISTA_METAINFO_URLS "")
if(KARVISTA_SITE)
    string(APPEND KARVISTA_METAINFO_URLS "  <url type=\"homepage\">${KARVISTA_SITE}</url>\n")
endif()
if(screenshot)
    string(APPEND KARVISTA_METAINFO_URLS
        "  <screenshots>\n    <screenshot type=\"default\">\n"
        "      <caption>The ad table on the demo database</caption>\n"
        "      <caption xml:lang=\"ru\">Таблица объявлений демонстрационной базы данных</caption>\n"
        "      <image>${screenshot}</image>\n    </screenshot>\n  </screenshots>\n")
endif()
configure_file(${desktop}/karvista.metainfo.xml.in ${generated}/${KARVISTA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${KARVISTA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and the package's changelog, compressed as Debian wants them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(compressed "")
set(KARVISTA_EXAMPLES_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/karvista/examples)
foreach(page karvista.1 karvista-cli.1)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${generated}/${page} @ONLY)
    list(APPEND compressed ${page})
endforeach()
configure_file(${desktop}/changelog.in ${generated}/changelog.Debian @ONLY)
list(APPEND compressed changelog.Debian)
set(gzipped "")
foreach(f ${compressed})
    add_custom_command(OUTPUT ${generated}/${f}.gz
        COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${generated}/${f} > ${generated}/${f}.gz
        DEPENDS ${generated}/${f}
        VERBATIM)
    list(APPEND gzipped ${generated}/${f}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${gzipped})
install(FILES ${generated}/karvista.1.gz ${generated}/karvista-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.Debian.gz ${desktop}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/karvista)
# Examples of running the watch list without the window, from a systemd user timer.
install(FILES ${desktop}/karvista-watch.service ${desktop}/karvista-watch.timer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/karvista/examples)

# The Debian package.
set(CPACK_PACKAGE_NAME karvista)
set(CPACK_PACKAGE_VENDOR "Karvista developers")
set(CPACK_PACKAGE_CONTACT "${KARVISTA_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KARVISTA_DEB_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collect, analyse and browse used-car classified ads")
# CPack puts the summary first and indents every line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Karvista takes private car-for-sale ads out of web pages in an embedded
browser, analyses the free Russian text of every ad into columns (make and
model, price, year, mileage, condition, colour, equipment, telephones and
their city districts) and shows the ads in a table with filters, sorting,
find, print and export to CSV and Excel. The interface is in Russian.
.
The karvista-cli tool does the analysis, the database upkeep, the import and
the watching of pages for new ads without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan cannot see them: the SQLite and
# PostgreSQL drivers, the platform plugins, the Russian translations, the
# fonts and the launcher.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(KARVISTA_SITE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KARVISTA_SITE}")
endif()
include(CPack)
