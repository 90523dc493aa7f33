list(APPEND EXCHANGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Logger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoapDispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WsdlWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RequestRouter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AddressRateLimit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignalWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperationsEndpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstanceFigures.cpp
)
