# CPack: one Debian package per install component, for the machine's architecture,
# versioned ZUVA_VERSION ("3.8+git186": grows with every commit), dependencies on
# shared libraries found by dpkg-shlibdeps, stripped binaries, the maintainer scripts
# of dist/<package>/. Run through ./scripts/package into build/packages/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuva-logger)
set(CPACK_PACKAGE_VENDOR "zuva-logger developers")
set(CPACK_PACKAGE_CONTACT "${ZUVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${ZUVA_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${ZUVA_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${ZUVA_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(dist ${PROJECT_SOURCE_DIR}/dist)

# Each package is named as its component (not "zuva-logger-<component>").
foreach(package ${ZUVA_PACKAGES})
  string(TOUPPER ${package} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()
set(CPACK_COMPONENT_ZUVA-STATION_DESCRIPTION
    "ZUVA-7k magnetometer station recorder (headless)\n\
zuva-station records the ZUVA-7k three-component magnetometer without\n\
windows: it configures the VEK-Unit over RS-232, receives 256 frames a\n\
second and records one binary record per second into rotating data files,\n\
with IAGA-2002 products, daily reports and MQTT publishing. It runs\n\
unattended as the systemd service zuva-station@NAME with its settings in\n\
/etc/zuva-station/NAME.ini and its data under /srv/zuva. Also zuva-file,\n\
to look into and convert the data files.")
set(CPACK_DEBIAN_ZUVA-STATION_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_ZUVA-STATION_PACKAGE_RECOMMENDS "logrotate")
set(CPACK_DEBIAN_ZUVA-STATION_PACKAGE_SUGGESTS "zuva-sim, mosquitto-clients")
set(CPACK_DEBIAN_ZUVA-STATION_PACKAGE_CONTROL_EXTRA
    ${dist}/station/postinst ${dist}/station/prerm ${dist}/station/postrm ${dist}/station/conffiles)

set(CPACK_COMPONENT_ZUVA-LOGGER_DESCRIPTION
    "ZUVA-7k magnetometer data logger with live charts\n\
zuva-logger is the window program of the ZUVA-7k magnetometer: it records as\n\
zuva-station does while showing Bx, By and Bz in live charts and the event log,\n\
opens recorded data files in its viewer and exports them as text. The user\n\
guide is in /usr/share/doc/zuva-logger.")
set(CPACK_DEBIAN_ZUVA-LOGGER_PACKAGE_DEPENDS "zuva-station (= ${ZUVA_VERSION})")

set(CPACK_COMPONENT_ZUVA-COLLECT_DESCRIPTION
    "ZUVA-7k collector of the stations' data\n\
zuva-collect subscribes to the stations' one-second and one-minute values on an\n\
MQTT broker and archives them as IAGA-2002 day files, one folder per station.\n\
It runs as the systemd service zuva-collect with its own system user.")
set(CPACK_DEBIAN_ZUVA-COLLECT_PACKAGE_DEPENDS "systemd")
set(CPACK_DEBIAN_ZUVA-COLLECT_PACKAGE_CONTROL_EXTRA
    ${dist}/collect/postinst ${dist}/collect/prerm ${dist}/collect/postrm)

set(CPACK_COMPONENT_ZUVA-SIM_DESCRIPTION
    "ZUVA-7k instrument simulator\n\
zuva-sim answers as the ZUVA-7k magnetometer's acquisition unit does, on a\n\
pseudo-terminal registered as a virtual serial port, so that a station can be\n\
tried without an instrument; faults can be injected.")

include(CPack)
