# Deployment values: the path service's built-in addresses (blank- or ';'-separated),
# the support mailbox of the connection window, and the updater program's name.
set(BRONTAL_PATHLOADER_DEFAULT_URLS "http://127.0.0.1:8450;http://localhost:8450" CACHE STRING
  "Path-service addresses tried by default (PathLoaderURLType 0)")
set(BRONTAL_PATHLOADER_LOCAL_URLS "http://127.0.0.1:8450" CACHE STRING
  "Path-service address of a local network installation (PathLoaderURLType 1)")
set(BRONTAL_SUPPORT_MAIL "support@example.com" CACHE STRING
  "Support mailbox offered in the path loader's error advice")
set(BRONTAL_UPDATER_NAME "brontal-updater" CACHE STRING
  "Updater program started for a new version (\".exe\" is added on Windows)")

list(JOIN BRONTAL_PATHLOADER_DEFAULT_URLS " " _brontal_default_urls)
list(JOIN BRONTAL_PATHLOADER_LOCAL_URLS " " _brontal_local_urls)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PathLoaderURLs.cpp PROPERTIES COMPILE_DEFINITIONS
  "BRONTAL_PATHLOADER_DEFAULT_URLS=\"${_brontal_default_urls}\";BRONTAL_PATHLOADER_LOCAL_URLS=\"${_brontal_local_urls}\";BRONTAL_SUPPORT_MAIL=\"${BRONTAL_SUPPORT_MAIL}\"")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/UpdateFiles.cpp PROPERTIES COMPILE_DEFINITIONS
  "BRONTAL_UPDATER_NAME=\"${BRONTAL_UPDATER_NAME}\"")

list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PathLoaderAnswer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathLoaderAttempt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathLoaderTips.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathLoaderURLs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProxyDiscovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemProxySources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdaterCommand.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UpdateSplash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StartupUpdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConnectionWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConnectionChooser.cpp
)
