# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): which
# components go into its one package.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
else()
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  # One folder holds it all, as in an archive of no components.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL Unspecified plain)
endif()
