# Per-generator settings, read by CPack for each generator it runs (in the process that then runs
# the install step, so the environment reaches packaging/CMakeLists.txt's install code).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  unset(ENV{VELMORA_DESKTOP_EXEC})
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # The archive goes wherever its user puts it; scripts/install-user.sh writes the real path in.
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(ENV{VELMORA_DESKTOP_EXEC} "velmora")
endif()
