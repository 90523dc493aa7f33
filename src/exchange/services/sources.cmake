list(APPEND EXCHANGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BiddingOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommsOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CounterOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListAnswerCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoticeService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathLoaderService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReferenceOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TradingService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnsupportedOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateService.cpp
)
