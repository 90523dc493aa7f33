list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DefaultCertificateSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginAttempt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginDialogRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClienLoginThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClienLoginThreadDS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClienLoginThreadIDCard.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CertificateComboBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClientLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TfmClientLogin.cpp
)
