list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CryptoXmlElement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DefaultCertificateSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ECryptoError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginAttempt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginDialogRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pkcs12KeyFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignatureSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCertInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCertificateInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClienLoginThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClienLoginThreadDS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClienLoginThreadIDCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TCryptoOperation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TIDCardOperation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TIdCardPostRequestManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TRequestsCreatorForCS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TResponseManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TSimpleSignVerify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TTimeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TWinsockNetworkManager.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CertificateComboBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TClientLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TfmClientLogin.cpp
)
